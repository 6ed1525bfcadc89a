// Script family: drawing: Graphics.
// The family's bindings join here when its subsystem is built; until then it registers nothing.
#include "scriptapi/ScriptApiRegistrations.h"

void RegisterGraphicsScriptApi(lua_State*) {}
