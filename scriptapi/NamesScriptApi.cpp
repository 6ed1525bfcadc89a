// Script family: name sets: Names.
// The family's bindings join here when its subsystem is built; until then it registers nothing.
#include "scriptapi/ScriptApiRegistrations.h"

void RegisterNamesScriptApi(lua_State*) {}
