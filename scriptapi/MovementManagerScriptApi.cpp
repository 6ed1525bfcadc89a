// Script family: movements: MovementManager, GameObjectMovement.
// The family's bindings join here when its subsystem is built; until then it registers nothing.
#include "scriptapi/ScriptApiRegistrations.h"

void RegisterMovementManagerScriptApi(lua_State*) {}
