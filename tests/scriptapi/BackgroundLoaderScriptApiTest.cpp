// The background-loader family from Lua: the engine-owned global, a batch run behind
// the loading screen with a Lua completion, and errors raised inside that completion.

#include <gtest/gtest.h>

extern "C" {
#include <lua.h>
}

#include "app/loading/BackgroundLoader.h"
#include "app/loading/OrinLoadingScreen.h"
#include "foundation/Timer.h"
#include "render2d/Asset.h"
#include "render2d/AssetSystem.h"
#include "script/LuaCallbacks.h"
#include "scriptapi/ScriptApiRegistrations.h"
#include "tests/app/loading/LoadingTestSupport.h"
#include "tests/script/LuaTestSupport.h"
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

TEST_F(BackgroundLoaderScriptApiTest, ABatchNeedsNoFunction) {
  Run("BackgroundLoader:Run('Loading.xml', nil)");
  Run("BackgroundLoader:AddAsset('colour') BackgroundLoader:Run('Loading.xml', 5)");
  ASSERT_TRUE(FinishBatch());
}

}  // namespace
