// Script family: random numbers: cDice.
// The family's bindings join here when its subsystem is built; until then it registers nothing.
#include "scriptapi/ScriptApiRegistrations.h"

void RegisterDiceScriptApi(lua_State*) {}
