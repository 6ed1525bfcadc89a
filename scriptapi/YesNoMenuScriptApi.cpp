// Script family: open_yesno_menu, open_yesno_menu_raw, close_yesno_menu, move_yesno_menu_to_front,
// is_yesno_menu_open. The family's bindings join here when its subsystem is built; until then it
// registers nothing.
#include "scriptapi/ScriptApiRegistrations.h"

void RegisterYesNoMenuScriptApi(lua_State*) {}
