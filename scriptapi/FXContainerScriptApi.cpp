// Script family: FX containers: the fxc_ functions.
// The family's bindings join here when its subsystem is built; until then it registers nothing.
#include "scriptapi/ScriptApiRegistrations.h"

void RegisterFXContainerScriptApi(lua_State*) {}
