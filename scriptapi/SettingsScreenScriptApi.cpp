// Script family: system settings screens: SettingsScreen, return_to_settings.
// The family's bindings join here when its subsystem is built; until then it registers nothing.
#include "scriptapi/ScriptApiRegistrations.h"

void RegisterSettingsScreenScriptApi(lua_State*) {}
