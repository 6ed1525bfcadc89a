// Script family: save games: SaveGameManager, SaveGame.
// The family's bindings join here when its subsystem is built; until then it registers nothing.
#include "scriptapi/ScriptApiRegistrations.h"

void RegisterSaveGameScriptApi(lua_State*) {}
