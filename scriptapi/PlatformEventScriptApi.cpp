// Script family: platform event registration: the RegisterForEvent_ functions
// and the class XboxOnline. Each function takes one callback and keeps nothing,
// so the callback is never called. A callback is taken as any Lua value: the
// parameters a raising platform would pass (an address for an accepted invite,
// among others) never reach it.
#include <luabind/luabind.hpp>

#include "foundation/Debug.h"
#include "scriptapi/FixedAnswers.h"
#include "scriptapi/PlatformEvents.h"
#include "scriptapi/ScriptApiRegistrations.h"

namespace {

struct XboxOnlineConstants {};

const char* const kEvents[] = {
    "RegisterForEvent_StorageChanged",
    "RegisterForEvent_ActionPressed",
    "RegisterForEvent_FriendPresenceChanged",
    "RegisterForEvent_PresenceChanged",
    "RegisterForEvent_VoiceChatAway",
    "RegisterForEvent_LiveMembershipPurchased",
    "RegisterForEvent_InviteAccepted",
    "RegisterForEvent_LiveConnectionChanged",
    "RegisterForEvent_PartyMembersChanged",
    "RegisterForEvent_MediaPlayerControlChanged",
    "RegisterForEvent_MediaPlayerBehaviorChanged",
    "RegisterForEvent_MediaPlayerStateChanged",
    "RegisterForEvent_MuteListChanged",
    "RegisterForEvent_FriendRemoved",
    "RegisterForEvent_FriendAdded",
    "RegisterForEvent_ContentInstalled",
    "RegisterForEvent_InputDevicesChanged",
    "RegisterForEvent_ProfileSettingChanged",
    "RegisterForEvent_LinkStateChanged",
    "RegisterForEvent_SigninChanged",
    "RegisterForEvent_SystemUI",
};

}  // namespace

void ActionPressedDispatch(const ActionPressedCallback& callback, uint32_t value) {
  const unsigned low = value & 0xFFFFu;
  const unsigned high = value >> 16;
  xDebugPrintf("ActionPressed: 0x%X 0x%X\n", low, high);
  xDebugPrintf("ActionPressed: %u %u\n", low, high);
  if (callback) callback(static_cast<int>(low), static_cast<int>(high));
}

void RegisterPlatformEventScriptApi(lua_State* L) {
  using luabind::value;
  for (const char* name : kEvents)
    luabind::module(L)[luabind::def(name, &DoNothing<const luabind::object&>)];
  luabind::module(L)[luabind::class_<XboxOnlineConstants>("XboxOnline")
                         .enum_("constants")[value("XONLINE_S_LOGON_CONNECTION_ESTABLISHED", 0),
                                             value("XONLINE_S_LOGON_DISCONNECTED", 1),
                                             value("XONLINE_E_LOGON_NO_NETWORK_CONNECTION", 2),
                                             value("XONLINE_E_LOGON_CANNOT_ACCESS_SERVICE", 3),
                                             value("XONLINE_E_LOGON_UPDATE_REQUIRED", 4),
                                             value("XONLINE_E_LOGON_SERVERS_TOO_BUSY", 5),
                                             value("XONLINE_E_LOGON_CONNECTION_LOST", 6),
                                             value("XONLINE_E_LOGON_KICKED_BY_DUPLICATE_LOGON", 7),
                                             // The name ends in a blank, as scripts index it.
                                             value("XONLINE_E_LOGON_INVALID_USER ", 8)]];
}
