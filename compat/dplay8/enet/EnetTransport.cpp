// The ENet backend: one ENet host per endpoint, one reliable channel. Search datagrams
// share the endpoint's socket: ENet's intercept hands the ones that start like a
// search to the layer and leaves everything else to ENet's own protocol.
//
// ENet drops a peer's undelivered packets when a disconnect arrives, so nothing is
// left inside ENet between two polls (Poll drains every dispatched event into the
// endpoint's own queue), and a disconnect waits until what was sent has been
// acknowledged (enet_peer_disconnect_later).
//
// Reading: one run of ENet stops at the first datagram it cannot use (an empty one
// ends its reading as an empty socket does, an oversized one as an error does), so
// the endpoint takes such datagrams at the head of the socket itself and runs ENet
// again, until the socket is empty or the poll's time budget is spent. Junk (empty,
// oversized, or for no peer of the endpoint) is counted and reported in the log at
// most once in a while.
//
// Silence: ENet looks at a connection's time-out only when a resend falls due, which
// with its growing resend intervals can be seconds after the time-out. The endpoint
// keeps, for each connection, when a datagram of it was last read, and ends the
// connection once that is the time-out ago. It judges only after a poll that emptied
// the socket, so that a pause of its own process (with the peers' datagrams still
// waiting to be read) never passes for their silence. ENet's keep-alive goes a few
// times within the time-out, so a peer with nothing to say is heard.
//
// Requests: ENet holds a slot for each request for a connection until its sender
// acknowledges the answer, and for each connection let go until the other side
// acknowledges the end: seconds for a sender that never does. When the slots run out,
// the one of these heard longest ago gives its slot up to the new request.
//
// Waiting messages: a poll moves everything ENet has into the endpoint's queue, and
// the session layer takes a few hundred events a poll, so a connection that sends
// faster than that (many small messages, or unreliable packets, which ENet delivers
// without flow control) would grow the queue without bound. Each connection may have
// at most kMaxWaitingMessages messages or kMaxWaitingBytes bytes waiting; one that
// goes past either is ended, and what it had waiting is dropped.
#include <enet/enet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

#include "compat/dplay8/Objects.h"
#include "compat/dplay8/Transport.h"
#include "compat/dplay8/Wire.h"

namespace plat {
namespace dplay8 {
namespace {

std::mutex g_enetLock;
int g_enetUsers = 0;
// The transport behind each ENet host, for the intercept callback.
std::map<ENetHost*, class EnetTransport*> g_hosts;

// Packets just above the largest frame; a peer may not hold much undelivered data.
const std::size_t kMaximumPacketSize = 40000;
const std::size_t kMaximumWaitingData = 1 << 20;
// Search datagrams waiting in the endpoint's queue; more are dropped.
const std::size_t kMaxPendingDatagrams = 256;
// Messages, and their bytes, one connection may have waiting in the endpoint's queue.
// A burst of ten thousand small messages (ENet lets a sender have 64 KB in flight, a
// few thousand small messages a round trip) fits, and so do 32 messages of the
// largest size; ENet holds a peer's undelivered data to the same megabyte.
const std::size_t kMaxWaitingMessages = 16384;
const std::size_t kMaxWaitingBytes = kMaximumWaitingData;
// A shut-down endpoint waits this long at most for its disconnects.
const std::chrono::milliseconds kLingerLimit(2000);
// Reading spends at most this long in one poll; what is left waits for the next.
const std::chrono::milliseconds kReadBudget(4);
// Junk is reported at most once in this time, once this much has come: a stray
// datagram or two (a late one of a connection that just ended) is ordinary.
const std::chrono::seconds kJunkReportInterval(10);
const long kJunkWorthReporting = 16;

bool AcquireEnet() {
  std::lock_guard<std::mutex> lock(g_enetLock);
  if (g_enetUsers == 0 && enet_initialize() != 0) return false;
  ++g_enetUsers;
  return true;
}

void ReleaseEnet() {
  std::lock_guard<std::mutex> lock(g_enetLock);
  if (--g_enetUsers == 0) enet_deinitialize();
}

ENetAddress ToEnet(const NetAddress& address) {
  ENetAddress out;
  out.host = ENET_HOST_TO_NET_32(address.ip);
  out.port = address.port;
  return out;
}

NetAddress FromEnet(const ENetAddress& address) {
  NetAddress out;
  out.ip = ENET_NET_TO_HOST_32(address.host);
  out.port = address.port;
  return out;
}

class EnetTransport : public Transport {
 public:
  explicit EnetTransport(const Settings& settings) : m_settings(settings) {}

  ~EnetTransport() override { Destroy(); }

  bool Listen(std::uint16_t firstPort, int portCount, std::size_t maxConnections) override {
    if (m_host) return false;
    for (int i = 0; i < portCount; ++i) {
      ENetAddress address;
      address.host = ENET_HOST_ANY;
      address.port = std::uint16_t(firstPort + i);
      if (Create(&address, maxConnections)) {
        m_listening = true;
        return true;
      }
    }
    return false;
  }

  bool Open() override { return !m_host && Create(nullptr, 2); }

  bool IsListening() const override { return m_listening; }
  std::uint16_t GetPort() const override { return m_host ? m_host->address.port : 0; }

  ConnectionId Connect(const NetAddress& to) override {
    if (!m_host || m_shutdown) return 0;
    const ENetAddress address = ToEnet(to);
    ENetPeer* peer = enet_host_connect(m_host, &address, 1, 0);
    if (!peer) return 0;
    return Adopt(peer);
  }

  bool Send(ConnectionId connection, const std::uint8_t* data, std::size_t size) override {
    ENetPeer* peer = Find(connection);
    if (!peer || peer->state != ENET_PEER_STATE_CONNECTED) return false;
    ENetPacket* packet = enet_packet_create(data, size, ENET_PACKET_FLAG_RELIABLE);
    if (!packet) return false;
    if (enet_peer_send(peer, 0, packet) != 0) {
      enet_packet_destroy(packet);
      return false;
    }
    return true;
  }

  void Disconnect(ConnectionId connection) override {
    ENetPeer* peer = Find(connection);
    if (!peer) return;
    Forget(peer);
    if (peer->state == ENET_PEER_STATE_CONNECTED)
      enet_peer_disconnect_later(peer, 0);
    else
      enet_peer_disconnect(peer, 0);
  }

  bool SendDatagram(const NetAddress& to, const std::uint8_t* data, std::size_t size) override {
    if (!m_host) return false;
    const ENetAddress address = ToEnet(to);
    ENetBuffer buffer;
    buffer.data = const_cast<std::uint8_t*>(data);
    buffer.dataLength = size;
    return enet_socket_send(m_host->socket, &address, &buffer, 1) >= 0;
  }

  void Flush() override {
    if (m_host) enet_host_flush(m_host);
  }

  void Poll(std::vector<TransportEvent>* events, std::size_t limit) override {
    Service();
    while (!m_events.empty() && events->size() < limit) {
      const TransportEvent& front = m_events.front();
      if (front.kind == TransportEvent::Datagram) --m_datagrams;
      if (front.kind == TransportEvent::Received) Unqueue(front);
      events->push_back(std::move(m_events.front()));
      m_events.pop_front();
    }
  }

  void Shutdown() override {
    if (!m_host || m_shutdown) return;
    m_shutdown = true;
    m_lingerUntil = std::chrono::steady_clock::now() + kLingerLimit;
    for (std::size_t i = 0; i < m_host->peerCount; ++i) {
      ENetPeer* peer = &m_host->peers[i];
      if (peer->state == ENET_PEER_STATE_CONNECTED)
        enet_peer_disconnect_later(peer, 0);
      else if (peer->state != ENET_PEER_STATE_DISCONNECTED)
        enet_peer_reset(peer);
    }
    m_connections.clear();
    enet_host_flush(m_host);
  }

  bool Linger() override {
    if (!m_host) return true;
    Service();
    m_events.clear();
    m_datagrams = 0;
    m_waiting.clear();
    if (m_host->connectedPeers == 0 || std::chrono::steady_clock::now() >= m_lingerUntil) {
      Destroy();
      return true;
    }
    return false;
  }

  // The intercept: search datagrams are the layer's, the rest ENet's. Every datagram
  // of a peer counts as hearing from it; one that names no peer of this endpoint (nor
  // asks for a connection) is junk.
  int Intercept() {
    ++m_readsInRun;
    m_lastRead = m_host->receivedAddress;
    if (!wire::LooksLikeSearch(m_host->receivedData, m_host->receivedDataLength)) {
      if (ENetPeer* peer = SenderOf()) {
        m_lastHeard[std::size_t(peer - m_host->peers)] = Clock::now();
      } else if (AsksForConnection()) {
        MakeRoomForRequest();
      } else {
        const NetAddress from = FromEnet(m_host->receivedAddress);
        NoteJunk(&from);
      }
      return 0;
    }
    if (m_datagrams < kMaxPendingDatagrams && !m_shutdown) {
      TransportEvent event;
      event.kind = TransportEvent::Datagram;
      event.from = FromEnet(m_host->receivedAddress);
      event.bytes.assign(m_host->receivedData, m_host->receivedData + m_host->receivedDataLength);
      m_events.push_back(std::move(event));
      ++m_datagrams;
    }
    return 1;
  }

 private:
  bool Create(const ENetAddress* address, std::size_t peerCount) {
    if (!AcquireEnet()) return false;
    m_host = enet_host_create(address, peerCount, 1, 0, 0);
    if (!m_host) {
      ReleaseEnet();
      return false;
    }
    m_host->maximumPacketSize = kMaximumPacketSize;
    m_host->maximumWaitingData = kMaximumWaitingData;
    m_host->intercept = &EnetTransport::InterceptCallback;
    enet_socket_set_option(m_host->socket, ENET_SOCKOPT_BROADCAST, 1);
    m_lastHeard.assign(m_host->peerCount, Clock::time_point());
    std::lock_guard<std::mutex> lock(g_enetLock);
    g_hosts[m_host] = this;
    return true;
  }

  void Destroy() {
    if (!m_host) return;
    {
      std::lock_guard<std::mutex> lock(g_enetLock);
      g_hosts.erase(m_host);
    }
    enet_host_destroy(m_host);
    m_host = nullptr;
    m_connections.clear();
    m_waiting.clear();
    ReleaseEnet();
  }

  static int InterceptCallback(ENetHost* host, ENetEvent*) {
    EnetTransport* transport = nullptr;
    {
      std::lock_guard<std::mutex> lock(g_enetLock);
      auto it = g_hosts.find(host);
      if (it != g_hosts.end()) transport = it->second;
    }
    return transport ? transport->Intercept() : 0;
  }

  ConnectionId Adopt(ENetPeer* peer) {
    const ConnectionId id = m_nextConnection++;
    if (m_nextConnection == 0) m_nextConnection = 1;
    peer->data = reinterpret_cast<void*>(std::uintptr_t(id));
    m_connections[id] = peer;
    m_lastHeard[std::size_t(peer - m_host->peers)] = Clock::now();
    enet_peer_timeout(peer, 0, m_settings.peerTimeoutMs, m_settings.peerTimeoutMs);
    // A peer with nothing to say is heard through ENet's keep-alive, which goes after
    // this much silence: a few times within the time-out.
    enet_peer_ping_interval(
        peer, std::max<enet_uint32>(
                  1, std::min<enet_uint32>(ENET_PEER_PING_INTERVAL, m_settings.peerTimeoutMs / 4)));
    return id;
  }

  void Forget(ENetPeer* peer) {
    m_connections.erase(IdOf(peer));
    m_waiting.erase(IdOf(peer));
    peer->data = nullptr;
  }

  static ConnectionId IdOf(ENetPeer* peer) {
    return ConnectionId(reinterpret_cast<std::uintptr_t>(peer->data));
  }

  ENetPeer* Find(ConnectionId connection) {
    auto it = m_connections.find(connection);
    return it == m_connections.end() ? nullptr : it->second;
  }

  // Runs ENet until the socket is empty or the budget is spent (at least once, for
  // its sends and resends), moving every event it has into the queue; then ends the
  // connections that have been silent too long.
  void Service() {
    if (!m_host) return;
    const Clock::time_point until = Clock::now() + kReadBudget;
    bool emptied = false;
    for (;;) {
      const bool unsure = RunEnet();
      long next = NextDatagramSize();
      // The run stopped reading with datagrams left: at an empty one.
      if (unsure && next >= 0) {
        const NetAddress from = FromEnet(m_lastRead);
        NoteJunk(&from);
      }
      // Empty and oversized datagrams at the head of the socket are taken here: ENet
      // would stop at each of them again.
      while (next == 0 || next > long(ENET_PROTOCOL_MAXIMUM_MTU)) {
        NetAddress from;
        if (!DiscardNext(&from)) break;
        NoteJunk(&from);
        if (Clock::now() >= until) break;
        next = NextDatagramSize();
      }
      if (next < 0) {
        emptied = true;
        break;
      }
      if (Clock::now() >= until) break;
    }
    if (emptied) EndSilentConnections();
    ReportJunk();
  }

  // One run of ENet, and the events it has. A run stops reading at an empty datagram,
  // which ENet takes for an empty socket (though it notes the sender), and at an
  // oversized one, which it takes for a failure: both are junk. True when the run may
  // have stopped at an empty datagram from the sender of the datagram before it (or at
  // an empty socket): the socket tells which.
  bool RunEnet() {
    const ENetAddress none{};  // 0.0.0.0:0, nobody's
    m_host->receivedAddress = none;
    m_readsInRun = 0;
    ENetEvent event;
    int result = enet_host_service(m_host, &event, 0);
    const ENetAddress last = m_host->receivedAddress;
    const bool lastSeen = m_readsInRun > 0 && Same(last, m_lastRead);
    if (result < 0) {
      NoteJunk(nullptr);
    } else if (!Same(last, none) && !lastSeen) {
      // The last datagram read was not one the intercept saw: an empty one.
      const NetAddress from = FromEnet(last);
      NoteJunk(&from);
    }
    // ENet reads at most 256 datagrams a run.
    const bool unsure = result == 0 && lastSeen && m_readsInRun < 256;
    while (result > 0) {
      Take(event);
      result = enet_host_check_events(m_host, &event);
    }
    return unsure;
  }

  static bool Same(const ENetAddress& a, const ENetAddress& b) {
    return a.host == b.host && a.port == b.port;
  }

  // The size of the datagram at the head of the socket; -1 when there is none.
  long NextDatagramSize() {
    std::uint8_t byte;
    const ssize_t size = ::recv(m_host->socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT | MSG_TRUNC);
    return size < 0 ? -1 : long(size);
  }

  bool DiscardNext(NetAddress* from) {
    std::uint8_t byte;
    sockaddr_in sender{};
    socklen_t length = sizeof sender;
    if (::recvfrom(m_host->socket, &byte, 1, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&sender),
                   &length) < 0)
      return false;
    from->ip = ntohl(sender.sin_addr.s_addr);
    from->port = ntohs(sender.sin_port);
    return true;
  }

  // The slot the header of the datagram being read names (ENet's peer id; its largest
  // value, a request for a new connection), or -1 for a datagram too short to name one.
  int NamedSlot() const {
    std::uint16_t field = 0;
    if (m_host->receivedDataLength < sizeof field) return -1;
    std::memcpy(&field, m_host->receivedData, sizeof field);
    return ENET_NET_TO_HOST_16(field) & ENET_PROTOCOL_MAXIMUM_PEER_ID;
  }

  // The peer the datagram being read comes from: its header names the peer's slot,
  // and it comes from the peer's address. Null for none. (The peer of a slot may
  // still be connecting, or disconnecting after Disconnect.)
  ENetPeer* SenderOf() const {
    const int slot = NamedSlot();
    if (slot < 0 || std::size_t(slot) >= m_host->peerCount) return nullptr;
    ENetPeer* peer = &m_host->peers[slot];
    if (peer->state == ENET_PEER_STATE_DISCONNECTED ||
        peer->address.host != m_host->receivedAddress.host ||
        peer->address.port != m_host->receivedAddress.port)
      return nullptr;
    return peer;
  }

  bool AsksForConnection() const { return NamedSlot() == ENET_PROTOCOL_MAXIMUM_PEER_ID; }

  // ENet answers a request for a connection in the first free slot and keeps the slot
  // until the requester acknowledges the answer, which a sender whose address is forged
  // never does (ENet waits seconds); a connection the endpoint has let go keeps its slot
  // until the other side acknowledges the end, which a stranger may never do. So when
  // no slot is free, the one of these heard longest ago gives its slot up to the new
  // request; a guest's request waits only for one round trip. The time of a request is
  // kept in the slot it is about to take.
  void MakeRoomForRequest() {
    ENetPeer* free = nullptr;
    ENetPeer* oldest = nullptr;
    for (std::size_t i = 0; i < m_host->peerCount && !free; ++i) {
      ENetPeer* peer = &m_host->peers[i];
      if (peer->state == ENET_PEER_STATE_DISCONNECTED)
        free = peer;
      else if (IsUnserved(peer) &&
               (!oldest || m_lastHeard[i] < m_lastHeard[std::size_t(oldest - m_host->peers)]))
        oldest = peer;
    }
    if (!free && oldest) {
      const NetAddress from = FromEnet(oldest->address);
      NoteJunk(&from);
      enet_peer_reset(oldest);
      free = oldest;
    }
    if (free) m_lastHeard[std::size_t(free - m_host->peers)] = Clock::now();
  }

  // A request not yet acknowledged, or a connection let go that is not yet over.
  static bool IsUnserved(ENetPeer* peer) {
    if (IdOf(peer) != 0) return false;
    switch (peer->state) {
      case ENET_PEER_STATE_ACKNOWLEDGING_CONNECT:
      case ENET_PEER_STATE_DISCONNECT_LATER:
      case ENET_PEER_STATE_DISCONNECTING:
      case ENET_PEER_STATE_ACKNOWLEDGING_DISCONNECT:
      case ENET_PEER_STATE_ZOMBIE:
        return true;
      default:
        return false;
    }
  }

  void EndSilentConnections() {
    const Clock::time_point now = Clock::now();
    const std::chrono::milliseconds timeout(m_settings.peerTimeoutMs);
    std::vector<ENetPeer*> silent;
    for (const auto& connection : m_connections) {
      ENetPeer* peer = connection.second;
      if (now - m_lastHeard[std::size_t(peer - m_host->peers)] >= timeout) silent.push_back(peer);
    }
    for (ENetPeer* peer : silent) {
      TransportEvent out;
      out.kind = TransportEvent::Disconnected;
      out.connection = IdOf(peer);
      Forget(peer);
      // Tells the other side, in case it still listens, and frees the slot.
      enet_peer_disconnect_now(peer, 0);
      m_events.push_back(std::move(out));
    }
  }

  // From an unknown sender when null.
  void NoteJunk(const NetAddress* from) {
    if (m_junk == 0) m_junkSince = Clock::now();
    ++m_junk;
    if (from) m_junkFrom = *from;
  }

  // Reports junk once enough has come, then at most once an interval; a few stray
  // datagrams in an interval are forgotten.
  void ReportJunk() {
    if (m_junk == 0) return;
    const Clock::time_point now = Clock::now();
    const bool reportedLately =
        m_junkReported != Clock::time_point() && now - m_junkReported < kJunkReportInterval;
    if (m_junk >= kJunkWorthReporting && !reportedLately) {
      const std::string port = std::to_string(m_host->address.port);
      const std::string what =
          "(empty, oversized or for no connection" +
          (m_junkFrom.port != 0 ? "; the last from " + FormatIp(m_junkFrom.ip) + ":" +
                                      std::to_string(m_junkFrom.port)
                                : std::string()) +
          ")";
      if (m_junkReported == Clock::time_point()) {
        Log("dplay8: junk datagrams arrive at port " + port + " " + what +
            "; they are ignored, and counted in the log every " +
            std::to_string(kJunkReportInterval.count()) + " s at most");
      } else {
        const long seconds = long(std::chrono::duration<double>(now - m_junkSince).count() + 0.5);
        Log("dplay8: " + std::to_string(m_junk) + " junk datagrams at port " + port + " in " +
            std::to_string(std::max(1L, seconds)) + " s " + what + ", ignored");
      }
      m_junk = 0;
      m_junkReported = now;
    } else if (m_junk < kJunkWorthReporting && now - m_junkSince >= kJunkReportInterval) {
      m_junk = 0;
    }
  }

  // Counts a message of the connection into the queue; false when it would go past
  // what one connection may have waiting.
  bool Enqueue(ConnectionId id, std::size_t size) {
    Waiting& waiting = m_waiting[id];
    if (waiting.messages >= kMaxWaitingMessages || size > kMaxWaitingBytes - waiting.bytes)
      return false;
    ++waiting.messages;
    waiting.bytes += size;
    return true;
  }

  void Unqueue(const TransportEvent& event) {
    auto it = m_waiting.find(event.connection);
    if (it == m_waiting.end()) return;
    --it->second.messages;
    it->second.bytes -= event.bytes.size();
    if (it->second.messages == 0) m_waiting.erase(it);
  }

  // Ends a connection that sent more than may wait, and drops what it has waiting.
  // (Resetting the peer takes its events still inside ENet with it.)
  void EndFlooding(ENetPeer* peer) {
    const ConnectionId id = IdOf(peer);
    const Waiting waiting = m_waiting[id];
    Log("dplay8: connection " + std::to_string(id) + " from " +
        FormatIp(FromEnet(peer->address).ip) + ":" + std::to_string(peer->address.port) +
        " sent faster than it was read (" + std::to_string(waiting.messages) + " messages, " +
        std::to_string(waiting.bytes) + " bytes waiting); it is ended");
    m_events.erase(std::remove_if(m_events.begin(), m_events.end(),
                                  [id](const TransportEvent& event) {
                                    return event.kind == TransportEvent::Received &&
                                           event.connection == id;
                                  }),
                   m_events.end());
    Forget(peer);
    enet_peer_disconnect_now(peer, 0);
    TransportEvent out;
    out.kind = TransportEvent::Disconnected;
    out.connection = id;
    m_events.push_back(std::move(out));
  }

  void Take(ENetEvent& event) {
    TransportEvent out;
    switch (event.type) {
      case ENET_EVENT_TYPE_CONNECT: {
        ConnectionId id = IdOf(event.peer);
        if (m_shutdown) {
          enet_peer_reset(event.peer);
          return;
        }
        // A connection someone else started.
        if (id == 0) id = Adopt(event.peer);
        out.kind = TransportEvent::Connected;
        out.connection = id;
        out.from = FromEnet(event.peer->address);
        break;
      }
      case ENET_EVENT_TYPE_DISCONNECT: {
        const ConnectionId id = IdOf(event.peer);
        if (id == 0) return;
        Forget(event.peer);
        out.kind = TransportEvent::Disconnected;
        out.connection = id;
        break;
      }
      case ENET_EVENT_TYPE_RECEIVE: {
        const ConnectionId id = IdOf(event.peer);
        const std::size_t size = event.packet->dataLength;
        if (id != 0 && Enqueue(id, size)) {
          out.kind = TransportEvent::Received;
          out.connection = id;
          out.bytes.assign(event.packet->data, event.packet->data + size);
        }
        enet_packet_destroy(event.packet);
        if (out.connection == 0) {
          if (id != 0) EndFlooding(event.peer);
          return;
        }
        break;
      }
      default:
        return;
    }
    m_events.push_back(std::move(out));
  }

  Settings m_settings;
  ENetHost* m_host = nullptr;
  bool m_listening = false;
  bool m_shutdown = false;
  std::chrono::steady_clock::time_point m_lingerUntil;
  std::map<ConnectionId, ENetPeer*> m_connections;
  ConnectionId m_nextConnection = 1;
  std::deque<TransportEvent> m_events;
  std::size_t m_datagrams = 0;  // search datagrams in m_events
  // The messages of each connection in m_events, and their bytes.
  struct Waiting {
    std::size_t messages = 0;
    std::size_t bytes = 0;
  };
  std::map<ConnectionId, Waiting> m_waiting;
  // When a datagram of the connection in each of ENet's slots was last read.
  std::vector<Clock::time_point> m_lastHeard;
  // The datagrams the intercept saw in this run of ENet, and the last one's sender.
  int m_readsInRun = 0;
  ENetAddress m_lastRead{};
  // Junk read since m_junkSince, and the last known sender; the last report.
  long m_junk = 0;
  Clock::time_point m_junkSince;
  NetAddress m_junkFrom;
  Clock::time_point m_junkReported;
};

}  // namespace

std::unique_ptr<Transport> MakeEnetTransport(const Settings& settings) {
  return std::unique_ptr<Transport>(new EnetTransport(settings));
}

}  // namespace dplay8
}  // namespace plat
