// Script family: profiler switches: profilerOn, profilerOff, resetProfiler.
// The family's bindings join here when its subsystem is built; until then it registers nothing.
#include "scriptapi/ScriptApiRegistrations.h"

void RegisterProfilerScriptApi(lua_State*) {}
