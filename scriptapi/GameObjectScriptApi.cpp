// Script family: game objects: GameObject, GameObjectManager.
// The family's bindings join here when its subsystem is built; until then it registers nothing.
#include "scriptapi/ScriptApiRegistrations.h"

void RegisterGameObjectScriptApi(lua_State*) {}
