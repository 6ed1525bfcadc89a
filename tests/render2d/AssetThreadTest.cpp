// The asset registry and the sprite manager used from two threads at once, as the loading
// screen's worker loads index files, groups and sprites while the main thread draws and
// looks assets up (run again under ThreadSanitizer).

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "render2d/AssetAnimation.h"
#include "render2d/AssetBitmap.h"
#include "render2d/AssetColor.h"
#include "render2d/AssetCursor.h"
#include "render2d/AssetGroup.h"
#include "render2d/SpriteDrawInfo.h"
#include "render2d/SpriteManager.h"
#include "tests/render2d/AssetTestSupport.h"
#include "tests/support/ReadGate.h"

using assettest::AssetFixture;
using assettest::Index;

namespace {

class AssetThreadTest : public AssetFixture {
 protected:
  void TearDown() override {
    SpriteManager::DestroyInstance();
    AssetFixture::TearDown();
  }
};

TEST_F(AssetThreadTest, LookupsRunWhileTheLoaderAddsFilesAndLoadsGroups) {
  std::string declarations;
  for (int i = 0; i < 200; ++i) {
    declarations +=
        "<Color tag=\"c" + std::to_string(i) + "\" red=\"" + std::to_string(i) + "\"/>\n";
  }
  Write("Assets/Index.xml", Index("<Group tag=\"G\"/>\n" + declarations));
  Write("Assets/G.xml", Index("<Color tag=\"g\" red=\"7\"/><Bitmap tag=\"gb\">g.png</Bitmap>"
                              "<BitmapImage tag=\"gi\" bitmap=\"gb\"/>"));
  Assets()->AddUserFunction(cString(u"fn"), [](int32_t, xUSERASSETCONTEXT*) {});
  cDebugOutputCapture capture;
  std::atomic<bool> done{false};
  std::thread loader([&done] {
    AssetSystem* assets = AssetSystem::GetInstance();
    assets->AddAssetFile(cString(u"Assets/Index.xml"));
    assets->ResolveAll();
    for (int round = 0; round < 20; ++round) {
      assets->LoadAssetGroup(cString(u"G"));
      assets->UnloadAssetGroup(cString(u"G"));
    }
    assets->LoadAssetGroup(cString(u"G"));
    done = true;
  });
  int wrong = 0;
  while (!done) {
    for (int i = 0; i < 200; i += 7) {
      const std::string name = "c" + std::to_string(i);
      AssetColor* colour = Assets()->GetAsset<AssetColor>(cString(name.c_str()));
      if (colour && colour->GetRed() != i) ++wrong;
    }
    Assets()->FindAssetGroup(cString(u"G"));
    Assets()->GetUserFunction(cString(u"fn"));
  }
  loader.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(Assets()->GetTable().GetSize(), 200u);
  EXPECT_EQ(Assets()->GetAsset<AssetColor>(cString(u"g"))->GetRed(), 7);
  EXPECT_EQ(capture.CountAsserts(), 0) << capture.GetText();
}

// The main thread looks a group's assets up for keeps and draws them while the loader
// loads and unloads that group: an asset the loader's unload lets go of lives on until the
// main thread is done with it, and its links to the group's other assets then find
// nothing (or the group's next load).
TEST_F(AssetThreadTest, AssetsLookedUpOnTheMainThreadWhileTheLoaderUnloadsTheirGroup) {
  Write("Assets/Index.xml", Index("<Group tag=\"G\"/><Bitmap tag=\"sb\">s.png</Bitmap>"
                                  "<BitmapImage tag=\"si\" bitmap=\"sb\"/>"));
  Write("Assets/G.xml",
        Index("<Bitmap tag=\"gb\">g.png</Bitmap>"
              "<BitmapImage tag=\"gi\" bitmap=\"gb\" width=\"8\" height=\"8\"/>"
              "<Cursor tag=\"gc\" image=\"gi\"/><Cursor tag=\"gs\" image=\"si\"/>"
              "<Animation tag=\"ga\" frames=\"2\"><Frame image=\"gi\" sequence=\"0\" "
              "duration=\"5\"/><Frame image=\"gc\" sequence=\"1\" duration=\"5\"/>"
              "</Animation>"));
  ASSERT_TRUE(xAddAssetFile(cString(u"Assets/Index.xml")));
  xResolveAllAssets();
  cDebugOutputCapture capture;
  std::atomic<bool> done{false};
  std::thread loader([&done] {
    AssetSystem* assets = AssetSystem::GetInstance();
    for (int round = 0; round < 30; ++round) {
      assets->LoadAssetGroup(cString(u"G"));
      assets->UnloadAssetGroup(cString(u"G"));
    }
    done = true;
  });
  int seen = 0;
  while (!done) {
    for (const char16_t* name : {u"gi", u"gc", u"gs", u"ga"}) {
      const std::shared_ptr<GraphicAsset> graphic =
          Assets()->GetAssetRef<GraphicAsset>(cString(name));
      if (!graphic) continue;
      ++seen;
      graphic->GetRect();
      if (auto* image = dynamic_cast<AssetBitmapImage*>(graphic.get())) image->GetBitmap().lock();
      if (auto* cursor = dynamic_cast<AssetCursor*>(graphic.get())) cursor->GetImage();
      if (auto* animation = dynamic_cast<AssetAnimation*>(graphic.get())) {
        animation->GetCurrentFrame();
      }
    }
  }
  loader.join();
  EXPECT_EQ(Assets()->FindAsset(cString(u"gi")), nullptr);
  EXPECT_EQ(capture.CountAsserts(), 0) << capture.GetText() << seen;
}

// A group loaded on the loader while the main thread unloads it: the unload is not lost.
// Asked while the group's file is read or its assets preloaded, it holds once the load
// ends: the load keeps nothing and the group is not loaded. A load asked for after that
// unload, while the same load still runs, is the last word: the group ends loaded.
TEST_F(AssetThreadTest, AGroupUnloadedWhileTheLoaderLoadsItEndsAsTheLastRequestSays) {
  Write("Assets/Index.xml", Index("<Group tag=\"G\"/>"));
  // A bitmap named outside the search path is told of while the file is read, and the
  // precached one before its preload.
  Write("Assets/G.xml", Index("<Bitmap tag=\"outside\">/outside.png</Bitmap>"
                              "<Bitmap tag=\"gb\" precache=\"1\">g.png</Bitmap>"
                              "<Color tag=\"g\" red=\"7\"/>"));
  ASSERT_TRUE(xAddAssetFile(cString(u"Assets/Index.xml")));
  AssetGroup* group = Assets()->FindAssetGroup(cString(u"G"));
  ASSERT_NE(group, nullptr);
  const auto unload = [] { return AssetSystem::GetInstance()->UnloadAssetGroup(cString(u"G")); };
  const auto unloadThenLoad = [] {
    AssetSystem* assets = AssetSystem::GetInstance();
    return assets->UnloadAssetGroup(cString(u"G")) && !assets->LoadAssetGroup(cString(u"G"));
  };
  const struct {
    const char* name;
    const char* line;
    std::function<bool()> work;
    bool loaded;
  } cases[] = {
      {"unloaded while its file is read", "lies outside the archive search path", unload, false},
      {"unloaded while it preloads", "preload bitmap: gb", unload, false},
      {"unloaded, then loaded again, while it preloads", "preload bitmap: gb", unloadThenLoad,
       true},
  };
  testsupport::ReadGate gate;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const testsupport::ReadGate::Outcome outcome = gate.WhileHeld(
        c.line, [group] { group->Load(); }, c.work);
    EXPECT_TRUE(outcome.held);
    EXPECT_TRUE(outcome.answered);
    EXPECT_TRUE(outcome.result) << "the unload is taken";
    EXPECT_EQ(group->IsLoaded(), c.loaded);
    EXPECT_EQ(Assets()->FindAsset(cString(u"g")) != nullptr, c.loaded);
    if (group->IsLoaded()) group->Unload();
  }
}

// Assets of the system table linked into a group, and a script-drawn graphic, resolved
// again on the loader (as the start-up load resolves every asset after reading its files)
// while the group comes and goes, and while the main thread draws through those links and
// registers the graphic's function again: every draw sees a link whole, and the graphic
// calls a whole function.
TEST_F(AssetThreadTest, LinksResolvedAgainOnTheLoaderWhileTheMainThreadDrawsThroughThem) {
  Write("Assets/Index.xml",
        Index("<Group tag=\"G\"/><BitmapImage tag=\"si\" bitmap=\"gb\" width=\"8\" "
              "height=\"8\"/><Cursor tag=\"sc\" image=\"gi\"/>"
              "<Animation tag=\"sa\" frames=\"2\"><Frame image=\"gi\" sequence=\"0\" "
              "duration=\"5\"/><Frame image=\"si\" sequence=\"1\" duration=\"5\"/></Animation>"
              "<UserGraphic tag=\"su\" callback=\"fn\"/>"));
  Write("Assets/G.xml", Index("<Bitmap tag=\"gb\">g.png</Bitmap>"
                              "<BitmapImage tag=\"gi\" bitmap=\"gb\" width=\"8\" height=\"8\"/>"));
  ASSERT_TRUE(xAddAssetFile(cString(u"Assets/Index.xml")));
  xResolveAllAssets();
  std::atomic<int> calls{0};
  Assets()->AddUserFunction(cString(u"fn"), [&calls](int32_t, xUSERASSETCONTEXT*) { ++calls; });
  cDebugOutputCapture capture;
  std::atomic<bool> done{false};
  std::thread loader([&done] {
    AssetSystem* assets = AssetSystem::GetInstance();
    for (int round = 0; round < 30; ++round) {
      assets->LoadAssetGroup(cString(u"G"));
      assets->ResolveAll();
      assets->UnloadAssetGroup(cString(u"G"));
      assets->ResolveAll();
    }
    done = true;
  });
  const std::shared_ptr<AssetBitmapImage> image =
      Assets()->GetAssetRef<AssetBitmapImage>(cString(u"si"));
  const std::shared_ptr<AssetCursor> cursor = Assets()->GetAssetRef<AssetCursor>(cString(u"sc"));
  const std::shared_ptr<AssetAnimation> animation =
      Assets()->GetAssetRef<AssetAnimation>(cString(u"sa"));
  const std::shared_ptr<GraphicAsset> user = Assets()->GetAssetRef<GraphicAsset>(cString(u"su"));
  ASSERT_TRUE(image && cursor && animation && user);
  SpriteDrawInfo info;
  info.SetDestRectF(0, 0, 4, 4);
  int turns = 0, drawn = 0;
  while (!done) {
    image->GetBitmap().lock();
    image->GetRect();
    cursor->GetImage();
    animation->GetCurrentFrame();
    animation->GetTotalTime();
    if (user->Draw(info) == 0) ++drawn;
    if (++turns % 16 == 0) {
      Assets()->AddUserFunction(cString(u"fn"), [&calls](int32_t, xUSERASSETCONTEXT*) { ++calls; });
    }
  }
  loader.join();
  EXPECT_EQ(calls, drawn) << "every draw called the function bound";
  EXPECT_EQ(drawn, turns);
  EXPECT_EQ(capture.CountAsserts(), 0) << capture.GetText();
}

TEST_F(AssetThreadTest, TwoThreadsAskingAndDroppingAgreeOnOneData) {
  Write("Assets/Sprites/Walker.xml",
        "<Sprite file=\"w.png\"><Animation name=\"walk\" directions=\"8\"/></Sprite>");
  SpriteData* first = SpriteManager::GetInstance()->GetSpriteData(cString(u"Walker")).get();
  std::vector<std::thread> threads;
  std::vector<int> others(4, 0);
  cDebugOutputCapture capture;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, first, &others] {
      for (int i = 0; i < 2000; ++i) {
        boost::shared_ptr<SpriteData> data =
            SpriteManager::GetInstance()->GetSpriteData(cString(u"Walker"));
        if (data.get() != first) ++others[size_t(t)];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(others, std::vector<int>(4, 0));
  EXPECT_EQ(capture.CountAsserts(), 0) << capture.GetText();
  EXPECT_EQ(SpriteManager::GetInstance()->GetLoadedCount(), 0);
  EXPECT_EQ(SpriteManager::GetInstance()->GetReleasedCount(), 1);
}

}  // namespace
