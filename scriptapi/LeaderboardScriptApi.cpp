// Script family: leaderboards. There is no leaderboard service: updates,
// downloads and look-ups answer false at once, and their callbacks are neither
// kept nor called.
#include <luabind/luabind.hpp>

#include "foundation/String.h"
#include "script/LuaConverters.h"
#include "scriptapi/FixedAnswers.h"
#include "scriptapi/LeaderboardHandle.h"
#include "scriptapi/ScriptApiRegistrations.h"

namespace {
// Empty tag types: luabind registers a class per C++ type, so two separate structs give the two
// constant sets their own script classes.
struct LeaderboardRequestConstants {};
struct LeaderboardUpdateConstants {};
using Object = const luabind::object&;
using Handle = const SteamLeaderboard_handle&;
}  // namespace

// The template arguments after each answer function set the argument types that luabind checks. A
// script call with other types or another count matches no overload and raises a Lua error, rather
// than answering false.
void RegisterLeaderboardScriptApi(lua_State* L) {
  using luabind::class_;
  using luabind::def;
  using luabind::value;
  // LeaderboardHandle is registered without a constructor, yet the registration is needed, since
  // luabind can only match Handle parameters against a class it knows.
  luabind::module(L)[def("UpdateLeaderboard", &AnswerFalse<Handle, int, int>),
                     def("DownloadLeaderboard", &AnswerFalse<Object, Handle, int, int, int>),
                     def("FindLeaderboard", &AnswerFalse<Object, const cString&>),
                     class_<LeaderboardRequestConstants>("LeaderboardRequest")
                         .enum_("constants")[value("Global", 2), value("GlobalAroundUser", 3),
                                             value("Friends", 4)],
                     class_<LeaderboardUpdateConstants>("LeaderboardUpdate")
                         .enum_("constants")[value("KeepBest", 0), value("Force", 1)],
                     class_<SteamLeaderboard_handle>("LeaderboardHandle")];
}
