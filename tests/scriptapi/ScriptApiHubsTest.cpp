#include "scriptapi/ScriptApiHubs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <luabind/luabind.hpp>

#include "scriptapi/ScriptApiRegistrations.h"

// The recording shim: each family registration notes its name.
static std::vector<std::string> g_calls;

#define RECORD(name) \
  void name(lua_State*) { g_calls.push_back(#name); }
RECORD(RegisterAttributeScriptApi)
RECORD(RegisterGameEventScriptApi)
RECORD(RegisterMenuScriptApi)
RECORD(RegisterGameMenuScriptApi)
RECORD(RegisterBackgroundLoaderScriptApi)
RECORD(RegisterSoundScriptApi)
RECORD(RegisterDiceScriptApi)
RECORD(RegisterSkyBoxScriptApi)
RECORD(RegisterSystemScriptApi)
RECORD(RegisterInterfaceScriptApi)
RECORD(RegisterInputScriptApi)
RECORD(RegisterSettingsScriptApi)
RECORD(RegisterOptionsManagerScriptApi)
RECORD(RegisterNamesScriptApi)
RECORD(RegisterTextScriptApi)
RECORD(RegisterGameObjectScriptApi)
RECORD(RegisterGraphScriptApi)
RECORD(RegisterGameObjectViewScriptApi)
RECORD(RegisterStencilScriptApi)
RECORD(RegisterGraphicsScriptApi)
RECORD(RegisterGameEventManagerScriptApi)
RECORD(RegisterMovementManagerScriptApi)
RECORD(RegisterParticleScriptApi)
RECORD(RegisterSaveGameScriptApi)
RECORD(RegisterLightScriptApi)
RECORD(RegisterBeamScriptApi)
RECORD(RegisterFXContainerScriptApi)
RECORD(RegisterPrivilegeScriptApi)
RECORD(RegisterMultiplayerScriptApi)
RECORD(RegisterFileSystemScriptApi)
RECORD(RegisterProfilerScriptApi)
RECORD(RegisterSettingsScreenScriptApi)
RECORD(RegisterPlatformEventScriptApi)
RECORD(RegisterMsgDialogUtilityScriptApi)
RECORD(RegisterKeyboardScriptApi)
RECORD(RegisterAchievementScriptApi)
RECORD(RegisterSystemUIScriptApi)
RECORD(RegisterPresenceScriptApi)
RECORD(RegisterStatsScriptApi)
RECORD(RegisterLeaderboardScriptApi)
RECORD(RegisterYesNoMenuScriptApi)
RECORD(RegisterMessageMenuScriptApi)
RECORD(RegisterShortMessageMenuScriptApi)
RECORD(RegisterCutsceneMenuScriptApi)
RECORD(RegisterConversationMenuScriptApi)
RECORD(RegisterOptionsMenuScriptApi)
RECORD(RegisterCustomPopupMenuScriptApi)
RECORD(RegisterNISMenuScriptApi)

namespace {

TEST(ScriptApiHubsTest, EngineFamiliesAreRegisteredInTheFixedOrder) {
  const std::vector<std::string> expected = {
      "RegisterAttributeScriptApi",
      "RegisterGameEventScriptApi",
      "RegisterMenuScriptApi",
      "RegisterGameMenuScriptApi",
      "RegisterBackgroundLoaderScriptApi",
      "RegisterSoundScriptApi",
      "RegisterDiceScriptApi",
      "RegisterSkyBoxScriptApi",
      "RegisterSystemScriptApi",
      "RegisterInterfaceScriptApi",
      "RegisterInputScriptApi",
      "RegisterSettingsScriptApi",
      "RegisterOptionsManagerScriptApi",
      "RegisterNamesScriptApi",
      "RegisterTextScriptApi",
      "RegisterGameObjectScriptApi",
      "RegisterGraphScriptApi",
      "RegisterGameObjectViewScriptApi",
      "RegisterStencilScriptApi",
      "RegisterGraphicsScriptApi",
      "RegisterGameEventManagerScriptApi",
      "RegisterMovementManagerScriptApi",
      "RegisterParticleScriptApi",
      "RegisterSaveGameScriptApi",
      "RegisterLightScriptApi",
      "RegisterBeamScriptApi",
      "RegisterFXContainerScriptApi",
      "RegisterPrivilegeScriptApi",
      "RegisterMultiplayerScriptApi",
      "RegisterFileSystemScriptApi",
      "RegisterProfilerScriptApi",
      "RegisterSettingsScreenScriptApi",
      "RegisterPlatformEventScriptApi",
      "RegisterMsgDialogUtilityScriptApi",
      "RegisterKeyboardScriptApi",
      "RegisterAchievementScriptApi",
      "RegisterSystemUIScriptApi",
      "RegisterPresenceScriptApi",
      "RegisterStatsScriptApi",
      "RegisterLeaderboardScriptApi",
  };
  g_calls.clear();
  RegisterEngineScriptApis(nullptr);
  EXPECT_EQ(g_calls, expected);
}

TEST(ScriptApiHubsTest, MenuOpenersAreRegisteredInTheFixedOrder) {
  const std::vector<std::string> expected = {
      "RegisterYesNoMenuScriptApi",        "RegisterMessageMenuScriptApi",
      "RegisterShortMessageMenuScriptApi", "RegisterCutsceneMenuScriptApi",
      "RegisterConversationMenuScriptApi", "RegisterOptionsMenuScriptApi",
      "RegisterCustomPopupMenuScriptApi",  "RegisterNISMenuScriptApi",
  };
  g_calls.clear();
  RegisterMenuOpenerScriptApis(nullptr);
  EXPECT_EQ(g_calls, expected);
}

TEST(ScriptApiHubsTest, DebugHubBindsClassInformationAndMemLeak) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  luabind::open(L);
  g_calls.clear();
  RegisterDebugScriptApis(L);
  EXPECT_TRUE(g_calls.empty());
  ASSERT_EQ(
      luaL_dostring(
          L,
          "ok = type(class_info) == 'function' and type(get_registered_classes) == 'function' "
          "and type(MemLeak.begin_analysis) == 'function' and type(MemLeak.end_analysis) == "
          "'function'"),
      0);
  lua_getglobal(L, "ok");
  EXPECT_TRUE(lua_toboolean(L, -1));
  lua_close(L);
}

}  // namespace
