// Script family: statistics: the statistics functions, XboxDataType.
// The family's bindings join here when its subsystem is built; until then it registers nothing.
#include "scriptapi/ScriptApiRegistrations.h"

void RegisterStatsScriptApi(lua_State*) {}
