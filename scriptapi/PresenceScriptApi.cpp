// Script family: rich presence, party and content functions.
// The family's bindings join here when its subsystem is built; until then it registers nothing.
#include "scriptapi/ScriptApiRegistrations.h"

void RegisterPresenceScriptApi(lua_State*) {}
