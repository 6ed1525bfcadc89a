// The system family from Lua over a platform object of the test's own: screen size,
// clocks, quitting, the overlays, the input switches and the file-adding functions.

#include <gtest/gtest.h>

extern "C" {
#include <lua.h>
}

#include "foundation/ArchiveSystem.h"
#include "foundation/FileSystem.h"
#include "foundation/Timer.h"
#include "render2d/AssetSystem.h"
#include "script/LuaCallbacks.h"
#include "scriptapi/ScriptApiRegistrations.h"
#include "tests/app/FreshPlatform.h"
#include "tests/script/LuaTestSupport.h"
#include "ui/OrinInterface.h"

namespace {

// Calls the system functions from Lua and compares their answers and effects with the C++ side:
// the fixture's platform object, the game clock, the asset system, the file system and the
// OrinInterface switches. The clock reads g_now, so game time moves when a test raises that number
// and then calls Update. The input switches are static state shared by the tests, which is why
// TearDown sets them to fixed values.
uint32_t g_now = 5000;

class SystemScriptApiTest : public LuaHostTest {
 protected:
  void SetUp() override {
    LuaHostTest::SetUp();
    cArchiveSystem::Shutdown();
    // The source is set before the clock starts, so game time counts from the current g_now: a
    // start at 5000 and an update at 5250 give 250. g_now itself is not put back between tests.
    cTimer::SetSystemTimeSource([] { return g_now; });
    xGetGameClock().Start();
    xResetAssetSystem();
    OpenLuabindOnState(m_L);
    RegisterSystemScriptApi(m_L);
  }
  void TearDown() override {
    xShutdownAssetSystem();
    cArchiveSystem::Shutdown();
    cTimer::SetSystemTimeSource(nullptr);
    OrinInterface::SetIsMouseActive(true);
    OrinInterface::SetIsGamepadActive(false);
    OrinInterface::SetIsMenuModeActive(false);
    LuaHostTest::TearDown();
  }

  // As a member it is built before SetUp and destroyed after TearDown, and each test gets its own,
  // so a quit or an overlay switched on does not carry over.
  apptest::FreshPlatform m_platform;
};

TEST_F(SystemScriptApiTest, TheScreenSizeIsTheVirtualScreensNotTheDisplays) {
  ASSERT_TRUE(m_platform.get().RecordResolution(5));  // 640 x 480 shown on a 1024 x 768 layout
  // Makes sure the shown width differs from the layout's 1024, otherwise the checks below could
  // not tell the two apart.
  ASSERT_EQ(m_platform.get().GetWidth(), 640);
  EXPECT_EQ(Eval("GetScreenWidth()"), std::to_string(m_platform.get().GetVirtualWidth()));
  EXPECT_EQ(Eval("GetScreenHeight()"), std::to_string(m_platform.get().GetVirtualHeight()));
  EXPECT_EQ(Eval("GetScreenWidth()"), "1024");
  EXPECT_EQ(Eval("GetSystemName()"), "unknown name");
}

TEST_F(SystemScriptApiTest, TheGameClockIsTheEnginesClock) {
  g_now += 250;
  xGetGameClock().Update();
  EXPECT_EQ(Eval("GetGameTime()"), std::to_string(xGetGameClock().GetTime()));
  EXPECT_EQ(Eval("GetGameTime()"), "250");
  // The reading is kept in a Lua global so the next chunk can compare with it; only the order is
  // checked, not a value.
  Run("a = GetSystemTime()");
  EXPECT_EQ(Eval("GetSystemTime() >= a"), "true");
}

TEST_F(SystemScriptApiTest, TheFirstForceExitCodeWins) {
  // The last call carries no code, which alone would mean 0, so a final 3 shows that neither a
  // later code nor the default replaces the first.
  Run("ForceExit(3) ForceExit(5) ForceExit()");
  EXPECT_TRUE(m_platform.get().IsQuitting());
  EXPECT_EQ(m_platform.get().GetExitCode(), 3);
}

TEST_F(SystemScriptApiTest, ForceExitWithoutACodeExitsWithZero) {
  Run("ForceExit()");
  EXPECT_TRUE(m_platform.get().IsQuitting());
  EXPECT_EQ(m_platform.get().GetExitCode(), 0);
  Run("OpenURL('somewhere')");
}

TEST_F(SystemScriptApiTest, TheSwitchesReadBackWhatScriptsSet) {
  const char* const pairs[][2] = {
      {"IsGamepadActive", "SetIsGamepadActive"},      {"IsMouseActive", "SetIsMouseActive"},
      {"IsMenuModeActive", "SetIsMenuModeActive"},    {"get_fps_shown", "set_fps_shown"},
      {"get_cursorpos_shown", "set_cursorpos_shown"}, {"get_safearea_shown", "set_safearea_shown"},
  };
  for (const auto& pair : pairs) {
    // Going true, false, true changes the switch at least twice whatever it started as, and leaves
    // it on, which the overlay checks after the loop rely on.
    for (const char* value : {"true", "false", "true"}) {
      Run(std::string(pair[1]) + "(" + value + ")");
      EXPECT_EQ(Eval(std::string(pair[0]) + "()"), value) << pair[0];
    }
  }
  Run("SetIsMouseActive(false)");
  EXPECT_FALSE(OrinInterface::IsMouseActive());
  EXPECT_TRUE(m_platform.get().IsFPSShown());
  EXPECT_TRUE(m_platform.get().IsSafeAreaShown());
}

TEST_F(SystemScriptApiTest, FileAddingFunctionsAnswerTheServiceAndLogWhatFailed) {
  WriteFile("Assets/Extra.xml",
            "<Assets><Color tag=\"extra\" red=\"1\" green=\"2\" blue=\"3\" "
            "alpha=\"4\"/></Assets>");
  WriteFile("Pack/inside.txt", "inside");
  WriteFile("kept.txt", "kept");
  EXPECT_EQ(Eval("add_asset_file('Assets/Extra.xml')"), "true");
  // Finding the tag shows that the file's contents were taken in, not just that the call answered
  // true.
  EXPECT_NE(AssetSystem::GetInstance()->FindAsset(cString(u"extra")), nullptr);
  EXPECT_EQ(Eval("add_asset_file('Assets/Missing.xml')"), "false");
  EXPECT_NE(ReadLog().find("Asset file could not be added. Lib -> Assets/Missing.xml"),
            std::string::npos);

  EXPECT_EQ(Eval("add_assetgroup_file('Assets/NoSkins.xml')"), "false");
  EXPECT_NE(ReadLog().find("Assetgroup file could not be added. Lib -> Assets/NoSkins.xml"),
            std::string::npos);

  EXPECT_EQ(Eval("add_archive_file('Missing.zip')"), "false");
  EXPECT_NE(ReadLog().find("Archive file could not be added. Lib -> Missing.zip"),
            std::string::npos);
  EXPECT_TRUE(xFileExists(cString(u"kept.txt"))) << "files already reachable stay reachable";
  EXPECT_EQ(Eval("add_archive_file('Pack')"), "true");
  // The folder is added as an archive, so Pack/inside.txt is now found by its name within the
  // folder.
  EXPECT_TRUE(xFileExists(cString(u"inside.txt")));
  EXPECT_TRUE(xFileExists(cString(u"kept.txt")));

  EXPECT_EQ(Eval("LoadAssetGroup('NoSuchGroup')"), "false");
  EXPECT_EQ(Eval("UnloadAssetGroup('NoSuchGroup')"), "false");
}

TEST_F(SystemScriptApiTest, TheMemoryDebuggingCallsOfOtherPlatformsDoNothing) {
  Run("init_mem_leak_detection() close_mem_leak_detection() MemDebugger_Begin()"
      "MemDebugger_AddUnit('a') MemDebugger_BeginUnit('a') MemDebugger_EndUnit('a')"
      "MemDebugger_End()");
  // No result is compared here; the check is that the log holds no Lua error after the calls.
  EXPECT_EQ(ReadLog().find("Lua Error"), std::string::npos);
}

}  // namespace
