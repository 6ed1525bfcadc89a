// Script family: open_cutscene_menu, close_cutscene_menu, cancel_cutscene_menu.
// The family's bindings join here when its subsystem is built; until then it registers nothing.
#include "scriptapi/ScriptApiRegistrations.h"

void RegisterCutsceneMenuScriptApi(lua_State*) {}
