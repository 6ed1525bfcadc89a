// Script family: beams: create_beam, beam.
// The family's bindings join here when its subsystem is built; until then it registers nothing.
#include "scriptapi/ScriptApiRegistrations.h"

void RegisterBeamScriptApi(lua_State*) {}
