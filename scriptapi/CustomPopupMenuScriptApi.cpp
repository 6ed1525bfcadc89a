// Script family: open_custompopup_menu, open_custompopup_menu_raw, close_custompopup_menu and the
// rest. The family's bindings join here when its subsystem is built; until then it registers
// nothing.
#include "scriptapi/ScriptApiRegistrations.h"

void RegisterCustomPopupMenuScriptApi(lua_State*) {}
