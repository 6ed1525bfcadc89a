// Script family: game events: GameEvent, EventReceiver.
// The family's bindings join here when its subsystem is built; until then it registers nothing.
#include "scriptapi/ScriptApiRegistrations.h"

void RegisterGameEventScriptApi(lua_State*) {}
