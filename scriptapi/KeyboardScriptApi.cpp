// Script family: on-screen keyboard: Keyboard.
// The family's bindings join here when its subsystem is built; until then it registers nothing.
#include "scriptapi/ScriptApiRegistrations.h"

void RegisterKeyboardScriptApi(lua_State*) {}
