// Script family: multiplayer: the mp_ functions, MPAddress.
// The family's bindings join here when its subsystem is built; until then it registers nothing.
#include "scriptapi/ScriptApiRegistrations.h"

void RegisterMultiplayerScriptApi(lua_State*) {}
