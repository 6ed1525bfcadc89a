// Script family: open_nis_menu, close_nis_menu, is_nis_menu_open, move_nis_menu_to_front.
// The family's bindings join here when its subsystem is built; until then it registers nothing.
#include "scriptapi/ScriptApiRegistrations.h"

void RegisterNISMenuScriptApi(lua_State*) {}
