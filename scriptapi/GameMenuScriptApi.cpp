// Script family: world menus: cGameMenu.
// The family's bindings join here when its subsystem is built; until then it registers nothing.
#include "scriptapi/ScriptApiRegistrations.h"

void RegisterGameMenuScriptApi(lua_State*) {}
