// Script family: platform screens: the show_ functions. None of the system's
// screens exists here, so nothing is shown; every request is accepted, except
// the message box, which answers -1 (no button chosen).
#include <cstdint>

#include <luabind/luabind.hpp>

#include "foundation/String.h"
#include "script/LuaConverters.h"
#include "scriptapi/FixedAnswers.h"
#include "scriptapi/ScriptApiRegistrations.h"

void RegisterSystemUIScriptApi(lua_State* L) {
  using luabind::def;
  luabind::module(
      L)[def("show_community_sessions_ui", &AnswerTrue<int>),
         def("show_party_ui", &AnswerTrue<int>), def("show_friends_ui", &AnswerTrue<int>),
         def("show_invite_ui", &AnswerTrue<int>), def("show_signin_ui", &AnswerTrue<int>),
         def("show_messagebox_ui",
             &AnswerNumber<-1, const cString&, const cString&, const cString&>),
         def("show_gamercard_ui", &AnswerTrue<int, uint32_t>),
         def("show_gamer_review_ui", &AnswerTrue<int, uint32_t>),
         def("show_achievements_ui", &AnswerTrue<int>), def("show_buy_ui", &AnswerTrue<int>),
         def("show_marketplace_ui", &AnswerTrue<int>)];
}
