// Script family: stencil constants: StencilFunc, StencilOp.
// The family's bindings join here when its subsystem is built; until then it registers nothing.
#include "scriptapi/ScriptApiRegistrations.h"

void RegisterStencilScriptApi(lua_State*) {}
