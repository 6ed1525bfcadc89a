// Script family: sky box: cSkyBox.
// The family's bindings join here when its subsystem is built; until then it registers nothing.
#include "scriptapi/ScriptApiRegistrations.h"

void RegisterSkyBoxScriptApi(lua_State*) {}
