// CommsSystem: the handlers of the session layer's notices, and the application GUID.
// Every handler runs inside the layer's DoWork (in Tick) or inside a synchronous call of
// the layer; the functions it calls may re-enter the service, so each one is called
// through a copy and the table is looked at afresh afterwards.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "compat/dplay8/DPlay8.h"
#include "foundation/ApplicationSettings.h"
#include "foundation/Debug.h"
#include "foundation/Dice.h"
#include "net/ApplicationGuid.h"
#include "net/CommsSystem.h"
#include "net/MPAddress.h"

namespace {
// The failure DirectPlay receives from a handler.
const HRESULT kFailure = HRESULT(0x80004005u);

// The text of one half of a published block: up to the first zero unit, at most 128
// units; a surrogate without its partner becomes U+FFFD.
cString BlockText(const std::uint8_t* half) {
  // The bytes are joined low byte first, so 0x41 0x00 gives the unit 0x0041, "A", whatever the
  // machine's byte order. With no zero unit all 128 are taken, so the caller must pass a full 256
  // bytes.
  std::u16string text;
  for (int i = 0; i < 128; ++i) {
    const char16_t unit = char16_t(half[i * 2] | (half[i * 2 + 1] << 8));
    if (unit == 0) break;
    text.push_back(unit);
  }
  // Repairing after the cut matters: a pair split by the limit of 128 units leaves a lone high
  // surrogate at the end, which becomes U+FFFD here too.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool high = text[i] >= 0xD800 && text[i] <= 0xDBFF;
    const bool low = text[i] >= 0xDC00 && text[i] <= 0xDFFF;
    if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // Steps over the low half of a good pair; otherwise the next turn would take it for a lone
      // surrogate and replace it. The units 0xD83D 0xDE00, for example, stay as they are.
      ++i;
    } else if (high || low) {
      text[i] = u'\uFFFD';
    }
  }
  return cString(text);
}
// The layer's peer time-out as a player reads it: "10 s", "2.5 s".
std::string TimeOutText() {
  // Read afresh at each call, so the text follows the current setting. 2500 ms fails the
  // whole-second test and prints as "2.5 s".
  const std::uint32_t ms = plat::dplay8::GetSettings().peerTimeoutMs;
  char text[32];
  if (ms % 1000 == 0)
    std::snprintf(text, sizeof text, "%u s", unsigned(ms / 1000));
  else
    std::snprintf(text, sizeof text, "%.1f s", double(ms) / 1000);
  return text;
}

}  // namespace

// Derives the GUID from the name alone: a hash of its UTF-16 units seeds the dice, and the dice
// fill the fields. DirectPlay tells applications apart by this GUID, so a change to the hash, the
// dice or the order of the draws gives the same name another identity, and builds on either side
// of the change no longer match.
GUID MakeApplicationGuid(const cString& applicationName) {
  std::uint32_t h = 0;
  const char16_t* units = applicationName.GetString();
  // Unsigned arithmetic wraps at 32 bits, which is well defined. "AB" gives 65, then 65 * 65599 +
  // 66 = 4264001; an empty name leaves the hash at 0.
  for (int i = 0; i < applicationName.GetLength(); ++i) h = h * 65599u + units[i];
  cDice dice;
  dice.Seed(int(h));
  GUID guid;
  // Each draw advances the dice, so the order Data1, Data2, Data3, then the bytes of Data4 from
  // first to last is part of the result.
  guid.Data1 = dice.RandxDWORD();
  guid.Data2 = std::uint16_t(dice.Range(0, 65535));
  guid.Data3 = std::uint16_t(dice.Range(0, 65535));
  for (std::uint8_t& byte : guid.Data4) byte = std::uint8_t(dice.Range(0, 255));
  return guid;
}

GUID MakeApplicationGuid() { return MakeApplicationGuid(xGetApplicationName()); }

std::int32_t CommsSystem::DirectPlayMessageHandler(void* context, std::uint32_t type,
                                                   void* message) {
  // A notice without a context goes to the singleton, so one of the two must exist whenever the
  // layer can call.
  CommsSystem* comms = context ? static_cast<CommsSystem*>(context) : GetInstance();
  return comms->OnIncomingMessage(context, type, message);
}

std::int32_t CommsSystem::OnIncomingMessage(void*, std::uint32_t type, void* message) {
  xDebugTrace("CommsSystem::OnIncomingMessage() entry type: 0x%lx", long(type));
  HRESULT hr = 0;
  // While the service is being destroyed, notices are answered with success before any member
  // state is used, so no script handler runs against a half-dismantled object.
  if (m_destroying) return hr;
  switch (type) {
    case DPN_MSGID_ADD_PLAYER_TO_GROUP:
    case DPN_MSGID_CREATE_GROUP:
    case DPN_MSGID_DESTROY_GROUP:
    case DPN_MSGID_REMOVE_PLAYER_FROM_GROUP:
      break;
    case DPN_MSGID_ASYNC_OP_COMPLETE:
      xDebugTrace("OnAsyncComplete 0x%x\n",
                  unsigned(static_cast<DPNMSG_ASYNC_OP_COMPLETE*>(message)->hResultCode));
      break;
    case DPN_MSGID_CONNECT_COMPLETE:
      hr = OnConnectComplete(message);
      break;
    case DPN_MSGID_CREATE_PLAYER:
      hr = OnCreatePlayer(message);
      break;
    case DPN_MSGID_DESTROY_PLAYER:
      hr = OnDestroyPlayer(message);
      break;
    // A search query and a connection request get the same answer, so a host that takes no new
    // players refuses both.
    case DPN_MSGID_ENUM_HOSTS_QUERY:
    case DPN_MSGID_INDICATE_CONNECT:
      hr = OnAcceptTest();
      break;
    case DPN_MSGID_ENUM_HOSTS_RESPONSE:
      hr = OnEnumHostsResponse(message);
      break;
    case DPN_MSGID_HOST_MIGRATE:
      hr = OnHostMigrate(message);
      break;
    case DPN_MSGID_PEER_INFO:
      hr = OnPeerInfoChange(message);
      break;
    case DPN_MSGID_RECEIVE:
      hr = OnReceive(message);
      break;
    case DPN_MSGID_TERMINATE_SESSION:
      hr = OnTerminateSession(message);
      break;
    default:
      xDebugPrintf("Unhandled message type: 0x%lx\n", static_cast<unsigned long>(type));
      break;
  }
  xDebugTrace("CommsSystem::OnIncomingMessage() exit hr: 0x%lx", long(hr));
  return hr;
}

// Passes one event to the installed handler, with the reason readable through GetEventReason only
// during the call. The handler is copied because it may install another one, which would destroy
// the function object while it is running.
void CommsSystem::Report(PlayerID player, std::int16_t code, const cString& reason) {
  if (!m_playerEventHandler) return;
  const PlayerEventHandler handler = m_playerEventHandler;
  // The handler may report again (a close, a search): each report has its own reason.
  const cString outer = m_eventReason;
  m_eventReason = reason;
  handler(player, code);
  // Puts back the reason of the enclosing report. If a handler for "let go" triggers a second
  // event without a reason, GetEventReason is empty inside that event and reads "let go" again
  // when control returns.
  m_eventReason = outer;
}

std::int32_t CommsSystem::OnReceive(void* message) {
  const DPNMSG_RECEIVE* receive = static_cast<DPNMSG_RECEIVE*>(message);
  xDebugTrace("CommsSystem::OnReceive() entry size=%ld", long(receive->dwReceiveDataSize));
  // The length travels as 16 bits: a longer message would arrive as its remainder.
  if (receive->dwReceiveDataSize == 0 || receive->dwReceiveDataSize > DWORD(kMaxMessageBytes)) {
    // Cut to 16 bits, a message of 65546 bytes would pass as one of 10. The drop still returns 0,
    // as a bad message is no failure of the session.
    xDebugPrintf("CommsSystem: dropped a message of %u bytes from player %u\n",
                 unsigned(receive->dwReceiveDataSize), unsigned(receive->dpnidSender));
    return 0;
  }
  if (m_messageHandler) {
    const MessageHandler handler = m_messageHandler;
    // Set just for the length of the handler call, which is what GetMessageSender promises.
    m_messageSender = receive->dpnidSender;
    // An exception must not unwind through the layer's own code, which is in the middle of its
    // work. Swallowing it here also makes sure that the sender is reset below.
    try {
      handler(receive->pReceiveData, std::int16_t(receive->dwReceiveDataSize));
    } catch (const std::exception& failure) {
      xDebugPrintf("CommsSystem: message handler failed: %s\n", failure.what());
    } catch (...) {
      xDebugPrintf("CommsSystem: message handler failed\n");
    }
    m_messageSender = 0;
  }
  xDebugTrace("CommsSystem::OnReceive() exit");
  return 0;
}

// Asks the layer twice: first without a buffer to learn the size, then with one of that size. The
// record and flags are written only after every check has passed, so a caller's values are
// untouched on failure.
bool CommsSystem::ReadPeerInfo(PlayerID player, PlayerInfo* record, std::uint32_t* flags,
                               const char* failure) {
  if (!m_peer) return false;
  DWORD size = 0;
  HRESULT hr = m_peer->GetPeerInfo(player, nullptr, &size, 0);
  // The size query is expected to fail with "buffer too small"; any other result, success
  // included, means there is no usable information.
  if (hr != DPNERR_BUFFERTOOSMALL || size < sizeof(DPN_PLAYER_INFO)) {
    xDebugTrace(failure, unsigned(hr));
    return false;
  }
  // The block that pvData points to lives no longer than this buffer can be relied on, so both
  // texts are copied out before the function returns.
  std::vector<std::uint8_t> buffer(size, 0);
  DPN_PLAYER_INFO* info = reinterpret_cast<DPN_PLAYER_INFO*>(buffer.data());
  info->dwSize = kPlayerInfoSize;
  hr = m_peer->GetPeerInfo(player, info, &size, 0);
  if (!DPN_SUCCEEDED(hr)) {
    xDebugTrace(failure, unsigned(hr));
    return false;
  }
  // The block is exactly 512 bytes; anything else is not taken.
  if (!info->pvData || info->dwDataSize != kPlayerDataSize) {
    xDebugPrintf("CommsSystem: player %u published %u bytes of information; not taken\n",
                 unsigned(player), unsigned(info->dwDataSize));
    return false;
  }
  const std::uint8_t* block = static_cast<const std::uint8_t*>(info->pvData);
  // 128 units of 2 bytes make 256, so the name fills bytes 0 to 255 of the block and the data text
  // bytes 256 to 511.
  record->name = BlockText(block);
  record->data = BlockText(block + 256);
  *flags = info->dwPlayerFlags;
  return true;
}

// Turns a new player of the session, the local one included, into a table record and reports it.
// The block is read into a temporary first, so an unreadable one fails before the table or the
// host pointer changes.
std::int32_t CommsSystem::OnCreatePlayer(void* message) {
  const PlayerID player = static_cast<DPNMSG_CREATE_PLAYER*>(message)->dpnidPlayer;
  PlayerInfo read;
  std::uint32_t flags = 0;
  if (!ReadPeerInfo(player, &read, &flags,
                    "CommsSystem::OnCreatePlayer() - IDirectPlay8Peer::GetPeerInfo() has failed "
                    "(%#x)\n"))
    return kFailure;
  // The local player's record is the one made when the session started, or a new one
  // when that record has gone meanwhile.
  const bool local = (flags & DPNPLAYER_LOCAL) != 0;
  PlayerInfo* record = local ? LocalRecord() : new PlayerInfo();
  // Set before AddPlayer, as the check after it relies on this pointer to recognise the host's
  // record.
  if (flags & DPNPLAYER_HOST) m_hostPlayer = record;
  record->id = player;
  record->name = read.name;
  record->data = read.data;
  if (local) m_myID = player;
  const std::int16_t before = m_numPlayers;
  AddPlayer(record);
  // An unchanged count shows that the table did not take the record. It is deleted only when
  // neither m_localPlayer nor m_hostPlayer refers to it, as either would be left dangling.
  if (m_numPlayers == before && record != m_localPlayer && record != m_hostPlayer) {
    delete record;
    return kFailure;
  }
  // Reported last, so that the handler finds the player in the table and, for the local player,
  // its id in GetMyID.
  Report(player, PlayerJoined);
  return 0;
}

std::int32_t CommsSystem::OnPeerInfoChange(void* message) {
  const PlayerID player = static_cast<DPNMSG_PEER_INFO*>(message)->dpnidPeer;
  PlayerInfo read;
  std::uint32_t flags = 0;
  if (!ReadPeerInfo(player, &read, &flags,
                    "CommsSystem::OnPeerInfoChange() - IDirectPlay8Peer::GetPeerInfo() has "
                    "failed (%#x)\n"))
    return kFailure;
  // The record is updated in place, so pointers to it stay valid. A player without a record is
  // still reported below.
  if (PlayerInfo* record = FindPlayer(player)) {
    record->name = read.name;
    record->data = read.data;
  }
  Report(player, PlayerUpdated);
  return 0;
}

std::int32_t CommsSystem::OnDestroyPlayer(void* message) {
  const DPNMSG_DESTROY_PLAYER* destroyed = static_cast<DPNMSG_DESTROY_PLAYER*>(message);
  const PlayerID player = destroyed->dpnidPlayer;
  const PlayerInfo* info = FindPlayer(player);
  if (!info) {
    xAssertFailed("0", "");
    return 0;
  }
  std::string reason;
  // Copied now because the log lines below need UTF-8 text; the record itself is not used again
  // once the handler has run.
  const std::string name = info->name.ToUTF8();
  switch (destroyed->dwReason) {
    case DPNDESTROYPLAYERREASON_BACKLOG:
      xDebugPrintf(
          "CommsSystem: player \"%s\" (%u) took too little of what was sent to it and was let "
          "go\n",
          name.c_str(), unsigned(player));
      reason = "let go: it fell behind what was sent to it";
      break;
    case DPNDESTROYPLAYERREASON_NOTHEARD:
      reason = "let go: the host heard nothing from it for " + TimeOutText();
      xDebugPrintf("CommsSystem: player \"%s\" (%u) was %s\n", name.c_str(), unsigned(player),
                   reason.c_str());
      break;
    case DPNDESTROYPLAYERREASON_HOSTBEHIND:
      reason = "it left: what it sent before it left waited " + TimeOutText() +
               " for the host to take it";
      xDebugPrintf(
          "CommsSystem: player \"%s\" (%u) left: what it sent before it left waited %s for this "
          "host to take it\n",
          name.c_str(), unsigned(player), TimeOutText().c_str());
      break;
    case DPNDESTROYPLAYERREASON_MISBEHAVED:
      reason = "let go: it sent what no game sends";
      xDebugPrintf("CommsSystem: player \"%s\" (%u) was %s\n", name.c_str(), unsigned(player),
                   reason.c_str());
      break;
    case DPNDESTROYPLAYERREASON_CONNECTIONLOST:
      reason = "its connection was lost: it heard nothing from the host for " + TimeOutText();
      xDebugPrintf("CommsSystem: player \"%s\" (%u) left: %s\n", name.c_str(), unsigned(player),
                   reason.c_str());
      break;
    // Any other reason, such as an ordinary departure, leaves the text empty, so GetEventReason
    // has nothing to tell.
    default:
      break;
  }
  // Reported before the removal, so the handler can still look up the name and data of the player
  // who left.
  Report(player, PlayerLeft, cString(reason.c_str()));
  // The handler may have changed the table.
  RemovePlayer(FindPlayerIndex(player));
  return 0;
}

std::int32_t CommsSystem::OnHostMigrate(void* message) {
  const PlayerID host = static_cast<DPNMSG_HOST_MIGRATE*>(message)->dpnidNewHost;
  // Compared with the separately kept id, so this works even when the local record is gone. Both
  // host members are set before the report, so the handler already sees the new host.
  m_isHost = host == m_myID;
  m_hostPlayer = FindPlayer(host);
  Report(host, MigratedHost);
  return 0;
}

std::int32_t CommsSystem::OnTerminateSession(void* message) {
  const DPNMSG_TERMINATE_SESSION* terminate = static_cast<DPNMSG_TERMINATE_SESSION*>(message);
  // Missing or short data, or a value outside the two accepted below, keeps this code.
  std::int16_t code = ConnectionLost;
  if (terminate->pvTerminateData && terminate->dwTerminateDataSize >= 2) {
    const std::uint8_t* data = static_cast<const std::uint8_t*>(terminate->pvTerminateData);
    // Low byte first: 01 00 gives 1, HostTerminatedSession, while 04 00 gives 4, which is
    // PlayerJoined and so is not let through as an ending.
    const int value = data[0] | (data[1] << 8);
    // Only a kick and a termination have their own codes.
    if (value == Kicked || value == HostTerminatedSession) code = std::int16_t(value);
  }
  std::string reason;
  // The result code chooses only the text and the log line; the event code was settled above.
  switch (terminate->hResultCode) {
    case DPNERR_BACKLOG:
      xDebugPrintf(
          "CommsSystem: the host let this game go: it fell behind what was sent to it (the "
          "connection is lost)\n");
      reason = "let go by the host: this game fell behind what was sent to it";
      break;
    case DPNERR_NOTHEARD:
      xDebugPrintf(
          "CommsSystem: the host let this game go: it heard nothing from it for %s (the "
          "connection is lost)\n",
          TimeOutText().c_str());
      reason = "let go by the host: the host heard nothing from this game for " + TimeOutText();
      break;
    case DPNERR_TIMEDOUT:
      xDebugPrintf("CommsSystem: the connection to the host is lost: nothing came from it for %s\n",
                   TimeOutText().c_str());
      reason =
          "the connection was lost: this game heard nothing from the host for " + TimeOutText();
      break;
    case DPNERR_MISBEHAVED:
      reason = "let go by the host: this game sent what no game sends";
      xDebugPrintf("CommsSystem: the host let this game go: it sent what no game sends\n");
      break;
    case DPNERR_HOSTMISBEHAVED:
      reason = "the connection was ended: the host sent what no game sends";
      xDebugPrintf(
          "CommsSystem: the connection to the host is ended: it sent what no game sends\n");
      break;
    default:
      break;
  }
  // Player 0 marks an event that concerns the session and not one player.
  Report(0, code, cString(reason.c_str()));
  return 0;
}

std::int32_t CommsSystem::OnConnectComplete(void* message) {
  const HRESULT result = static_cast<DPNMSG_CONNECT_COMPLETE*>(message)->hResultCode;
  m_connectHandle = 0;
  // Copied and cleared before the call, so the callback runs once, and one that starts another
  // join does not have its new callback wiped afterwards.
  const ResultCallback callback = m_joinCallback;
  m_joinCallback.clear();
  if (callback) callback(DPN_SUCCEEDED(result) ? 0 : result == DPNERR_SESSIONFULL ? -3 : -1);
  return 0;
}

std::int32_t CommsSystem::OnAcceptTest() { return CanAcceptNewPlayers() ? 0 : -1; }

std::int32_t CommsSystem::OnEnumHostsResponse(void* message) {
  const DPNMSG_ENUM_HOSTS_RESPONSE* response = static_cast<DPNMSG_ENUM_HOSTS_RESPONSE*>(message);
  if (!m_findGamesCallback) return 0;
  const DPN_APPLICATION_DESC* description = response->pApplicationDescription;
  std::array<std::uint8_t, 16> instance;
  std::memcpy(instance.data(), &description->guidInstance, 16);
  // An endless search hears the same host again and again; the instance GUID lets each session
  // through once. Later answers are dropped even when their player count has changed.
  for (const FoundHost& found : m_foundHosts)
    if (found.instance == instance) return 0;
  if (m_foundHosts.size() >= kMaxFoundHosts) return 0;
  const boost::shared_ptr<MPAddress> address(new MPAddress());
  // Stored before the callback, so a repeated answer is already known. The list holds the owning
  // pointer and the callback gets a weak one, which expires with the list entry unless it is
  // locked.
  m_foundHosts.push_back(FoundHost{instance, address});
  const cString name =
      description->pwszSessionName ? cString(description->pwszSessionName) : cString();
  {
    cMutexLock lock(m_hostListLock);
    IDirectPlay8Address* copy = nullptr;
    // The sender's address belongs to the notice, so a duplicate is kept, and SetAddress takes
    // over its reference. If duplication fails, the session is still reported, with an empty
    // address.
    if (response->pAddressSender && DPN_SUCCEEDED(response->pAddressSender->Duplicate(&copy)))
      address->SetAddress(copy);
    const FindGamesCallback callback = m_findGamesCallback;
    callback(name, std::int16_t(description->dwMaxPlayers),
             std::int16_t(description->dwCurrentPlayers), boost::weak_ptr<MPAddress>(address));
  }
  // Read after the callback, so a change made during it counts for this answer.
  return m_findStopped ? 1 : 0;
}
