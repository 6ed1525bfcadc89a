// Script family: system functions: GetScreenWidth, LoadAssetGroup, add_archive_file and the rest.
// The family's bindings join here when its subsystem is built; until then it registers nothing.
#include "scriptapi/ScriptApiRegistrations.h"

void RegisterSystemScriptApi(lua_State*) {}
