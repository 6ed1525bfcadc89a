// Script family: open_conversation_menu, close_conversation_menu, cancel_conversation_menu and the
// rest. The family's bindings join here when its subsystem is built; until then it registers
// nothing.
#include "scriptapi/ScriptApiRegistrations.h"

void RegisterConversationMenuScriptApi(lua_State*) {}
