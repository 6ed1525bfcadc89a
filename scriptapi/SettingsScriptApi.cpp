// Script family: registry settings: Settings.
// The family's bindings join here when its subsystem is built; until then it registers nothing.
#include "scriptapi/ScriptApiRegistrations.h"

void RegisterSettingsScriptApi(lua_State*) {}
