// Script family: open_shortmessage_menu, open_shortmessage_menu_raw.
// The family's bindings join here when its subsystem is built; until then it registers nothing.
#include "scriptapi/ScriptApiRegistrations.h"

void RegisterShortMessageMenuScriptApi(lua_State*) {}
