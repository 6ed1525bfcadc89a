// The registration functions of the script families whose subsystems are not built yet:
// each registers nothing. When a family's subsystem is built, its function moves from
// here into the family's own file (<Family>ScriptApi.cpp) with its bindings; the order in
// which the hubs call the families stays in ScriptApiHubs.cpp, and what each family binds
// is listed in ScriptApiRegistrations.h.
#include "scriptapi/ScriptApiRegistrations.h"

// Engine families, in the hub's order.
void RegisterMultiplayerScriptApi(lua_State*) {}
