// Script family: gamepads: Gamepad, GamepadInput and the gamepad functions.
// The family's bindings join here when its subsystem is built; until then it registers nothing.
#include "scriptapi/ScriptApiRegistrations.h"

void RegisterInputScriptApi(lua_State*) {}
