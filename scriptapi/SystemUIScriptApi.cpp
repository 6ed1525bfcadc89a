// Script family: platform screens: the show_ functions.
// The family's bindings join here when its subsystem is built; until then it registers nothing.
#include "scriptapi/ScriptApiRegistrations.h"

void RegisterSystemUIScriptApi(lua_State*) {}
