// The peer object's calls (PeerObject.h): starting, hosting, searching, joining, sending,
// the players' data and the end of a session, and the timers of one DoWork.
#include <algorithm>

#include "compat/dplay8/PeerObject.h"

namespace plat {
namespace dplay8 {

// The count is separate from the registry's shared pointer: the last Release closes the peer if
// the game did not, then takes it off the registry. The count is copied to a local first because
// UnregisterPeer may end the object, after which no member may be read.
ULONG PeerObject::Release() {
  const ULONG left = --m_references;
  if (left == 0) {
    if (m_initialized) Close(0);
    UnregisterPeer(this);  // DoWork may still hold it for the rest of its call
  }
  return left;
}

// Only stores the context and the handler; no endpoint is opened until Host, EnumHosts or Connect.
// The player data starts as a full block of zeros, so a hello or the host's own entry has the
// right length even when SetPeerInfo was not called. A second call fails until Close has run.
HRESULT PeerObject::Initialize(void* userContext, PFNDPNMESSAGEHANDLER handler, DWORD) {
  if (m_initialized) return DPNERR_ALREADYINITIALIZED;
  if (!handler) return DPNERR_INVALIDPARAM;
  m_context = userContext;
  m_handler = handler;
  m_initialized = true;
  m_localData.assign(kPlayerDataSize, 0);
  return DPN_OK;
}

// Hosting is complete when the call returns: there is no pending handle, and the handler gets the
// host's own CREATE_PLAYER from inside the call. The arguments are checked before any member
// changes, so a refused call leaves the peer as it was.
HRESULT PeerObject::Host(const DPN_APPLICATION_DESC* description, IDirectPlay8Address** devices,
                         DWORD deviceCount, const void*, const void*, void*, DWORD) {
  if (!m_initialized) return DPNERR_UNINITIALIZED;
  if (m_role != Role::Idle) return DPNERR_ALREADYCONNECTED;
  if (!description || description->dwSize != kApplicationDescSize || !devices || deviceCount < 1)
    return DPNERR_INVALIDPARAM;
  // Only the first device is looked at, and of it only the provider and the port.
  AddressObject* device = AddressObject::From(devices[0]);
  if (!device || !device->IsTcpip()) return DPNERR_INVALIDADDRESSFORMAT;
  std::u16string name;
  if (description->pwszSessionName) {
    name = description->pwszSessionName;
    if (name.size() > kMaxSessionNameLength) return DPNERR_INVALIDPARAM;
  }
  const std::uint32_t port = device->Port();
  if (port > 65535) return DPNERR_INVALIDADDRESSFORMAT;

  m_settings = GetSettings();
  // An endpoint opened for a search or a join does not listen, so it is retired and a new one is
  // made below. One that still listens after TerminateSession is kept and used again. The move
  // leaves m_transport null, which the next test relies on.
  if (m_transport && !m_transport->IsListening()) RetireEndpoint(std::move(m_transport));
  if (!m_transport) {
    m_transport = MakeTransport(GetBackend(), m_settings);
    // A named port is tried alone, as a range of one; port 0 leaves the choice to the configured
    // range.
    const bool bound = port != 0 ? m_transport->Listen(std::uint16_t(port), 1, kMaxConnections)
                                 : m_transport->Listen(m_settings.firstPort, m_settings.portCount,
                                                       kMaxConnections);
    // Without the reset, a later search or join would take the failed endpoint for an open one,
    // since OpenEndpoint only tests the pointer. The role is still Idle here, so Host can be
    // called again.
    if (!bound) {
      m_transport.reset();
      return DPNERR_NOFREEPORT;
    }
  }
  m_application = description->guidApplication;
  m_instance = RandomGuid();
  m_sessionName = name;
  // Zero means that no limit was asked for and gives the layer's maximum; a larger number is cut
  // down to it. A request for 4 stays 4 as long as the maximum is not smaller.
  m_maxPlayers = description->dwMaxPlayers == 0
                     ? wire::kMaxSessionPlayers
                     : std::min<DWORD>(description->dwMaxPlayers, wire::kMaxSessionPlayers);
  m_players.clear();
  m_clients.clear();
  m_localId = m_hostId = NewPlayerId();
  // The host's own entry has connection 0, as no connection leads to it.
  m_players.push_back(Player{m_localId, m_localData, 0, false});
  // The role is set before the notice goes out, so the handler can already call SendTo or
  // SetPeerInfo from inside it. Nothing touches the session after Dispatch, because the handler
  // may also close the peer.
  m_role = Role::Hosting;
  Notice created(DPN_MSGID_CREATE_PLAYER);
  created.player = m_localId;
  Dispatch(created);
  return DPN_OK;
}

// Starts a search that runs beside any role, even while hosting. The first round of probes goes
// now, and Timers repeats it until the search is cancelled or the peer closes. Calling it again
// replaces the running search, and the earlier handle is then no longer valid.
HRESULT PeerObject::EnumHosts(const DPN_APPLICATION_DESC* description, IDirectPlay8Address* host,
                              IDirectPlay8Address* device, const void*, DWORD, DWORD, DWORD, DWORD,
                              void*, DPNHANDLE* handle, DWORD) {
  if (!m_initialized) return DPNERR_UNINITIALIZED;
  AddressObject* hostAddress = nullptr;
  if (HRESULT hr = CheckRequest(description, host, device, &hostAddress); hr != DPN_OK) return hr;
  m_settings = GetSettings();
  std::uint32_t ip = 0;
  const std::string name = hostAddress->HostName();
  // Without a host name the probes go to the configured broadcast address; a given name has to
  // resolve.
  if (!(name.empty() ? ParseIp(m_settings.broadcastAddress, &ip) : ResolveHost(name, &ip)))
    return DPNERR_INVALIDADDRESSFORMAT;
  const std::uint32_t port = hostAddress->Port();
  if (port > 65535) return DPNERR_INVALIDADDRESSFORMAT;
  if (!OpenEndpoint()) return DPNERR_GENERIC;

  m_searching = true;
  m_searchHandle = NewHandle();
  m_searchApplication = description->guidApplication;
  // New nonces and empty lists keep the answers, tickets and hosts of an earlier search out of
  // this one.
  m_nonce = RandomNonce();
  m_knockNonce = RandomNonce();
  m_searchedHosts.clear();
  m_found.clear();
  m_probeTargets.clear();
  // A given port makes a single target. Without one, every port of the configured range is probed:
  // a first port of 6000 and a count of 4 give 6000, 6001, 6002 and 6003.
  if (port != 0) {
    m_probeTargets.push_back(NetAddress{ip, std::uint16_t(port)});
  } else {
    for (int i = 0; i < m_settings.portCount; ++i)
      m_probeTargets.push_back(NetAddress{ip, std::uint16_t(m_settings.firstPort + i)});
  }
  SendProbes();
  if (handle) *handle = m_searchHandle;
  return DPNSUCCESS_PENDING;
}

// Only searches can be cancelled; the handle of a Connect gets DPNERR_INVALIDHANDLE. Handle 0 with
// DPNCANCEL_ENUM means whatever search is running, and succeeds when there is none. Handle 0
// without the flag is refused, as a running search never has that handle.
HRESULT PeerObject::CancelAsyncOperation(DPNHANDLE handle, DWORD flags) {
  if (!m_initialized) return DPNERR_UNINITIALIZED;
  const bool all = handle == 0 && (flags & DPNCANCEL_ENUM);
  if (m_searching && (all || handle == m_searchHandle)) {
    m_searching = false;
    m_searchHandle = 0;
    return DPN_OK;
  }
  return all ? DPN_OK : DPNERR_INVALIDHANDLE;
}

// Starts a join and returns at once. The role stays Joining while DoWork takes the host's answers,
// and Timers ends the attempt when the deadline passes. Unlike EnumHosts, it needs an exact port:
// 0 is refused.
HRESULT PeerObject::Connect(const DPN_APPLICATION_DESC* description, IDirectPlay8Address* host,
                            IDirectPlay8Address* device, const void*, const void*, const void*,
                            DWORD, void*, void*, DPNHANDLE* handle, DWORD) {
  if (!m_initialized) return DPNERR_UNINITIALIZED;
  if (m_role != Role::Idle) return DPNERR_ALREADYCONNECTED;
  AddressObject* hostAddress = nullptr;
  if (HRESULT hr = CheckRequest(description, host, device, &hostAddress); hr != DPN_OK) return hr;
  NetAddress to;
  const std::uint32_t port = hostAddress->Port();
  if (!ResolveHost(hostAddress->HostName(), &to.ip) || port == 0 || port > 65535)
    return DPNERR_INVALIDADDRESSFORMAT;
  to.port = std::uint16_t(port);
  m_settings = GetSettings();
  if (!OpenEndpoint()) return DPNERR_GENERIC;
  // Connection 0 means failure. The role has not changed yet, so the peer stays Idle and may try
  // again.
  const ConnectionId connection = m_transport->Connect(to);
  if (connection == 0) return DPNERR_NOCONNECTION;
  // The hello goes as soon as the connection is up, whatever this game's frame rate: the
  // host waits a few seconds for it.
  const wire::Bytes hello =
      wire::WriteHello(description->guidApplication, m_localData.data(), m_localData.size());
  m_transport->SendWhenUp(connection, hello.data(), hello.size());
  // The hello just written holds the present player data; SetPeerInfo raises this flag if the data
  // changes while the join is under way.
  m_helloOutdated = false;
  m_role = Role::Joining;
  m_welcomeAwaited = false;
  m_hostConnection = connection;
  m_hostAddress = to;
  m_application = description->guidApplication;
  // A joiner that names a maximum takes no session larger than that.
  m_joinLimit = description->dwMaxPlayers == 0
                    ? wire::kMaxSessionPlayers
                    : std::min<DWORD>(description->dwMaxPlayers, wire::kMaxSessionPlayers);
  m_connectHandle = NewHandle();
  // The two waits are added: 5000 ms and 10000 ms would give the join 15 seconds from now.
  m_joinDeadline =
      Clock::now() + std::chrono::milliseconds(m_settings.peerTimeoutMs + m_settings.joinTimeoutMs);
  m_players.clear();
  // Both ids stay 0 during the join. FindPlayer finds nobody under 0, so no entry can pass for the
  // local player or the host.
  m_localId = m_hostId = 0;
  m_transport->Flush();
  if (handle) *handle = m_connectHandle;
  return DPNSUCCESS_PENDING;
}

// A joined peer sends everything to the host, with the target named in the frame. The host sends
// straight to the player's connection, with its own id as the sender. Target 0 means everyone
// else. The call does not flush: what it queued goes with the next Flush, such as the one at the
// end of Work.
HRESULT PeerObject::SendTo(DPNID target, const DPN_BUFFER_DESC* buffers, DWORD bufferCount, DWORD,
                           void*, DPNHANDLE* handle, DWORD) {
  if (!m_initialized) return DPNERR_UNINITIALIZED;
  if (handle) *handle = 0;
  if (m_role != Role::Hosting && m_role != Role::Joined) return DPNERR_NOCONNECTION;
  if (!buffers && bufferCount > 0) return DPNERR_INVALIDPARAM;
  std::size_t total = 0;
  // All pieces are checked before any is copied, so a refused message leaves nothing half sent. An
  // empty piece may have a null pointer, but the message as a whole may not be empty.
  for (DWORD i = 0; i < bufferCount; ++i) {
    if (!buffers[i].pBufferData && buffers[i].dwBufferSize > 0) return DPNERR_INVALIDPARAM;
    total += buffers[i].dwBufferSize;
    if (total > kMaxMessageSize) return DPNERR_SENDTOOLARGE;
  }
  if (total == 0) return DPNERR_INVALIDPARAM;
  if (target == m_localId) return DPNERR_INVALIDPLAYER;
  if (target != 0) {
    const Player* player = FindPlayer(target);
    // A player marked gone still has an entry but can no longer be sent to.
    if (!player || player->gone) return DPNERR_INVALIDPLAYER;
  }
  // The pieces are joined into one payload: buffers of 4 and 12 bytes travel as a single message
  // of 16.
  wire::Bytes payload;
  payload.reserve(total);
  for (DWORD i = 0; i < bufferCount; ++i)
    payload.insert(payload.end(), buffers[i].pBufferData,
                   buffers[i].pBufferData + buffers[i].dwBufferSize);

  if (m_role == Role::Joined) {
    const wire::Bytes frame = wire::WriteMessageTo(target, payload.data(), payload.size());
    return m_transport->Send(m_hostConnection, frame.data(), frame.size()) ? DPN_OK
                                                                           : DPNERR_CONNECTIONLOST;
  }
  const wire::Bytes frame = wire::WriteMessageFrom(m_localId, payload.data(), payload.size());
  // The second argument 0 leaves out no client. A failed send to one of them is not reported, so
  // the host gets DPN_OK here in any case.
  if (target == 0) {
    SendToClients(frame, 0);
    return DPN_OK;
  }
  // Cannot be null: the target was found above, and m_players has not changed since.
  const Player* player = FindPlayer(target);
  return m_transport->Send(player->connection, frame.data(), frame.size()) ? DPN_OK
                                                                           : DPNERR_CONNECTIONLOST;
}

// Takes only the data block, which must be exactly kPlayerDataSize bytes; without DPNINFO_DATA the
// call succeeds and changes nothing. Outside a session the data is just kept for the next Host or
// Connect. In a session it is also sent on, by the host to its clients and by a joined peer to the
// host.
HRESULT PeerObject::SetPeerInfo(const DPN_PLAYER_INFO* info, void*, DPNHANDLE* handle, DWORD) {
  if (!m_initialized) return DPNERR_UNINITIALIZED;
  if (handle) *handle = 0;
  if (!info || info->dwSize != kPlayerInfoSize) return DPNERR_INVALIDPARAM;
  if (!(info->dwInfoFlags & DPNINFO_DATA)) return DPN_OK;
  if (info->dwDataSize != kPlayerDataSize || !info->pvData) return DPNERR_INVALIDPARAM;
  const std::uint8_t* data = static_cast<const std::uint8_t*>(info->pvData);
  m_localData.assign(data, data + kPlayerDataSize);
  // The hello has gone with the data before: the new data follows the welcome.
  if (m_role == Role::Joining) m_helloOutdated = true;
  if (m_role != Role::Hosting && m_role != Role::Joined) return DPN_OK;
  if (Player* local = FindPlayer(m_localId)) local->data = m_localData;
  if (m_role == Role::Hosting) {
    SendToClients(wire::WritePlayerInfo(m_localId, m_localData), 0);
  } else {
    const wire::Bytes frame = wire::WriteOwnInfo(m_localData);
    m_transport->Send(m_hostConnection, frame.data(), frame.size());
  }
  m_transport->Flush();
  // The game is told of its own change too, from inside the call. This comes after the flush
  // because the handler may close the peer, which leaves m_transport null.
  Notice changed(DPN_MSGID_PEER_INFO);
  changed.player = m_localId;
  Dispatch(changed);
  return DPN_OK;
}

// Meant to be called twice: first with no buffer or a small one to learn the size, then with one
// of that size. The player's data is written right behind the structure in the caller's buffer and
// pvData points there, so it lasts as long as that buffer.
HRESULT PeerObject::GetPeerInfo(DPNID id, DPN_PLAYER_INFO* info, DWORD* size, DWORD) {
  if (!m_initialized) return DPNERR_UNINITIALIZED;
  if (!size) return DPNERR_INVALIDPARAM;
  // A player marked gone is still answered for, unlike in SendTo and DestroyPeer, so the game can
  // read its data while the entry exists.
  const Player* player = FindPlayer(id);
  if (!player) return DPNERR_INVALIDPLAYER;
  const DWORD needed = DWORD(sizeof(DPN_PLAYER_INFO) + kPlayerDataSize);
  // The size is tested before dwSize is read, as info may be null in the first call. A structure
  // of 40 bytes with 100 bytes of data would need 140.
  if (!info || *size < needed) {
    *size = needed;
    return DPNERR_BUFFERTOOSMALL;
  }
  if (info->dwSize != kPlayerInfoSize) return DPNERR_INVALIDPARAM;
  std::uint8_t* data = reinterpret_cast<std::uint8_t*>(info) + sizeof(DPN_PLAYER_INFO);
  // The whole of the entry's data is copied, so every entry has to hold exactly kPlayerDataSize
  // bytes to match the size asked for above.
  std::copy(player->data.begin(), player->data.end(), data);
  info->dwInfoFlags = DPNINFO_DATA;
  info->pwszName = nullptr;
  info->pvData = data;
  info->dwDataSize = kPlayerDataSize;
  // The host asking about itself gets both flags; a joiner gets LOCAL for itself and HOST for the
  // host.
  info->dwPlayerFlags =
      (id == m_localId ? DPNPLAYER_LOCAL : 0) | (id == m_hostId ? DPNPLAYER_HOST : 0);
  *size = needed;
  return DPN_OK;
}

HRESULT PeerObject::DestroyPeer(DPNID id, const void* data, DWORD dataSize, DWORD) {
  if (!m_initialized) return DPNERR_UNINITIALIZED;
  if (m_role != Role::Hosting) return DPNERR_NOTHOST;
  if (dataSize > kMaxTerminateDataSize || (dataSize > 0 && !data)) return DPNERR_INVALIDPARAM;
  Player* player = FindPlayer(id);
  if (!player || player->gone || id == m_localId) return DPNERR_INVALIDPLAYER;
  // Copied out now, since the entry should not be relied on once the player is being removed.
  const ConnectionId connection = player->connection;
  // What was sent to the player goes before the kick, unless the player is let go for it.
  auto client = m_clients.find(connection);
  // When this is true the player has already been let go, so neither the kick nor a disconnect
  // follows, and the reason given below is the backlog.
  const bool behind = client != m_clients.end() && LetGoIfBehind(connection, client->second);
  if (!behind) {
    const wire::Bytes frame =
        wire::WriteTerminate(wire::Kind::Kick, static_cast<const std::uint8_t*>(data), dataSize);
    m_transport->Send(connection, frame.data(), frame.size());
    m_transport->Disconnect(connection);
  }
  // Taken out before PlayerLeft, so that SendToClients and AnnounceToClients no longer reach the
  // kicked player.
  m_clients.erase(connection);
  PlayerLeft(id, behind ? DPNDESTROYPLAYERREASON_BACKLOG : DPNDESTROYPLAYERREASON_NORMAL);
  m_transport->Flush();
  return DPN_OK;
}

// Ends the session but leaves the peer initialised and its endpoint open, so Host can follow
// directly. Only the host may call it; a joiner gets DPNERR_NOTHOST and an idle peer
// DPNERR_NOCONNECTION.
HRESULT PeerObject::TerminateSession(const void* data, DWORD dataSize, DWORD) {
  if (!m_initialized) return DPNERR_UNINITIALIZED;
  if (m_role == Role::Joined || m_role == Role::Joining) return DPNERR_NOTHOST;
  if (m_role != Role::Hosting) return DPNERR_NOCONNECTION;
  if (dataSize > kMaxTerminateDataSize || (dataSize > 0 && !data)) return DPNERR_INVALIDPARAM;
  const std::uint8_t* bytes = static_cast<const std::uint8_t*>(data);
  const wire::Bytes frame = wire::WriteTerminate(wire::Kind::Terminate, bytes, dataSize);
  // Each player gets what was sent to it, then the end, unless it is let go for it.
  for (const auto& client : m_clients) {
    // A client that has not finished joining gets no end frame, only the disconnect.
    const bool joined = client.second.phase == Client::Joined;
    if (joined && LetGoIfBehind(client.first, client.second)) continue;
    if (joined) m_transport->Send(client.first, frame.data(), frame.size());
    m_transport->Disconnect(client.first);
  }
  m_clients.clear();
  m_transport->Flush();
  // The notices are held in a local list and the role is Idle before the first goes out. A handler
  // may therefore close the peer in the middle: Close clears the members but not this list, and
  // the loop stops at the next test.
  std::vector<Notice> ending = EndOfSession(bytes, dataSize);
  m_role = Role::Idle;
  for (Notice& notice : ending) {
    Dispatch(notice);
    if (!m_initialized) break;
  }
  return DPN_OK;
}

// Ends whatever the peer is doing without calling the handler: notices still queued are thrown
// away. Initialize can be called again afterwards.
HRESULT PeerObject::Close(DWORD) {
  if (!m_initialized) return DPNERR_UNINITIALIZED;
  if (m_role == Role::Hosting) {
    // The endpoint's end delivers what was sent before it (RetireEndpoint), to each player
    // not let go for it.
    const wire::Bytes frame = wire::WriteTerminate(wire::Kind::Terminate, nullptr, 0);
    // The phase is tested first, so only joined clients are measured for a backlog.
    for (const auto& client : m_clients)
      if (client.second.phase == Client::Joined && !LetGoIfBehind(client.first, client.second))
        m_transport->Send(client.first, frame.data(), frame.size());
  }
  // The end frames must be queued before this, as the move leaves m_transport null. Work tests for
  // that when a handler has closed the peer.
  RetireEndpoint(std::move(m_transport));
  m_role = Role::Idle;
  m_players.clear();
  m_clients.clear();
  m_notices.clear();
  m_searching = false;
  m_hostConnection = 0;
  m_localId = m_hostId = 0;
  m_initialized = false;
  return DPN_OK;
}

// One turn of DoWork: network events first, then the timers, then the queued notices. Both budgets
// keep a busy peer from holding the game's frame for too long; notices beyond theirs wait for the
// next turn.
void PeerObject::Work() {
  if (!m_initialized) return;
  if (m_transport) {
    std::vector<TransportEvent> events;
    m_transport->Poll(&events, kEventBudget);
    for (TransportEvent& event : events) Take(event);
    Timers();
    m_transport->Flush();
  }
  // The handler may call Close from a notice, so m_initialized is tested again before each one.
  for (std::size_t n = 0; n < kNoticeBudget && m_initialized && !m_notices.empty(); ++n) {
    // The notice leaves the queue before it is dispatched. A handler that closes the peer clears
    // the queue, and a reference into it would then dangle.
    Notice notice = std::move(m_notices.front());
    m_notices.pop_front();
    Dispatch(notice);
  }
  // Sends what the handlers queued just now, instead of leaving it until the next turn.
  if (m_initialized && m_transport) m_transport->Flush();
}

// The checks that EnumHosts and Connect share. The host address is required and handed back as the
// layer's own object; the device may be null, but one that is given must also be a TCP/IP address
// of this layer.
HRESULT PeerObject::CheckRequest(const DPN_APPLICATION_DESC* description, IDirectPlay8Address* host,
                                 IDirectPlay8Address* device, AddressObject** hostAddress) {
  if (!description || description->dwSize != kApplicationDescSize || !host)
    return DPNERR_INVALIDPARAM;
  *hostAddress = AddressObject::From(host);
  if (!*hostAddress || !(*hostAddress)->IsTcpip()) return DPNERR_INVALIDADDRESSFORMAT;
  AddressObject* deviceAddress = device ? AddressObject::From(device) : nullptr;
  if (device && (!deviceAddress || !deviceAddress->IsTcpip())) return DPNERR_INVALIDADDRESSFORMAT;
  return DPN_OK;
}

// Id 0 stands for nobody in FindPlayer and for everyone in SendTo, so it must not be handed out.
// After 0xFFFFFFFF the counter wraps to 0 and is set to 2.
DPNID PeerObject::NewPlayerId() {
  const DPNID id = m_nextPlayerId++;
  if (m_nextPlayerId < 2) m_nextPlayerId = 2;
  return id;
}

// Skips 0 when the counter wraps, because CancelAsyncOperation gives handle 0 a meaning of its
// own.
DPNHANDLE PeerObject::NewHandle() {
  const DPNHANDLE handle = m_nextHandle++;
  if (m_nextHandle == 0) m_nextHandle = 1;
  return handle;
}

// Keeps an endpoint that is already there, including a host's listening one. The caller must have
// loaded m_settings first, since a new endpoint is made from them.
bool PeerObject::OpenEndpoint() {
  if (m_transport) return true;
  m_transport = MakeTransport(GetBackend(), m_settings);
  if (!m_transport->Open()) {
    m_transport.reset();
    return false;
  }
  return true;
}

// The pointer leads into m_players, so it must not be kept across a change to that list.
PeerObject::Player* PeerObject::FindPlayer(DPNID id) {
  if (id == 0) return nullptr;
  for (Player& player : m_players)
    if (player.id == id) return &player;
  return nullptr;
}

// Reaches only clients that have joined; those still awaiting their hello get nothing. The frames
// wait for the caller's Flush.
void PeerObject::SendToClients(const wire::Bytes& frame, ConnectionId except) {
  for (const auto& client : m_clients)
    if (client.second.phase == Client::Joined && client.first != except)
      m_transport->Send(client.first, frame.data(), frame.size());
}

// Chooses the clients as SendToClients does. The connection in about plays no part in that choice;
// it is only handed to the transport with the frame.
void PeerObject::AnnounceToClients(const wire::Bytes& frame, ConnectionId except,
                                   ConnectionId about) {
  for (const auto& client : m_clients)
    if (client.second.phase == Client::Joined && client.first != except)
      m_transport->Announce(client.first, about, frame.data(), frame.size());
}

// Each round: a probe and a knock to every target, and a probe with its ticket to each
// host that gave one and has not answered since the last round (its answers to plain
// probes may be lost among a stranger's).
void PeerObject::SendProbes() {
  wire::Probe probe;
  probe.application = m_searchApplication;
  probe.nonce = m_nonce;
  // Written out before the loop over the hosts, which reuses the probe with other nonces.
  const wire::Bytes bytes = wire::WriteProbe(probe);
  const wire::Bytes knock = wire::WriteKnock(m_knockNonce);
  for (const NetAddress& target : m_probeTargets) {
    m_transport->SendDatagram(target, bytes.data(), bytes.size());
    m_transport->SendDatagram(target, knock.data(), knock.size());
  }
  for (SearchedHost& host : m_searchedHosts) {
    if (host.ticket != 0 && !host.answered) {
      probe.nonce = wire::TicketedNonce(m_nonce, host.ticket);
      const wire::Bytes ticketed = wire::WriteProbe(probe);
      m_transport->SendDatagram(host.address, ticketed.data(), ticketed.size());
    }
    // Cleared for every host, so the flag covers one round only. A host that answered after round
    // 1 gets no ticketed probe in round 2; if it then stays silent, it gets one in round 3.
    host.answered = false;
  }
  // Counted from now and not from when this round was due, so a long gap between two DoWork calls
  // leads to one round and not a burst.
  m_nextProbe = Clock::now() + std::chrono::milliseconds(m_settings.probeIntervalMs);
}

// Runs after the events of the same turn have been taken, so a hello that has just arrived counts
// before its deadline is tested.
void PeerObject::Timers() {
  const Clock::time_point now = Clock::now();
  ReleaseHeld();
  LimitBacklogs();
  if (m_searching && now >= m_nextProbe) SendProbes();
  for (auto it = m_clients.begin(); it != m_clients.end();) {
    if (it->second.phase == Client::AwaitingHello && now >= it->second.deadline) {
      Drop("a joiner at " + Describe(it->second.address) + " sent no hello in time");
      m_transport->Disconnect(it->first);
      // Erasing ends the iterator, so the loop goes on from the one erase returns.
      it = m_clients.erase(it);
    } else {
      ++it;
    }
  }
  if (m_role == Role::Joining && now >= m_joinDeadline) FinishJoin(DPNERR_TIMEDOUT);
}

// Drops at most one joiner per call, so it has to run after each new one to hold the limit. With a
// limit of 8, the ninth waiting joiner makes the oldest go and leaves 8.
void PeerObject::LimitJoinsInProgress() {
  std::size_t waiting = 0;
  auto oldest = m_clients.end();
  for (auto it = m_clients.begin(); it != m_clients.end(); ++it) {
    if (it->second.phase != Client::AwaitingHello) continue;
    ++waiting;
    // The earliest deadline stands for the longest wait, which holds as long as all joiners are
    // given the same time.
    if (oldest == m_clients.end() || it->second.deadline < oldest->second.deadline) oldest = it;
  }
  // Beyond this test at least one joiner is waiting, so oldest points to a real entry.
  if (waiting <= kMaxJoinsInProgress) return;
  Drop("a joiner at " + Describe(oldest->second.address) +
       " sent no hello before newer ones came; dropped");
  m_transport->Disconnect(oldest->first);
  m_clients.erase(oldest);
}

// The registry's shared pointer keeps the object alive after this function returns; without
// RegisterPeer the returned pointer would dangle. The game's own hold is counted by AddRef and
// Release.
IDirectPlay8Peer* NewPeer() {
  std::shared_ptr<PeerObject> peer = std::make_shared<PeerObject>();
  RegisterPeer(peer);
  return peer.get();
}

// Filters its own copy of the list, so the registry is not changed. The shared pointers keep each
// peer alive while the caller goes through them, even if a handler releases one.
std::vector<std::shared_ptr<PeerObject>> PeersOf(void* userContext) {
  std::vector<std::shared_ptr<PeerObject>> peers = AllPeers();
  peers.erase(std::remove_if(peers.begin(), peers.end(),
                             [userContext](const std::shared_ptr<PeerObject>& peer) {
                               return peer->Context() != userContext;
                             }),
              peers.end());
  return peers;
}

// Lets code that knows PeerObject only by its forward declaration run a peer's turn.
void WorkOn(PeerObject& peer) { peer.Work(); }

}  // namespace dplay8
}  // namespace plat
