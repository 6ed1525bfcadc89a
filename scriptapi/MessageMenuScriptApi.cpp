// Script family: open_message_menu, open_message_menu_raw, close_message_menu,
// move_message_menu_to_front, is_message_menu_open. The family's bindings join here when its
// subsystem is built; until then it registers nothing.
#include "scriptapi/ScriptApiRegistrations.h"

void RegisterMessageMenuScriptApi(lua_State*) {}
