// Script family: input service and cursors: Interface, Cursor.
// The family's bindings join here when its subsystem is built; until then it registers nothing.
#include "scriptapi/ScriptApiRegistrations.h"

void RegisterInterfaceScriptApi(lua_State*) {}
