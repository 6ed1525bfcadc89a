// Script family: achievements. Awarding is accepted and every achievement
// counts as held (scripts may unlock content with HasAchievement); nothing is
// stored.
#include <luabind/luabind.hpp>

#include "foundation/String.h"
#include "script/LuaConverters.h"
#include "scriptapi/FixedAnswers.h"
#include "scriptapi/ScriptApiRegistrations.h"

void RegisterAchievementScriptApi(lua_State* L) {
  using luabind::def;
  luabind::module(L)[def("AwardAchievement", &AnswerTrue<const cString&>),
                     def("AwardAchievement", &AnswerTrue<int, int>),
                     def("HasAchievement", &AnswerTrue<const cString&>),
                     def("HasAchievement", &AnswerTrue<int, int>)];
}
