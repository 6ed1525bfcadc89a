// Script family: lights: the set_light_ functions, light_type.
// The family's bindings join here when its subsystem is built; until then it registers nothing.
#include "scriptapi/ScriptApiRegistrations.h"

void RegisterLightScriptApi(lua_State*) {}
