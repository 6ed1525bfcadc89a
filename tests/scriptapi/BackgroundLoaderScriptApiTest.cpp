// The background-loader family from Lua: the engine-owned global, a batch run behind
// the loading screen with a Lua completion, and errors raised inside that completion.

#include <gtest/gtest.h>

#include <filesystem>

extern "C" {
#include <lua.h>
}

#include "foundation/Timer.h"
#include "loading/BackgroundLoader.h"
#include "loading/OrinLoadingScreen.h"
#include "render2d/Asset.h"
#include "render2d/AssetBitmap.h"
#include "render2d/AssetSystem.h"
#include "render2d/Bitmap.h"
#include "render2d/PolyspriteLoader.h"
#include "script/LuaCallbacks.h"
#include "scriptapi/ScriptApiRegistrations.h"
#include "tests/loading/LoadingTestSupport.h"
#include "tests/script/LuaChunks.h"
#include "tests/script/LuaTestSupport.h"
#include "tests/support/Paths.h"
#include "ui/Desktop.h"

namespace {

using loadingtest::Now;

class BackgroundLoaderScriptApiTest : public LuaHostTest {
 protected:
  void SetUp() override {
    LuaHostTest::SetUp();
    loadingtest::WriteScreens();
    Now() = 10000;
    cTimer::SetSystemTimeSource([] { return Now().load(); });
    OrinLoadingScreen::DestroyInstance();
    BackgroundLoader::DestroyInstance();
    cDesktop::DestroyInstance();
    xResetAssetSystem();
    auto* asset = new Asset();
    asset->Init(cString(u"colour"), Asset::ASSET_COLOR);
    AssetSystem::GetInstance()->AddAsset(asset);
    OpenLuabindOnState(m_L);
    RegisterBackgroundLoaderScriptApi(m_L);
  }
  void TearDown() override {
    OrinLoadingScreen::DestroyInstance();
    BackgroundLoader::DestroyInstance();
    cDesktop::DestroyInstance();
    xShutdownAssetSystem();
    cTimer::SetSystemTimeSource(nullptr);
    LuaHostTest::TearDown();
  }
  // Two draws, half a second, then ticks until the condition holds (by default: the
  // screen has closed).
  bool FinishBatch(const std::function<bool()>& condition = [] {
    return !OrinLoadingScreen::GetInstance()->IsOpen();
  }) {
    cDesktop::GetInstance()->BroadcastDraw(0);
    cDesktop::GetInstance()->BroadcastDraw(0);
    Now() += 600;
    return loadingtest::TickUntil(condition);
  }
};

TEST_F(BackgroundLoaderScriptApiTest, AnEmptyBatchCallsBackWithZeroBeforeRunReturns) {
  Run("got = nil BackgroundLoader:Run('Loading.xml', function(n) got = n end)");
  EXPECT_EQ(Eval("got"), "0");
}

TEST_F(BackgroundLoaderScriptApiTest, ABatchCallsTheScriptBackWithItsJobCount) {
  Run("BackgroundLoader:AddAsset('colour') BackgroundLoader:AddAsset('missing')"
      "BackgroundLoader:AddSprite('') BackgroundLoader:AddParticles('Nothing/there.xml')"
      "got = nil BackgroundLoader:Run('Loading.xml', function(n) got = n end)");
  ASSERT_TRUE(OrinLoadingScreen::GetInstance()->IsOpen());
  EXPECT_EQ(Eval("got"), "nil");
  ASSERT_TRUE(FinishBatch());
  EXPECT_EQ(Eval("got"), "2");
}

TEST_F(BackgroundLoaderScriptApiTest, AnErrorInTheCompletionIsReportedAndTheNextBatchRuns) {
  Run("BackgroundLoader:AddAsset('colour')"
      "BackgroundLoader:Run('Loading.xml', function(n) error('completion failed') end)"
      "BackgroundLoader:AddAsset('colour')"
      "second = nil BackgroundLoader:Run('Other.xml', function(n) second = n end)"
      "BackgroundLoader:Cancel()");
  // The function is kept by the engine, not by a script global.
  Run("collectgarbage('collect')");
  ASSERT_TRUE(
      FinishBatch([this] { return ReadLog().find("completion failed") != std::string::npos; }));
  ASSERT_TRUE(OrinLoadingScreen::GetInstance()->IsOpen()) << "the second batch waited";
  ASSERT_TRUE(FinishBatch());
  EXPECT_EQ(Eval("second"), "1");
}

// Completions handed over from inside coroutines that have ended and been collected are
// called when their batch ends; one queues the next batch from inside another such
// coroutine, whose completion is called in its turn.
TEST_F(BackgroundLoaderScriptApiTest, CompletionsFromCollectedCoroutinesAreCalled) {
  luatest::DefineCollectedCoroutine(m_L);
  Run(R"(
    got = ''
    BackgroundLoader:AddAsset('colour')
    gone = in_collected_coroutine(function()
      BackgroundLoader:Run('Loading.xml', function(n)
        got = got .. n .. ';'
        in_collected_coroutine(function()
          BackgroundLoader:AddAsset('colour')
          BackgroundLoader:AddAsset('colour')
          BackgroundLoader:Run('Other.xml', function(m) got = got .. m .. ';' end)
        end)
      end)
    end)
  )");
  EXPECT_EQ(Eval("gone"), "true");
  ASSERT_TRUE(FinishBatch([this] { return Eval("got") == "1;"; }));
  ASSERT_TRUE(FinishBatch());
  EXPECT_EQ(Eval("got"), "1;2;");
}

// A polysprite job as a script asks for one: on the worker, the demo's polysprite file
// is read into the polysprite cache and its page bitmap loaded; a name without a file
// still counts as a job and leaves nothing behind.
TEST_F(BackgroundLoaderScriptApiTest, APolyspriteJobReadsTheFileAndLoadsItsPages) {
  const std::filesystem::path demo =
      std::filesystem::path(vantrelltest::SourceDir()) / "demo/Assets";
  const std::filesystem::path here = std::filesystem::path(Folder()) / "Assets";
  std::filesystem::create_directories(here / "Polysprites");
  std::filesystem::create_directories(here / "Bitmaps");
  std::filesystem::copy_file(demo / "Polysprites/Glow.xml", here / "Polysprites/Glow.xml");
  std::filesystem::copy_file(demo / "Bitmaps/DemoAtlas.png", here / "Bitmaps/DemoAtlas.png");
  cArchiveSystem::Shutdown();
  auto* atlas = new AssetBitmap();
  atlas->Init(cString(u"DemoAtlas"), cString(u"Assets/Bitmaps/DemoAtlas.png"), false);
  AssetSystem::GetInstance()->AddAsset(atlas);
  ASSERT_TRUE(xGetBitmapFromTag(cString(u"DemoAtlas")));
  ASSERT_FALSE(xGetBitmapFromTag(cString(u"DemoAtlas"))->IsLoaded());

  Run("BackgroundLoader:AddPolysprite('Glow') BackgroundLoader:AddPolysprite('Absent')"
      "BackgroundLoader:AddPolysprite('')"
      "got = nil BackgroundLoader:Run('Loading.xml', function(n) got = n end)");
  ASSERT_TRUE(OrinLoadingScreen::GetInstance()->IsOpen());
  ASSERT_TRUE(FinishBatch());
  EXPECT_EQ(Eval("got"), "2");
  EXPECT_TRUE(xGetBitmapFromTag(cString(u"DemoAtlas"))->IsLoaded());
  const boost::shared_ptr<polysprite::animation_data> glow =
      xGetPolyspriteData(xMakePolyspritePath(cString(u"Glow")));
  ASSERT_TRUE(glow);
  ASSERT_EQ(glow->pages.size(), 1u);
  EXPECT_EQ(glow->pages[0].Get().get(), atlas);
  EXPECT_TRUE(
      m_capture->Contains("Could not read polysprite file (Assets\\Polysprites\\Absent.xml)"))
      << "the absent one was looked for";
  EXPECT_FALSE(xGetPolyspriteData(xMakePolyspritePath(cString(u"Absent"))));
}

TEST_F(BackgroundLoaderScriptApiTest, ABatchNeedsNoFunction) {
  Run("BackgroundLoader:Run('Loading.xml', nil)");
  Run("BackgroundLoader:AddAsset('colour') BackgroundLoader:Run('Loading.xml', 5)");
  ASSERT_TRUE(FinishBatch());
}

}  // namespace
