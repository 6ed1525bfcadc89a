// Script family: leaderboards: the leaderboard functions.
// The family's bindings join here when its subsystem is built; until then it registers nothing.
#include "scriptapi/ScriptApiRegistrations.h"

void RegisterLeaderboardScriptApi(lua_State*) {}
