// The asset registry and the sprite manager used from two threads at once, as the loading
// screen's worker loads index files, groups and sprites while the main thread draws and
// looks assets up (run again under ThreadSanitizer).

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "render2d/AssetColor.h"
#include "render2d/AssetGroup.h"
#include "render2d/SpriteManager.h"
#include "tests/render2d/AssetTestSupport.h"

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
