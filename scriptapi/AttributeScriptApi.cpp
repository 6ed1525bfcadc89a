// Script family: attribute holders: AttributeHolder, AttributeDescriptionList.
// The family's bindings join here when its subsystem is built; until then it registers nothing.
#include "scriptapi/ScriptApiRegistrations.h"

void RegisterAttributeScriptApi(lua_State*) {}
