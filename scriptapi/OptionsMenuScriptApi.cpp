// Script family: open_options_menu.
// The family's bindings join here when its subsystem is built; until then it registers nothing.
#include "scriptapi/ScriptApiRegistrations.h"

void RegisterOptionsMenuScriptApi(lua_State*) {}
