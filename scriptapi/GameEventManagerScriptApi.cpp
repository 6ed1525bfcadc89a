// Script family: event sending: GameEventManager.
// The family's bindings join here when its subsystem is built; until then it registers nothing.
#include "scriptapi/ScriptApiRegistrations.h"

void RegisterGameEventManagerScriptApi(lua_State*) {}
