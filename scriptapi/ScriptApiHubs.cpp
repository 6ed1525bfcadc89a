#include "scriptapi/ScriptApiHubs.h"

extern "C" {
#include <lua.h>
}

#include <luabind/class_info.hpp>

#include "script/LuaMemoryTracker.h"
#include "scriptapi/ScriptApiRegistrations.h"

namespace {

// The engine families in the order they are registered: a later family may bind
// classes that derive from an earlier one's.
#define VANTRELL_ENGINE_FAMILY(registration) registration,
const ScriptFamilyRegistration kEngineFamilies[] = {
#include "scriptapi/ScriptApiFamilies.def"
};

// The stock-menu openers in the order they are registered.
#define VANTRELL_MENU_OPENER_FAMILY(registration) registration,
const ScriptFamilyRegistration kMenuOpeners[] = {
#include "scriptapi/ScriptApiFamilies.def"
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

void RegisterEngineScriptApis(lua_State* L) { RegisterScriptFamilies(L, kEngineFamilies); }

void RegisterMenuOpenerScriptApis(lua_State* L) { RegisterScriptFamilies(L, kMenuOpeners); }
