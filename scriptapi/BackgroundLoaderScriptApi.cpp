// Script family: background loading: BackgroundLoader.
// The family's bindings join here when its subsystem is built; until then it registers nothing.
#include "scriptapi/ScriptApiRegistrations.h"

void RegisterBackgroundLoaderScriptApi(lua_State*) {}
