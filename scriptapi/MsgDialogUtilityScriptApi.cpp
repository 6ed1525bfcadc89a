// Script family: error dialog: MsgDialogUtility.
// The family's bindings join here when its subsystem is built; until then it registers nothing.
#include "scriptapi/ScriptApiRegistrations.h"

void RegisterMsgDialogUtilityScriptApi(lua_State*) {}
