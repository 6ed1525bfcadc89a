// Script family: sound: Sound, PlaySound, LoadSound, StopMusic and the channel functions.
// The family's bindings join here when its subsystem is built; until then it registers nothing.
#include "scriptapi/ScriptApiRegistrations.h"

void RegisterSoundScriptApi(lua_State*) {}
