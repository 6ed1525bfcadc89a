// Script family: text, font and profanity functions: translate_text and the rest.
// The family's bindings join here when its subsystem is built; until then it registers nothing.
#include "scriptapi/ScriptApiRegistrations.h"

void RegisterTextScriptApi(lua_State*) {}
