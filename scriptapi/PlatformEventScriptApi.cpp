// Script family: platform event registration: the RegisterForEvent_ functions.
// The family's bindings join here when its subsystem is built; until then it registers nothing.
#include "scriptapi/ScriptApiRegistrations.h"

void RegisterPlatformEventScriptApi(lua_State*) {}
