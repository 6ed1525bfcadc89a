// Script family: views: GameObjectView, GameObjectViewManager and the view classes.
// The family's bindings join here when its subsystem is built; until then it registers nothing.
#include "scriptapi/ScriptApiRegistrations.h"

void RegisterGameObjectViewScriptApi(lua_State*) {}
