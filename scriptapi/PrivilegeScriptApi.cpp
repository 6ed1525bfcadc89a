// Script family: player profiles and privileges. Every profile is present,
// privileged, signed in and online; both XUID queries answer 0 and the names
// are "Gamertag %d". The four player registry functions are the family's only
// state.
#include <luabind/luabind.hpp>

#include "foundation/String.h"
#include "script/LuaConverters.h"
#include "scriptapi/FixedAnswers.h"
#include "scriptapi/PlayerRegistry.h"
#include "scriptapi/ScriptApiRegistrations.h"

namespace {

// Never created: it only carries the enum_ constants, which scripts read as fields of
// XboxPrivilege.
struct XboxPrivilegeConstants {};

// The name comes from the number passed and not from the player registry: after RegisterPlayer(1,
// 3), GetPlayerName(1) gives "Gamertag 1" while GetUserName(3) gives "Gamertag 3".
cString Gamertag(int number) { return cString().Format(u"Gamertag %d", number); }

}  // namespace

void RegisterPrivilegeScriptApi(lua_State* L) {
  using luabind::class_;
  using luabind::def;
  using luabind::value;
  // The fixed answers do not consult the registry, so IsUserSignedIn still answers true after
  // UnregisterPlayer(1). The four registry functions are bound directly, without wrappers, so a
  // user stored by a script is the same one that C++ callers of PlayerToUser see. Changing a
  // signature in PlayerRegistry.h therefore changes what scripts have to pass.
  luabind::module(L)
      [def("IsProfilePresent", &AnswerTrue<int>), def("EnableGuestSignin", &DoNothing<bool>),
       def("PlayerIsPrivileged", &AnswerTrue<int, int>),
       def("GetPlayerOfflineXUID", &AnswerNumber<0, int>),
       def("GetPlayerXUID", &AnswerNumber<0, int>), def("GetPlayerName", &Gamertag),
       def("GetUserName", &Gamertag), def("TryUserSignIn", &AnswerTrue<int>),
       def("IsUserOnline", &AnswerTrue<int>), def("IsUserSignedIn", &AnswerTrue<int>),
       def("UnregisterPlayer", &UnregisterPlayer), def("RegisterPlayer", &RegisterPlayer),
       def("UserToPlayer", &UserToPlayer), def("PlayerToUser", &PlayerToUser),
       class_<XboxPrivilegeConstants>("XboxPrivilege")
           .enum_("constants")
               [value("XPRIVILEGE_MULTIPLAYER_SESSIONS", 0), value("XPRIVILEGE_COMMUNICATIONS", 1),
                value("XPRIVILEGE_COMMUNICATIONS_FRIENDS_ONLY", 2),
                value("XPRIVILEGE_PROFILE_VIEWING", 3),
                value("XPRIVILEGE_PROFILE_VIEWING_FRIENDS_ONLY", 4),
                value("XPRIVILEGE_USER_CREATED_CONTENT", 5),
                value("XPRIVILEGE_USER_CREATED_CONTENT_FRIENDS_ONLY", 6),
                value("XPRIVILEGE_PURCHASE_CONTENT", 7), value("XPRIVILEGE_PRESENCE", 8),
                value("XPRIVILEGE_PRESENCE_FRIENDS_ONLY", 9), value("XPRIVILEGE_TRADE_CONTENT", 10),
                value("XPRIVILEGE_VIDEO_COMMUNICATIONS", 11),
                value("XPRIVILEGE_VIDEO_COMMUNICATIONS_FRIENDS_ONLY", 12)]];
}
