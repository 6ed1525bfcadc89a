// Script family: menus: Menu, MessageStatus, Keys, MenuSystem and the widget functions.
// The family's bindings join here when its subsystem is built; until then it registers nothing.
#include "scriptapi/ScriptApiRegistrations.h"

void RegisterMenuScriptApi(lua_State*) {}
