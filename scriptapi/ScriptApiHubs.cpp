#include "scriptapi/ScriptApiHubs.h"

extern "C" {
#include <lua.h>
}

#include <luabind/class_info.hpp>

#include "script/LuaMemoryTracker.h"
#include "scriptapi/ScriptApiRegistrations.h"

void RegisterDebugScriptApis(lua_State* L) {
  luabind::bind_class_info(L);
  // This luabind names the list of classes "class_names"; scripts know it as
  // get_registered_classes.
  lua_getglobal(L, "class_names");
  lua_setglobal(L, "get_registered_classes");
  RegisterMemLeakScriptApi(L);
}

void RegisterEngineScriptApis(lua_State* L) {
  RegisterAttributeScriptApi(L);
  RegisterGameEventScriptApi(L);
  RegisterMenuScriptApi(L);
  RegisterGameMenuScriptApi(L);
  RegisterBackgroundLoaderScriptApi(L);
  RegisterSoundScriptApi(L);
  RegisterDiceScriptApi(L);
  RegisterSkyBoxScriptApi(L);
  RegisterSystemScriptApi(L);
  RegisterInterfaceScriptApi(L);
  RegisterInputScriptApi(L);
  RegisterSettingsScriptApi(L);
  RegisterOptionsManagerScriptApi(L);
  RegisterNamesScriptApi(L);
  RegisterTextScriptApi(L);
  RegisterGameObjectScriptApi(L);
  RegisterGraphScriptApi(L);
  RegisterGameObjectViewScriptApi(L);
  RegisterStencilScriptApi(L);
  RegisterGraphicsScriptApi(L);
  RegisterGameEventManagerScriptApi(L);
  RegisterMovementManagerScriptApi(L);
  RegisterParticleScriptApi(L);
  RegisterSaveGameScriptApi(L);
  RegisterLightScriptApi(L);
  RegisterBeamScriptApi(L);
  RegisterFXContainerScriptApi(L);
  RegisterPrivilegeScriptApi(L);
  RegisterMultiplayerScriptApi(L);
  RegisterFileSystemScriptApi(L);
  RegisterProfilerScriptApi(L);
  RegisterSettingsScreenScriptApi(L);
  RegisterPlatformEventScriptApi(L);
  RegisterMsgDialogUtilityScriptApi(L);
  RegisterKeyboardScriptApi(L);
  RegisterAchievementScriptApi(L);
  RegisterSystemUIScriptApi(L);
  RegisterPresenceScriptApi(L);
  RegisterStatsScriptApi(L);
  RegisterLeaderboardScriptApi(L);
}

void RegisterMenuOpenerScriptApis(lua_State* L) {
  RegisterYesNoMenuScriptApi(L);
  RegisterMessageMenuScriptApi(L);
  RegisterShortMessageMenuScriptApi(L);
  RegisterCutsceneMenuScriptApi(L);
  RegisterConversationMenuScriptApi(L);
  RegisterOptionsMenuScriptApi(L);
  RegisterCustomPopupMenuScriptApi(L);
  RegisterNISMenuScriptApi(L);
}
