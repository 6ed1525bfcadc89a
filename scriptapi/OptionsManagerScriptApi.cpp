// Script family: options: OptionsManager, Option.
// The family's bindings join here when its subsystem is built; until then it registers nothing.
#include "scriptapi/ScriptApiRegistrations.h"

void RegisterOptionsManagerScriptApi(lua_State*) {}
