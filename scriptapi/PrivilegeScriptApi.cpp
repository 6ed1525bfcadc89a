// Script family: player profiles and privileges: XboxPrivilege and the profile functions.
// The family's bindings join here when its subsystem is built; until then it registers nothing.
#include "scriptapi/ScriptApiRegistrations.h"

void RegisterPrivilegeScriptApi(lua_State*) {}
