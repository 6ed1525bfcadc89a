// Script family: graphs: Graph, LoadGraph.
// The family's bindings join here when its subsystem is built; until then it registers nothing.
#include "scriptapi/ScriptApiRegistrations.h"

void RegisterGraphScriptApi(lua_State*) {}
