#include "scriptapi/ScriptApiHubs.h"

extern "C" {
#include <lua.h>
}

#include <luabind/class_info.hpp>

#include "script/LuaMemoryTracker.h"
#include "scriptapi/ScriptApiRegistrations.h"

namespace {

using Registration = void (*)(lua_State*);

// The engine families in the order they are registered: a later family may bind
// classes that derive from an earlier one's.
const Registration kEngineFamilies[] = {
    RegisterAttributeScriptApi,
    RegisterGameEventScriptApi,
    RegisterMenuScriptApi,
    RegisterGameMenuScriptApi,
    RegisterBackgroundLoaderScriptApi,
    RegisterSoundScriptApi,
    RegisterDiceScriptApi,
    RegisterSkyBoxScriptApi,
    RegisterSystemScriptApi,
    RegisterInterfaceScriptApi,
    RegisterInputScriptApi,
    RegisterSettingsScriptApi,
    RegisterOptionsManagerScriptApi,
    RegisterNamesScriptApi,
    RegisterTextScriptApi,
    RegisterGameObjectScriptApi,
    RegisterGraphScriptApi,
    RegisterGameObjectViewScriptApi,
    RegisterStencilScriptApi,
    RegisterGraphicsScriptApi,
    RegisterGameEventManagerScriptApi,
    RegisterMovementManagerScriptApi,
    RegisterParticleScriptApi,
    RegisterSaveGameScriptApi,
    RegisterLightScriptApi,
    RegisterBeamScriptApi,
    RegisterFXContainerScriptApi,
    RegisterPrivilegeScriptApi,
    RegisterMultiplayerScriptApi,
    RegisterFileSystemScriptApi,
    RegisterProfilerScriptApi,
    RegisterSettingsScreenScriptApi,
    RegisterPlatformEventScriptApi,
    RegisterMsgDialogUtilityScriptApi,
    RegisterKeyboardScriptApi,
    RegisterAchievementScriptApi,
    RegisterSystemUIScriptApi,
    RegisterPresenceScriptApi,
    RegisterStatsScriptApi,
    RegisterLeaderboardScriptApi,
};

// The stock-menu openers in the order they are registered.
const Registration kMenuOpeners[] = {
    RegisterYesNoMenuScriptApi,        RegisterMessageMenuScriptApi,
    RegisterShortMessageMenuScriptApi, RegisterCutsceneMenuScriptApi,
    RegisterConversationMenuScriptApi, RegisterOptionsMenuScriptApi,
    RegisterCustomPopupMenuScriptApi,  RegisterNISMenuScriptApi,
};

}  // namespace

void RegisterDebugScriptApis(lua_State* L) {
  luabind::bind_class_info(L);
  // This luabind names the list of classes "class_names"; scripts know it as
  // get_registered_classes.
  lua_getglobal(L, "class_names");
  lua_setglobal(L, "get_registered_classes");
  RegisterMemLeakScriptApi(L);
}

void RegisterEngineScriptApis(lua_State* L) {
  for (Registration registration : kEngineFamilies) registration(L);
}

void RegisterMenuOpenerScriptApis(lua_State* L) {
  for (Registration registration : kMenuOpeners) registration(L);
}
