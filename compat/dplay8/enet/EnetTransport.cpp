// The ENet backend: one ENet host per endpoint, one reliable channel. Search datagrams
// share the endpoint's socket: ENet's intercept hands the ones that start like a
// search to the layer and leaves everything else to ENet's own protocol.
//
// ENet drops a peer's undelivered packets when a disconnect arrives, so nothing is
// left inside ENet between two polls (Poll drains every dispatched event into the
// endpoint's own queue), and a disconnect waits until what was sent has been
// acknowledged (enet_peer_disconnect_later).
#include <enet/enet.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>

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
// Search datagrams kept between two polls; more are dropped.
const std::size_t kMaxPendingDatagrams = 256;
// A shut-down endpoint waits this long at most for its disconnects.
const std::chrono::milliseconds kLingerLimit(2000);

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
    if (m_host->connectedPeers == 0 || std::chrono::steady_clock::now() >= m_lingerUntil) {
      Destroy();
      return true;
    }
    return false;
  }

  // The intercept: search datagrams are the layer's, the rest ENet's.
  int Intercept() {
    if (!wire::LooksLikeSearch(m_host->receivedData, m_host->receivedDataLength)) return 0;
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
    enet_peer_timeout(peer, 0, m_settings.peerTimeoutMs, m_settings.peerTimeoutMs);
    return id;
  }

  void Forget(ENetPeer* peer) {
    m_connections.erase(IdOf(peer));
    peer->data = nullptr;
  }

  static ConnectionId IdOf(ENetPeer* peer) {
    return ConnectionId(reinterpret_cast<std::uintptr_t>(peer->data));
  }

  ENetPeer* Find(ConnectionId connection) {
    auto it = m_connections.find(connection);
    return it == m_connections.end() ? nullptr : it->second;
  }

  // Runs ENet once and moves every event it has into the queue.
  void Service() {
    if (!m_host) return;
    m_datagrams = 0;
    ENetEvent event;
    int result = enet_host_service(m_host, &event, 0);
    while (result > 0) {
      Take(event);
      result = enet_host_check_events(m_host, &event);
    }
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
        if (id != 0) {
          out.kind = TransportEvent::Received;
          out.connection = id;
          out.bytes.assign(event.packet->data, event.packet->data + event.packet->dataLength);
        }
        enet_packet_destroy(event.packet);
        if (id == 0) return;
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
  std::size_t m_datagrams = 0;
};

}  // namespace

std::unique_ptr<Transport> MakeEnetTransport(const Settings& settings) {
  return std::unique_ptr<Transport>(new EnetTransport(settings));
}

}  // namespace dplay8
}  // namespace plat
