// Script family: rich presence, properties, party and content. Presence and
// property updates are accepted and go nowhere; the party is empty and no
// downloadable content is available.
#include <luabind/luabind.hpp>

#include "foundation/String.h"
#include "script/LuaConverters.h"
#include "scriptapi/FixedAnswers.h"
#include "scriptapi/ScriptApiRegistrations.h"

namespace {

// These empty structs are never created; luabind hangs enum_ constants on a class, so each one
// only gives scripts a table to index, as in XboxView.X_STATS_VIEW_SKILL.
struct XboxViewConstants {};
struct XboxPropertyConstants {};
struct XboxContextConstants {};

// luabind supplies the lua_State itself, so scripts call this without arguments. Each call makes a
// new table, so entries a script adds to one result do not show up in the next.
luabind::object GetPartyMembers(lua_State* L) { return luabind::newtable(L); }

}  // namespace

void RegisterPresenceScriptApi(lua_State* L) {
  using luabind::class_;
  using luabind::def;
  using luabind::value;
  // A name registered twice is an overload that luabind picks by argument count and type:
  // XboxContentAvailable() and XboxContentAvailable(1) both answer 0, and SetXboxProperty takes a
  // string or an integer as its third argument. The type lists in AnswerTrue and AnswerNumber are
  // therefore the signatures scripts must meet; a call that fits none of them raises a Lua error
  // and gets no fixed answer. In AnswerNumber the first template argument is the answer and the
  // rest are parameters.
  luabind::module(
      L)[def("GetPartyMembers", &GetPartyMembers),
         def("XboxContentAvailable", &AnswerNumber<0, int>),
         def("XboxContentAvailable", &AnswerNumber<0>),
         def("SetXboxProperty", &AnswerTrue<int, int, const cString&>),
         def("SetXboxProperty", &AnswerTrue<int, int, int>),
         def("SetXboxContext", &AnswerTrue<int, int, int>),
         def("SetRichPresenceProperty", &AnswerTrue<int, int, const cString&>),
         def("SetRichPresenceProperty", &AnswerTrue<int, int, int>),
         def("SetRichPresenceContext", &AnswerTrue<int, int>),
         def("AwardGamerPicture", &AnswerTrue<int, int>),
         class_<XboxViewConstants>("XboxView").enum_("constants")[value("X_STATS_VIEW_SKILL", 19)],
         class_<XboxPropertyConstants>("XboxProperty")
             .enum_("constants")
                 [value("X_PROPERTY_RANK", 5), value("X_PROPERTY_GAMERNAME", 6),
                  value("X_PROPERTY_SESSION_ID", 7), value("X_PROPERTY_GAMER_ZONE", 8),
                  value("X_PROPERTY_GAMER_COUNTRY", 9), value("X_PROPERTY_GAMER_LANGUAGE", 10),
                  value("X_PROPERTY_GAMER_RATING", 11), value("X_PROPERTY_GAMER_MU", 12),
                  value("X_PROPERTY_GAMER_SIGMA", 13), value("X_PROPERTY_GAMER_PUID", 14),
                  value("X_PROPERTY_AFFILIATE_SCORE", 15), value("X_PROPERTY_GAMER_HOSTNAME", 16),
                  value("X_PROPERTY_RELATIVE_SCORE", 17), value("X_PROPERTY_SESSION_TEAM", 18)],
         class_<XboxContextConstants>("XboxContext")
             .enum_("constants")[value("X_CONTEXT_PRESENCE", 0), value("X_CONTEXT_GAME_TYPE", 1),
                                 value("X_CONTEXT_GAME_MODE", 2),
                                 value("X_CONTEXT_GAME_TYPE_RANKED", 3),
                                 value("X_CONTEXT_GAME_TYPE_STANDARD", 4)]];
}
