// The peer object: hosting, searching, joining and the sessions themselves, on top of
// one transport endpoint. Network input only ever becomes queued notices; handlers
// are called while the queue is delivered (inside DoWork) or by the synchronous calls,
// and after every call the peer looks at its state afresh, since a handler may have
// changed anything.
#include <algorithm>
#include <deque>
#include <map>

#include "compat/dplay8/Objects.h"
#include "compat/dplay8/Wire.h"

namespace plat {
namespace dplay8 {

namespace {
// Input taken from the transport, and notices delivered, per peer and DoWork.
const std::size_t kEventBudget = 256;
const std::size_t kNoticeBudget = 256;
// Search queries a host takes per second, and of them from one address; the rest go
// unanswered.
const int kQueriesPerSecond = 64;
const int kQueriesPerSenderPerSecond = 16;
// Sessions one search reports.
const std::size_t kMaxFoundSessions = 64;
// Joiners a host waits for the hello of at once, and the connections it keeps open
// (players and joins in progress).
const std::size_t kMaxJoinsInProgress = 8;
const std::size_t kMaxConnections = wire::kMaxSessionPlayers + kMaxJoinsInProgress;

std::string Describe(const NetAddress& address) {
  return FormatIp(address.ip) + ":" + std::to_string(address.port);
}
}  // namespace

class PeerObject : public IDirectPlay8Peer, public std::enable_shared_from_this<PeerObject> {
 public:
  ULONG AddRef() override { return ++m_references; }

  ULONG Release() override {
    const ULONG left = --m_references;
    if (left == 0) {
      if (m_initialized) Close(0);
      UnregisterPeer(this);  // DoWork may still hold it for the rest of its call
    }
    return left;
  }

  void* Context() const { return m_context; }

  HRESULT Initialize(void* userContext, PFNDPNMESSAGEHANDLER handler, DWORD) override {
    if (m_initialized) return DPNERR_ALREADYINITIALIZED;
    if (!handler) return DPNERR_INVALIDPARAM;
    m_context = userContext;
    m_handler = handler;
    m_initialized = true;
    m_localData.assign(kPlayerDataSize, 0);
    return DPN_OK;
  }

  HRESULT Host(const DPN_APPLICATION_DESC* description, IDirectPlay8Address** devices,
               DWORD deviceCount, const void*, const void*, void*, DWORD) override {
    if (!m_initialized) return DPNERR_UNINITIALIZED;
    if (m_role != Role::Idle) return DPNERR_ALREADYCONNECTED;
    if (!description || description->dwSize != kApplicationDescSize || !devices || deviceCount < 1)
      return DPNERR_INVALIDPARAM;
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
    if (m_transport && !m_transport->IsListening()) RetireEndpoint(std::move(m_transport));
    if (!m_transport) {
      m_transport = MakeTransport(GetBackend(), m_settings);
      const bool bound = port != 0 ? m_transport->Listen(std::uint16_t(port), 1, kMaxConnections)
                                   : m_transport->Listen(m_settings.firstPort, m_settings.portCount,
                                                         kMaxConnections);
      if (!bound) {
        m_transport.reset();
        return DPNERR_NOFREEPORT;
      }
    }
    m_application = description->guidApplication;
    m_instance = RandomGuid();
    m_sessionName = name;
    m_maxPlayers = description->dwMaxPlayers == 0
                       ? wire::kMaxSessionPlayers
                       : std::min<DWORD>(description->dwMaxPlayers, wire::kMaxSessionPlayers);
    m_players.clear();
    m_clients.clear();
    m_localId = m_hostId = NewPlayerId();
    m_players.push_back(Player{m_localId, m_localData, 0, false});
    m_role = Role::Hosting;
    Notice created(DPN_MSGID_CREATE_PLAYER);
    created.player = m_localId;
    Dispatch(created);
    return DPN_OK;
  }

  HRESULT EnumHosts(const DPN_APPLICATION_DESC* description, IDirectPlay8Address* host,
                    IDirectPlay8Address* device, const void*, DWORD, DWORD, DWORD, DWORD, void*,
                    DPNHANDLE* handle, DWORD) override {
    if (!m_initialized) return DPNERR_UNINITIALIZED;
    AddressObject* hostAddress = nullptr;
    if (HRESULT hr = CheckRequest(description, host, device, &hostAddress); hr != DPN_OK) return hr;
    m_settings = GetSettings();
    std::uint32_t ip = 0;
    const std::string name = hostAddress->HostName();
    if (!(name.empty() ? ParseIp(m_settings.broadcastAddress, &ip) : ResolveHost(name, &ip)))
      return DPNERR_INVALIDADDRESSFORMAT;
    const std::uint32_t port = hostAddress->Port();
    if (port > 65535) return DPNERR_INVALIDADDRESSFORMAT;
    if (!OpenEndpoint()) return DPNERR_GENERIC;

    m_searching = true;
    m_searchHandle = NewHandle();
    m_searchApplication = description->guidApplication;
    m_nonce = RandomNonce();
    m_found.clear();
    m_probeTargets.clear();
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

  HRESULT CancelAsyncOperation(DPNHANDLE handle, DWORD flags) override {
    if (!m_initialized) return DPNERR_UNINITIALIZED;
    const bool all = handle == 0 && (flags & DPNCANCEL_ENUM);
    if (m_searching && (all || handle == m_searchHandle)) {
      m_searching = false;
      m_searchHandle = 0;
      return DPN_OK;
    }
    return all ? DPN_OK : DPNERR_INVALIDHANDLE;
  }

  HRESULT Connect(const DPN_APPLICATION_DESC* description, IDirectPlay8Address* host,
                  IDirectPlay8Address* device, const void*, const void*, const void*, DWORD, void*,
                  void*, DPNHANDLE* handle, DWORD) override {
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
    const ConnectionId connection = m_transport->Connect(to);
    if (connection == 0) return DPNERR_NOCONNECTION;
    m_role = Role::Joining;
    m_welcomeAwaited = false;
    m_hostConnection = connection;
    m_application = description->guidApplication;
    // A joiner that names a maximum takes no session larger than that.
    m_joinLimit = description->dwMaxPlayers == 0
                      ? wire::kMaxSessionPlayers
                      : std::min<DWORD>(description->dwMaxPlayers, wire::kMaxSessionPlayers);
    m_connectHandle = NewHandle();
    m_joinDeadline = Clock::now() +
                     std::chrono::milliseconds(m_settings.peerTimeoutMs + m_settings.joinTimeoutMs);
    m_players.clear();
    m_localId = m_hostId = 0;
    m_transport->Flush();
    if (handle) *handle = m_connectHandle;
    return DPNSUCCESS_PENDING;
  }

  HRESULT SendTo(DPNID target, const DPN_BUFFER_DESC* buffers, DWORD bufferCount, DWORD, void*,
                 DPNHANDLE* handle, DWORD) override {
    if (!m_initialized) return DPNERR_UNINITIALIZED;
    if (handle) *handle = 0;
    if (m_role != Role::Hosting && m_role != Role::Joined) return DPNERR_NOCONNECTION;
    if (!buffers && bufferCount > 0) return DPNERR_INVALIDPARAM;
    std::size_t total = 0;
    for (DWORD i = 0; i < bufferCount; ++i) {
      if (!buffers[i].pBufferData && buffers[i].dwBufferSize > 0) return DPNERR_INVALIDPARAM;
      total += buffers[i].dwBufferSize;
      if (total > kMaxMessageSize) return DPNERR_SENDTOOLARGE;
    }
    if (total == 0) return DPNERR_INVALIDPARAM;
    if (target == m_localId) return DPNERR_INVALIDPLAYER;
    if (target != 0) {
      const Player* player = FindPlayer(target);
      if (!player || player->gone) return DPNERR_INVALIDPLAYER;
    }
    wire::Bytes payload;
    payload.reserve(total);
    for (DWORD i = 0; i < bufferCount; ++i)
      payload.insert(payload.end(), buffers[i].pBufferData,
                     buffers[i].pBufferData + buffers[i].dwBufferSize);

    if (m_role == Role::Joined) {
      const wire::Bytes frame = wire::WriteMessageTo(target, payload.data(), payload.size());
      return m_transport->Send(m_hostConnection, frame.data(), frame.size())
                 ? DPN_OK
                 : DPNERR_CONNECTIONLOST;
    }
    const wire::Bytes frame = wire::WriteMessageFrom(m_localId, payload.data(), payload.size());
    if (target == 0) {
      SendToClients(frame, 0);
      return DPN_OK;
    }
    const Player* player = FindPlayer(target);
    return m_transport->Send(player->connection, frame.data(), frame.size())
               ? DPN_OK
               : DPNERR_CONNECTIONLOST;
  }

  HRESULT SetPeerInfo(const DPN_PLAYER_INFO* info, void*, DPNHANDLE* handle, DWORD) override {
    if (!m_initialized) return DPNERR_UNINITIALIZED;
    if (handle) *handle = 0;
    if (!info || info->dwSize != kPlayerInfoSize) return DPNERR_INVALIDPARAM;
    if (!(info->dwInfoFlags & DPNINFO_DATA)) return DPN_OK;
    if (info->dwDataSize != kPlayerDataSize || !info->pvData) return DPNERR_INVALIDPARAM;
    const std::uint8_t* data = static_cast<const std::uint8_t*>(info->pvData);
    m_localData.assign(data, data + kPlayerDataSize);
    if (m_role != Role::Hosting && m_role != Role::Joined) return DPN_OK;
    if (Player* local = FindPlayer(m_localId)) local->data = m_localData;
    if (m_role == Role::Hosting) {
      SendToClients(wire::WritePlayerInfo(m_localId, m_localData), 0);
    } else {
      const wire::Bytes frame = wire::WriteOwnInfo(m_localData);
      m_transport->Send(m_hostConnection, frame.data(), frame.size());
    }
    m_transport->Flush();
    Notice changed(DPN_MSGID_PEER_INFO);
    changed.player = m_localId;
    Dispatch(changed);
    return DPN_OK;
  }

  HRESULT GetPeerInfo(DPNID id, DPN_PLAYER_INFO* info, DWORD* size, DWORD) override {
    if (!m_initialized) return DPNERR_UNINITIALIZED;
    if (!size) return DPNERR_INVALIDPARAM;
    const Player* player = FindPlayer(id);
    if (!player) return DPNERR_INVALIDPLAYER;
    const DWORD needed = DWORD(sizeof(DPN_PLAYER_INFO) + kPlayerDataSize);
    if (!info || *size < needed) {
      *size = needed;
      return DPNERR_BUFFERTOOSMALL;
    }
    if (info->dwSize != kPlayerInfoSize) return DPNERR_INVALIDPARAM;
    std::uint8_t* data = reinterpret_cast<std::uint8_t*>(info) + sizeof(DPN_PLAYER_INFO);
    std::copy(player->data.begin(), player->data.end(), data);
    info->dwInfoFlags = DPNINFO_DATA;
    info->pwszName = nullptr;
    info->pvData = data;
    info->dwDataSize = kPlayerDataSize;
    info->dwPlayerFlags =
        (id == m_localId ? DPNPLAYER_LOCAL : 0) | (id == m_hostId ? DPNPLAYER_HOST : 0);
    *size = needed;
    return DPN_OK;
  }

  HRESULT DestroyPeer(DPNID id, const void* data, DWORD dataSize, DWORD) override {
    if (!m_initialized) return DPNERR_UNINITIALIZED;
    if (m_role != Role::Hosting) return DPNERR_NOTHOST;
    if (dataSize > kMaxTerminateDataSize || (dataSize > 0 && !data)) return DPNERR_INVALIDPARAM;
    Player* player = FindPlayer(id);
    if (!player || player->gone || id == m_localId) return DPNERR_INVALIDPLAYER;
    const ConnectionId connection = player->connection;
    const wire::Bytes frame =
        wire::WriteTerminate(wire::Kind::Kick, static_cast<const std::uint8_t*>(data), dataSize);
    m_transport->Send(connection, frame.data(), frame.size());
    m_transport->Disconnect(connection);
    m_clients.erase(connection);
    PlayerLeft(id);
    m_transport->Flush();
    return DPN_OK;
  }

  HRESULT TerminateSession(const void* data, DWORD dataSize, DWORD) override {
    if (!m_initialized) return DPNERR_UNINITIALIZED;
    if (m_role == Role::Joined || m_role == Role::Joining) return DPNERR_NOTHOST;
    if (m_role != Role::Hosting) return DPNERR_NOCONNECTION;
    if (dataSize > kMaxTerminateDataSize || (dataSize > 0 && !data)) return DPNERR_INVALIDPARAM;
    const std::uint8_t* bytes = static_cast<const std::uint8_t*>(data);
    const wire::Bytes frame = wire::WriteTerminate(wire::Kind::Terminate, bytes, dataSize);
    for (const auto& client : m_clients) {
      if (client.second.phase == Client::Joined)
        m_transport->Send(client.first, frame.data(), frame.size());
      m_transport->Disconnect(client.first);
    }
    m_clients.clear();
    m_transport->Flush();
    std::vector<Notice> ending = EndOfSession(bytes, dataSize);
    m_role = Role::Idle;
    for (Notice& notice : ending) {
      Dispatch(notice);
      if (!m_initialized) break;
    }
    return DPN_OK;
  }

  HRESULT Close(DWORD) override {
    if (!m_initialized) return DPNERR_UNINITIALIZED;
    if (m_role == Role::Hosting) {
      const wire::Bytes frame = wire::WriteTerminate(wire::Kind::Terminate, nullptr, 0);
      for (const auto& client : m_clients)
        if (client.second.phase == Client::Joined)
          m_transport->Send(client.first, frame.data(), frame.size());
    }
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

  // One DoWork: the transport's input, the timers, then the notices.
  void Work() {
    if (!m_initialized) return;
    if (m_transport) {
      std::vector<TransportEvent> events;
      m_transport->Poll(&events, kEventBudget);
      for (TransportEvent& event : events) Take(event);
      Timers();
      m_transport->Flush();
    }
    for (std::size_t n = 0; n < kNoticeBudget && m_initialized && !m_notices.empty(); ++n) {
      Notice notice = std::move(m_notices.front());
      m_notices.pop_front();
      Dispatch(notice);
    }
    if (m_initialized && m_transport) m_transport->Flush();
  }

 private:
  enum class Role { Idle, Hosting, Joining, Joined };

  struct Player {
    DPNID id;
    wire::Bytes data;
    ConnectionId connection;  // on the host: the client's connection
    bool gone;                // left; kept until its DESTROY_PLAYER has been delivered
  };

  // A connection to the host, on the host.
  struct Client {
    enum Phase { AwaitingHello, AwaitingAnswer, Joined } phase = AwaitingHello;
    Clock::time_point deadline;
    NetAddress address;
    DPNID player = 0;
    wire::Bytes data;
  };

  struct Notice {
    explicit Notice(DWORD t) : type(t) {}
    DWORD type;
    DPNID player = 0;
    HRESULT result = DPN_OK;
    DPNHANDLE handle = 0;
    ConnectionId connection = 0;
    NetAddress address;
    std::uint64_t nonce = 0;
    wire::Bytes bytes;
    bool hasData = false;
    wire::Answer answer;
  };

  // A search's or join's description and addresses: TCP/IP addresses of the layer.
  static HRESULT CheckRequest(const DPN_APPLICATION_DESC* description, IDirectPlay8Address* host,
                              IDirectPlay8Address* device, AddressObject** hostAddress) {
    if (!description || description->dwSize != kApplicationDescSize || !host)
      return DPNERR_INVALIDPARAM;
    *hostAddress = AddressObject::From(host);
    if (!*hostAddress || !(*hostAddress)->IsTcpip()) return DPNERR_INVALIDADDRESSFORMAT;
    AddressObject* deviceAddress = device ? AddressObject::From(device) : nullptr;
    if (device && (!deviceAddress || !deviceAddress->IsTcpip())) return DPNERR_INVALIDADDRESSFORMAT;
    return DPN_OK;
  }

  DPNID NewPlayerId() {
    const DPNID id = m_nextPlayerId++;
    if (m_nextPlayerId < 2) m_nextPlayerId = 2;
    return id;
  }

  DPNHANDLE NewHandle() {
    const DPNHANDLE handle = m_nextHandle++;
    if (m_nextHandle == 0) m_nextHandle = 1;
    return handle;
  }

  bool OpenEndpoint() {
    if (m_transport) return true;
    m_transport = MakeTransport(GetBackend(), m_settings);
    if (!m_transport->Open()) {
      m_transport.reset();
      return false;
    }
    return true;
  }

  Player* FindPlayer(DPNID id) {
    if (id == 0) return nullptr;
    for (Player& player : m_players)
      if (player.id == id) return &player;
    return nullptr;
  }

  std::size_t PresentPlayers() const {
    return std::size_t(
        std::count_if(m_players.begin(), m_players.end(), [](const Player& p) { return !p.gone; }));
  }

  void Enqueue(Notice notice) { m_notices.push_back(std::move(notice)); }

  void Drop(const std::string& what) { m_dropLog.Report(what); }

  // Sends the frame to every joined client but the one given.
  void SendToClients(const wire::Bytes& frame, ConnectionId except) {
    for (const auto& client : m_clients)
      if (client.second.phase == Client::Joined && client.first != except)
        m_transport->Send(client.first, frame.data(), frame.size());
  }

  void SendProbes() {
    wire::Probe probe;
    probe.application = m_searchApplication;
    probe.nonce = m_nonce;
    const wire::Bytes bytes = wire::WriteProbe(probe);
    for (const NetAddress& target : m_probeTargets)
      m_transport->SendDatagram(target, bytes.data(), bytes.size());
    m_nextProbe = Clock::now() + std::chrono::milliseconds(m_settings.probeIntervalMs);
  }

  void Timers() {
    const Clock::time_point now = Clock::now();
    if (m_searching && now >= m_nextProbe) SendProbes();
    for (auto it = m_clients.begin(); it != m_clients.end();) {
      if (it->second.phase == Client::AwaitingHello && now >= it->second.deadline) {
        Drop("a joiner at " + Describe(it->second.address) + " sent no hello in time");
        m_transport->Disconnect(it->first);
        it = m_clients.erase(it);
      } else {
        ++it;
      }
    }
    if (m_role == Role::Joining && now >= m_joinDeadline) FinishJoin(DPNERR_TIMEDOUT);
  }

  // A stranger that connects and never says hello would hold its connection until the
  // hello's deadline, and enough of them every few seconds would leave no room for a
  // guest: one joiner more than the room for joins in progress drops the one that has
  // waited longest.
  void LimitJoinsInProgress() {
    std::size_t waiting = 0;
    auto oldest = m_clients.end();
    for (auto it = m_clients.begin(); it != m_clients.end(); ++it) {
      if (it->second.phase != Client::AwaitingHello) continue;
      ++waiting;
      if (oldest == m_clients.end() || it->second.deadline < oldest->second.deadline) oldest = it;
    }
    if (waiting <= kMaxJoinsInProgress) return;
    Drop("a joiner at " + Describe(oldest->second.address) +
         " sent no hello before newer ones came; dropped");
    m_transport->Disconnect(oldest->first);
    m_clients.erase(oldest);
  }

  void Take(TransportEvent& event) {
    switch (event.kind) {
      case TransportEvent::Datagram:
        TakeDatagram(event);
        break;
      case TransportEvent::Connected:
        if (m_role == Role::Joining && event.connection == m_hostConnection) {
          const wire::Bytes hello =
              wire::WriteHello(m_application, m_localData.data(), m_localData.size());
          m_transport->Send(m_hostConnection, hello.data(), hello.size());
          m_welcomeAwaited = true;
          m_joinDeadline = Clock::now() + std::chrono::milliseconds(m_settings.joinTimeoutMs);
        } else if (m_role == Role::Hosting && event.connection != m_hostConnection) {
          Client client;
          client.deadline = Clock::now() + std::chrono::milliseconds(m_settings.joinTimeoutMs);
          client.address = event.from;
          m_clients[event.connection] = client;
          LimitJoinsInProgress();
        } else {
          m_transport->Disconnect(event.connection);
        }
        break;
      case TransportEvent::Disconnected:
        if (event.connection == m_hostConnection && m_hostConnection != 0) {
          m_hostConnection = 0;
          if (m_role == Role::Joining) {
            FinishJoin(DPNERR_NOCONNECTION);
          } else if (m_role == Role::Joined) {
            EndSessionAsClient(nullptr, 0);
          }
        } else {
          auto it = m_clients.find(event.connection);
          if (it == m_clients.end()) break;
          const bool joined = it->second.phase == Client::Joined;
          const DPNID player = it->second.player;
          m_clients.erase(it);
          if (joined) PlayerLeft(player);
        }
        break;
      case TransportEvent::Received:
        if (event.connection == m_hostConnection && m_hostConnection != 0) {
          TakeHostFrame(event.bytes);
        } else {
          auto it = m_clients.find(event.connection);
          if (it != m_clients.end())
            TakeClientFrame(it->first, it->second, event.bytes);
          else
            Drop("a frame on a connection that is not in the session");
        }
        break;
    }
  }

  void TakeDatagram(const TransportEvent& event) {
    wire::Probe probe;
    wire::Answer answer;
    const std::uint8_t* bytes = event.bytes.data();
    const std::size_t size = event.bytes.size();
    if (wire::ReadProbe(bytes, size, &probe)) {
      if (m_role != Role::Hosting || probe.application != m_application) return;
      const Clock::time_point now = Clock::now();
      if (now - m_queryWindow >= std::chrono::seconds(1)) {
        m_queryWindow = now;
        m_queries = 0;
        m_queriesFrom.clear();
      }
      // One address that sends many leaves the most part to the others (the map holds
      // only addresses whose queries were taken).
      if (m_queries >= kQueriesPerSecond) return;
      int& fromSender = m_queriesFrom[event.from.ip];
      if (fromSender >= kQueriesPerSenderPerSecond) return;
      ++fromSender;
      ++m_queries;
      Notice query(DPN_MSGID_ENUM_HOSTS_QUERY);
      query.address = event.from;
      query.nonce = probe.nonce;
      Enqueue(std::move(query));
    } else if (wire::ReadAnswer(bytes, size, &answer)) {
      if (!m_searching || answer.application != m_searchApplication || answer.nonce != m_nonce)
        return;
      const bool known =
          std::find(m_found.begin(), m_found.end(), answer.instance) != m_found.end();
      if (!known) {
        if (m_found.size() >= kMaxFoundSessions) return;
        m_found.push_back(answer.instance);
      }
      Notice response(DPN_MSGID_ENUM_HOSTS_RESPONSE);
      response.address = event.from;
      response.answer = std::move(answer);
      Enqueue(std::move(response));
    } else {
      Drop("a malformed search datagram from " + Describe(event.from));
    }
  }

  // On the host: a frame from a client's connection.
  void TakeClientFrame(ConnectionId connection, Client& client, const wire::Bytes& bytes) {
    wire::Frame frame;
    if (!wire::ReadClientFrame(bytes.data(), bytes.size(), &frame)) {
      Drop("a malformed frame of " + std::to_string(bytes.size()) + " bytes from " +
           Describe(client.address));
      if (client.phase == Client::AwaitingHello) Refuse(connection, wire::RefuseReason::Refused);
      return;
    }
    switch (client.phase) {
      case Client::AwaitingHello:
        if (frame.kind != wire::Kind::Hello) {
          Drop("a frame before the hello from " + Describe(client.address));
          Refuse(connection, wire::RefuseReason::Refused);
        } else if (frame.version != wire::kVersion || frame.application != m_application ||
                   frame.data.size() != kPlayerDataSize) {
          Drop("a hello of another game, version or data size from " + Describe(client.address));
          Refuse(connection, wire::RefuseReason::Refused);
        } else if (PresentPlayers() >= m_maxPlayers) {
          Refuse(connection, wire::RefuseReason::Full);
        } else {
          client.phase = Client::AwaitingAnswer;
          client.data = std::move(frame.data);
          Notice indicate(DPN_MSGID_INDICATE_CONNECT);
          indicate.connection = connection;
          indicate.address = client.address;
          Enqueue(std::move(indicate));
        }
        break;
      case Client::AwaitingAnswer:
        Drop("a frame from a joiner not yet admitted, " + Describe(client.address));
        break;
      case Client::Joined:
        if (frame.kind == wire::Kind::OwnInfo) {
          Player* player = FindPlayer(client.player);
          if (!player || player->gone) break;
          player->data = frame.data;
          SendToClients(wire::WritePlayerInfo(client.player, frame.data), connection);
          Notice changed(DPN_MSGID_PEER_INFO);
          changed.player = client.player;
          Enqueue(std::move(changed));
        } else if (frame.kind == wire::Kind::MessageTo) {
          Route(client.player, connection, frame);
        } else {
          Drop("a second hello from player " + std::to_string(client.player));
        }
        break;
    }
  }

  // On the host: a client's game message, to the host, to one other player or to all.
  void Route(DPNID sender, ConnectionId from, const wire::Frame& frame) {
    const DPNID target = frame.peer;
    if (target == 0 || target == m_localId) {
      Notice received(DPN_MSGID_RECEIVE);
      received.player = sender;
      received.bytes.assign(frame.payload, frame.payload + frame.payloadSize);
      Enqueue(std::move(received));
      if (target == m_localId) return;
    }
    const wire::Bytes relayed = wire::WriteMessageFrom(sender, frame.payload, frame.payloadSize);
    if (target == 0) {
      SendToClients(relayed, from);
      return;
    }
    const Player* player = FindPlayer(target);
    if (!player || player->gone || player->connection == from) {
      Drop("a message from player " + std::to_string(sender) + " for unknown player " +
           std::to_string(target));
      return;
    }
    m_transport->Send(player->connection, relayed.data(), relayed.size());
  }

  void Refuse(ConnectionId connection, wire::RefuseReason reason) {
    const wire::Bytes frame = wire::WriteRefuse(reason);
    m_transport->Send(connection, frame.data(), frame.size());
    m_transport->Disconnect(connection);
    m_clients.erase(connection);
  }

  // On the host: a player left; the others hear of it.
  void PlayerLeft(DPNID id) {
    Player* player = FindPlayer(id);
    if (!player || player->gone) return;
    player->gone = true;
    SendToClients(wire::WritePlayerDestroyed(id), 0);
    Notice destroyed(DPN_MSGID_DESTROY_PLAYER);
    destroyed.player = id;
    Enqueue(std::move(destroyed));
  }

  // On the host, once the handler has answered a join.
  void Answered(ConnectionId connection, HRESULT answer) {
    if (m_role != Role::Hosting) return;
    auto it = m_clients.find(connection);
    if (it == m_clients.end() || it->second.phase != Client::AwaitingAnswer) return;
    if (answer != DPN_OK) {
      Refuse(connection, wire::RefuseReason::Refused);
      return;
    }
    if (PresentPlayers() >= m_maxPlayers) {
      Refuse(connection, wire::RefuseReason::Full);
      return;
    }
    Client& client = it->second;
    const DPNID id = NewPlayerId();
    std::vector<wire::PlayerEntry> present;
    for (const Player& player : m_players)
      if (!player.gone) present.push_back(wire::PlayerEntry{player.id, player.data});
    const wire::Bytes welcome = wire::WriteWelcome(id, m_hostId, m_maxPlayers, present);
    m_transport->Send(connection, welcome.data(), welcome.size());
    SendToClients(wire::WritePlayerCreated(id, client.data), connection);
    client.phase = Client::Joined;
    client.player = id;
    m_players.push_back(Player{id, client.data, connection, false});
    Notice created(DPN_MSGID_CREATE_PLAYER);
    created.player = id;
    Enqueue(std::move(created));
    m_transport->Flush();
  }

  // On a joiner or client: a frame from the host.
  void TakeHostFrame(const wire::Bytes& bytes) {
    wire::Frame frame;
    if (!wire::ReadHostFrame(bytes.data(), bytes.size(), &frame)) {
      Drop("a malformed frame of " + std::to_string(bytes.size()) + " bytes from the host");
      return;
    }
    if (m_role == Role::Joining) {
      if (!m_welcomeAwaited) return;
      if (frame.kind == wire::Kind::Welcome) {
        TakeWelcome(frame);
      } else if (frame.kind == wire::Kind::Refuse) {
        FinishJoin(frame.reason == wire::RefuseReason::Full ? DPNERR_SESSIONFULL
                                                            : DPNERR_HOSTREJECTEDCONNECTION);
      } else {
        Drop("a frame before the welcome from the host");
      }
      return;
    }
    if (m_role != Role::Joined) return;
    switch (frame.kind) {
      case wire::Kind::PlayerCreated: {
        if (FindPlayer(frame.id) || frame.id == m_localId || PresentPlayers() >= m_maxPlayers) {
          Drop("a player created twice or beyond the session's size: " + std::to_string(frame.id));
          break;
        }
        m_players.push_back(Player{frame.id, frame.data, 0, false});
        Notice created(DPN_MSGID_CREATE_PLAYER);
        created.player = frame.id;
        Enqueue(std::move(created));
        break;
      }
      case wire::Kind::PlayerDestroyed: {
        Player* player = FindPlayer(frame.id);
        if (!player || player->gone || frame.id == m_localId || frame.id == m_hostId) {
          Drop("a destroy for player " + std::to_string(frame.id) + ", who cannot leave so");
          break;
        }
        player->gone = true;
        Notice destroyed(DPN_MSGID_DESTROY_PLAYER);
        destroyed.player = frame.id;
        Enqueue(std::move(destroyed));
        break;
      }
      case wire::Kind::PlayerInfo: {
        Player* player = FindPlayer(frame.id);
        if (!player || player->gone || frame.id == m_localId) {
          Drop("information for player " + std::to_string(frame.id) + ", who is not another");
          break;
        }
        player->data = frame.data;
        Notice changed(DPN_MSGID_PEER_INFO);
        changed.player = frame.id;
        Enqueue(std::move(changed));
        break;
      }
      case wire::Kind::MessageFrom: {
        const Player* player = FindPlayer(frame.peer);
        if (!player || player->gone || frame.peer == m_localId) {
          Drop("a message stamped with player " + std::to_string(frame.peer) +
               ", who is not another player");
          break;
        }
        Notice received(DPN_MSGID_RECEIVE);
        received.player = frame.peer;
        received.bytes.assign(frame.payload, frame.payload + frame.payloadSize);
        Enqueue(std::move(received));
        break;
      }
      case wire::Kind::Terminate:
      case wire::Kind::Kick:
        EndSessionAsClient(frame.payload, frame.payloadSize);
        break;
      default:
        Drop("a welcome or refusal inside the session");
        break;
    }
  }

  void TakeWelcome(const wire::Frame& frame) {
    bool hostListed = false, selfListed = false;
    for (const wire::PlayerEntry& entry : frame.players) {
      hostListed = hostListed || entry.id == frame.hostId;
      selfListed = selfListed || entry.id == frame.id;
    }
    if (!hostListed || selfListed || frame.id == frame.hostId) {
      Drop("a welcome that does not list the host, or lists the joiner");
      FinishJoin(DPNERR_GENERIC);
      return;
    }
    if (frame.players.size() + 1 > m_joinLimit) {
      Drop("a welcome listing " + std::to_string(frame.players.size()) +
           " players, more than the joiner's maximum of " + std::to_string(m_joinLimit) +
           " takes beside it");
      FinishJoin(DPNERR_SESSIONFULL);
      return;
    }
    m_localId = frame.id;
    m_hostId = frame.hostId;
    m_maxPlayers = std::min<DWORD>(
        frame.maxPlayers == 0 ? wire::kMaxSessionPlayers : frame.maxPlayers, m_joinLimit);
    m_players.clear();
    m_players.push_back(Player{m_localId, m_localData, 0, false});
    for (const wire::PlayerEntry& entry : frame.players)
      m_players.push_back(Player{entry.id, entry.data, 0, false});
    m_role = Role::Joined;
    for (const Player& player : m_players) {
      Notice created(DPN_MSGID_CREATE_PLAYER);
      created.player = player.id;
      Enqueue(std::move(created));
    }
    Notice complete(DPN_MSGID_CONNECT_COMPLETE);
    complete.handle = m_connectHandle;
    complete.result = DPN_OK;
    complete.player = m_localId;
    Enqueue(std::move(complete));
  }

  void FinishJoin(HRESULT result) {
    Notice complete(DPN_MSGID_CONNECT_COMPLETE);
    complete.handle = m_connectHandle;
    complete.result = result;
    Enqueue(std::move(complete));
    if (m_hostConnection != 0) m_transport->Disconnect(m_hostConnection);
    m_hostConnection = 0;
    m_role = Role::Idle;
    m_players.clear();
  }

  // The notices of a session's end: every remote player leaves, then the local one,
  // then the session ends with the data.
  std::vector<Notice> EndOfSession(const std::uint8_t* data, std::size_t size) {
    std::vector<Notice> ending;
    for (Player& player : m_players) {
      if (player.gone || player.id == m_localId) continue;
      player.gone = true;
      Notice destroyed(DPN_MSGID_DESTROY_PLAYER);
      destroyed.player = player.id;
      ending.push_back(std::move(destroyed));
    }
    if (Player* local = FindPlayer(m_localId)) {
      local->gone = true;
      Notice destroyed(DPN_MSGID_DESTROY_PLAYER);
      destroyed.player = m_localId;
      ending.push_back(std::move(destroyed));
    }
    Notice terminated(DPN_MSGID_TERMINATE_SESSION);
    terminated.hasData = size > 0;
    if (size > 0) terminated.bytes.assign(data, data + size);
    ending.push_back(std::move(terminated));
    return ending;
  }

  void EndSessionAsClient(const std::uint8_t* data, std::size_t size) {
    for (Notice& notice : EndOfSession(data, size)) Enqueue(std::move(notice));
    if (m_hostConnection != 0) m_transport->Disconnect(m_hostConnection);
    m_hostConnection = 0;
    m_role = Role::Idle;
  }

  // Calls the handler with the notice's record, then acts on its answer.
  void Dispatch(Notice& notice) {
    HRESULT answer = DPN_OK;
    IDirectPlay8Address* address = nullptr;
    switch (notice.type) {
      case DPN_MSGID_CREATE_PLAYER: {
        DPNMSG_CREATE_PLAYER message{sizeof message, notice.player};
        answer = Call(notice.type, &message);
        break;
      }
      case DPN_MSGID_DESTROY_PLAYER: {
        DPNMSG_DESTROY_PLAYER message{sizeof message, notice.player};
        answer = Call(notice.type, &message);
        m_players.erase(
            std::remove_if(m_players.begin(), m_players.end(),
                           [&notice](const Player& p) { return p.gone && p.id == notice.player; }),
            m_players.end());
        break;
      }
      case DPN_MSGID_PEER_INFO: {
        DPNMSG_PEER_INFO message{sizeof message, notice.player};
        answer = Call(notice.type, &message);
        break;
      }
      case DPN_MSGID_RECEIVE: {
        DPNMSG_RECEIVE message{sizeof message, notice.player, notice.bytes.data(),
                               DWORD(notice.bytes.size())};
        answer = Call(notice.type, &message);
        break;
      }
      case DPN_MSGID_CONNECT_COMPLETE: {
        DPNMSG_CONNECT_COMPLETE message{sizeof message, notice.handle, notice.result,
                                        notice.player};
        answer = Call(notice.type, &message);
        break;
      }
      case DPN_MSGID_TERMINATE_SESSION: {
        DPNMSG_TERMINATE_SESSION message{sizeof message, DPNERR_CONNECTIONLOST,
                                         notice.hasData ? notice.bytes.data() : nullptr,
                                         DWORD(notice.bytes.size())};
        if (notice.hasData) message.hResultCode = DPN_OK;
        answer = Call(notice.type, &message);
        break;
      }
      case DPN_MSGID_ENUM_HOSTS_QUERY: {
        address = AddressObject::Make(notice.address);
        DPNMSG_ENUM_HOSTS_QUERY message{sizeof message, address};
        answer = Call(notice.type, &message);
        if (answer == DPN_OK) AnswerQuery(notice);
        break;
      }
      case DPN_MSGID_ENUM_HOSTS_RESPONSE: {
        // Reported only while the search that found it runs.
        if (!m_searching) break;
        address = AddressObject::Make(notice.address);
        std::u16string name = notice.answer.sessionName;
        DPN_APPLICATION_DESC description{};
        description.dwSize = kApplicationDescSize;
        description.guidInstance = notice.answer.instance;
        description.guidApplication = notice.answer.application;
        description.dwMaxPlayers = notice.answer.maxPlayers;
        description.dwCurrentPlayers = notice.answer.currentPlayers;
        description.pwszSessionName = &name[0];
        DPNMSG_ENUM_HOSTS_RESPONSE message{sizeof message, address, &description};
        answer = Call(notice.type, &message);
        break;
      }
      case DPN_MSGID_INDICATE_CONNECT: {
        address = AddressObject::Make(notice.address);
        DPNMSG_INDICATE_CONNECT message{sizeof message, address};
        answer = Call(notice.type, &message);
        Answered(notice.connection, answer);
        break;
      }
      default:
        break;
    }
    if (address) address->Release();
  }

  HRESULT Call(DWORD type, void* message) {
    if (!m_initialized || !m_handler) return DPN_OK;
    try {
      return m_handler(m_context, type, message);
    } catch (const std::exception& failure) {
      Log(std::string("dplay8: a message handler let an exception out: ") + failure.what());
    } catch (...) {
      Log("dplay8: a message handler let an exception out");
    }
    return DPNERR_GENERIC;
  }

  void AnswerQuery(const Notice& query) {
    if (m_role != Role::Hosting || !m_transport) return;
    wire::Answer answer;
    answer.application = m_application;
    answer.nonce = query.nonce;
    answer.instance = m_instance;
    answer.maxPlayers = m_maxPlayers;
    answer.currentPlayers = std::uint32_t(PresentPlayers());
    answer.sessionName = m_sessionName;
    const wire::Bytes bytes = wire::WriteAnswer(answer);
    m_transport->SendDatagram(query.address, bytes.data(), bytes.size());
  }

  std::atomic<ULONG> m_references{1};
  bool m_initialized = false;
  void* m_context = nullptr;
  PFNDPNMESSAGEHANDLER m_handler = nullptr;
  Settings m_settings;
  std::unique_ptr<Transport> m_transport;
  Role m_role = Role::Idle;
  DropLog m_dropLog;

  // The session.
  GUID m_application{};
  GUID m_instance{};
  std::u16string m_sessionName;
  DWORD m_maxPlayers = 0;
  // The most players a session joined by Connect may hold, the joiner included.
  DWORD m_joinLimit = wire::kMaxSessionPlayers;
  wire::Bytes m_localData;
  std::vector<Player> m_players;
  DPNID m_localId = 0;
  DPNID m_hostId = 0;
  DPNID m_nextPlayerId = 2;
  std::map<ConnectionId, Client> m_clients;
  int m_queries = 0;
  std::map<std::uint32_t, int> m_queriesFrom;
  Clock::time_point m_queryWindow;

  // Joining.
  ConnectionId m_hostConnection = 0;
  bool m_welcomeAwaited = false;
  Clock::time_point m_joinDeadline;
  DPNHANDLE m_connectHandle = 0;

  // Searching.
  bool m_searching = false;
  DPNHANDLE m_searchHandle = 0;
  GUID m_searchApplication{};
  std::uint64_t m_nonce = 0;
  std::vector<NetAddress> m_probeTargets;
  Clock::time_point m_nextProbe;
  std::vector<GUID> m_found;

  DPNHANDLE m_nextHandle = 1;
  std::deque<Notice> m_notices;
};

IDirectPlay8Peer* NewPeer() {
  std::shared_ptr<PeerObject> peer = std::make_shared<PeerObject>();
  RegisterPeer(peer);
  return peer.get();
}

std::vector<std::shared_ptr<PeerObject>> PeersOf(void* userContext) {
  std::vector<std::shared_ptr<PeerObject>> peers = AllPeers();
  peers.erase(std::remove_if(peers.begin(), peers.end(),
                             [userContext](const std::shared_ptr<PeerObject>& peer) {
                               return peer->Context() != userContext;
                             }),
              peers.end());
  return peers;
}

void WorkOn(PeerObject& peer) { peer.Work(); }

}  // namespace dplay8
}  // namespace plat
