// Script family: particles: ParticleRenderer, ParticleSystem.
// The family's bindings join here when its subsystem is built; until then it registers nothing.
#include "scriptapi/ScriptApiRegistrations.h"

void RegisterParticleScriptApi(lua_State*) {}
