// Script family: achievements: AwardAchievement, HasAchievement.
// The family's bindings join here when its subsystem is built; until then it registers nothing.
#include "scriptapi/ScriptApiRegistrations.h"

void RegisterAchievementScriptApi(lua_State*) {}
