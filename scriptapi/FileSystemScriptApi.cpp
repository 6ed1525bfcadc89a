// Script family: file search: FileSystem.
// The family's bindings join here when its subsystem is built; until then it registers nothing.
#include "scriptapi/ScriptApiRegistrations.h"

void RegisterFileSystemScriptApi(lua_State*) {}
