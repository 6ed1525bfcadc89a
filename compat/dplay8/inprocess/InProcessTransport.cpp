// The in-process backend: endpoints of one process meet on a switchboard keyed by
// port, without sockets. Every endpoint has one queue of events, so what a sender
// sent arrives in order and before the disconnect that follows it. Any address
// reaches the switchboard: only the port counts, and a broadcast reaches the endpoint
// on the port it names. The sender of a datagram is 127.0.0.1 and its port.
#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include "compat/dplay8/Transport.h"

namespace plat {
namespace dplay8 {
namespace {

const std::uint32_t kLoopback = 0x7F000001;
// Endpoints without a chosen port take one from here upwards.
const std::uint16_t kFirstOpenPort = 50000;

struct Endpoint;

// One side's view of a connection. It owns a reference to the peer's Endpoint, so that queue stays
// valid until the link is erased, even if the peer has unregistered.
struct Link {
  std::shared_ptr<Endpoint> remote;
  // Each endpoint counts its own connections, so the two sides may know one connection by
  // different numbers.
  ConnectionId remoteConnection = 0;
  bool up = false;
};

struct Endpoint {
  std::uint16_t port = 0;
  bool listening = false;
  std::size_t maxConnections = 0;
  std::deque<TransportEvent> events;
  std::map<ConnectionId, Link> links;
  // Starts at 1 because Connect returns 0 when it makes no connection.
  ConnectionId nextConnection = 1;
};

class Switchboard {
 public:
  static Switchboard& Get() {
    static Switchboard board;
    return board;
  }
  // One lock covers the port map and the queues and links of both sides, so no lock order is
  // needed between two endpoints. It is not recursive: code that holds it must not call Send,
  // Shutdown or Unregister, which take it themselves.
  std::mutex m_lock;
  // Weak, so the map keeps no endpoint alive; an expired entry makes At return null, and the port
  // counts as free.
  std::map<std::uint16_t, std::weak_ptr<Endpoint>> m_endpoints;
  std::uint16_t m_nextOpenPort = kFirstOpenPort;

  // The caller holds m_lock. The strong pointer returned keeps the endpoint alive while it is
  // used.
  std::shared_ptr<Endpoint> At(std::uint16_t port) {
    auto it = m_endpoints.find(port);
    return it == m_endpoints.end() ? nullptr : it->second.lock();
  }
};

void Push(Endpoint& endpoint, TransportEvent::Kind kind, ConnectionId connection) {
  TransportEvent event;
  event.kind = kind;
  event.connection = connection;
  endpoint.events.push_back(std::move(event));
}

class InProcessTransport : public Transport {
 public:
  ~InProcessTransport() override {
    // Shutdown comes first because it needs m_self to tell the peers; Unregister then drops it.
    // Each takes the lock for itself.
    Shutdown();
    Unregister();
  }

  bool Listen(std::uint16_t firstPort, int portCount, std::size_t maxConnections) override {
    Switchboard& board = Switchboard::Get();
    std::lock_guard<std::mutex> guard(board.m_lock);
    if (m_self) return false;
    for (int i = 0; i < portCount; ++i) {
      const std::uint16_t port = std::uint16_t(firstPort + i);
      // The first free port wins: with firstPort 6000, portCount 3 and 6000 taken, the endpoint
      // gets 6001.
      if (board.At(port)) continue;
      Register(board, port);
      m_self->listening = true;
      m_self->maxConnections = maxConnections;
      return true;
    }
    return false;
  }

  bool Open() override {
    Switchboard& board = Switchboard::Get();
    std::lock_guard<std::mutex> guard(board.m_lock);
    if (m_self) return false;
    for (int tries = 0; tries < 65536; ++tries) {
      const std::uint16_t port = board.m_nextOpenPort++;
      // The 16-bit counter wraps from 65535 to 0 and is sent back to 50000, so the search goes
      // round the 15536 ports from there up.
      if (board.m_nextOpenPort == 0) board.m_nextOpenPort = kFirstOpenPort;
      if (port != 0 && !board.At(port)) {
        Register(board, port);
        return true;
      }
    }
    return false;
  }

  bool IsListening() const override { return m_self && m_self->listening; }
  std::uint16_t GetPort() const override { return m_self ? m_self->port : 0; }

  ConnectionId Connect(const NetAddress& to) override {
    Switchboard& board = Switchboard::Get();
    std::lock_guard<std::mutex> guard(board.m_lock);
    if (!m_self || m_shutdown) return 0;
    const ConnectionId mine = m_self->nextConnection++;
    std::shared_ptr<Endpoint> remote = board.At(to.port);
    std::size_t open = 0;
    // Only links that are up take a place; one already cut but not yet polled away does not count
    // against maxConnections.
    if (remote)
      for (const auto& link : remote->links) open += link.second.up ? 1 : 0;
    if (!remote || !remote->listening || open >= remote->maxConnections) {
      // A refusal is reported through Poll, not by the return value. The link is stored, though
      // down, because Poll drops a Disconnected event whose connection it cannot find.
      m_self->links[mine] = Link{nullptr, 0, false};
      Push(*m_self, TransportEvent::Disconnected, mine);
      return mine;
    }
    const ConnectionId theirs = remote->nextConnection++;
    // Both links and both Connected events are made under one lock, so neither side can send
    // before the other's Connected event is queued.
    m_self->links[mine] = Link{remote, theirs, true};
    remote->links[theirs] = Link{m_self, mine, true};
    TransportEvent accepted;
    accepted.kind = TransportEvent::Connected;
    accepted.connection = theirs;
    accepted.from = NetAddress{kLoopback, m_self->port};
    remote->events.push_back(std::move(accepted));
    TransportEvent connected;
    connected.kind = TransportEvent::Connected;
    connected.connection = mine;
    connected.from = NetAddress{kLoopback, remote->port};
    m_self->events.push_back(std::move(connected));
    return mine;
  }

  bool Send(ConnectionId connection, const std::uint8_t* data, std::size_t size) override {
    std::lock_guard<std::mutex> guard(Switchboard::Get().m_lock);
    if (!m_self) return false;
    auto it = m_self->links.find(connection);
    if (it == m_self->links.end() || !it->second.up) return false;
    TransportEvent event;
    event.kind = TransportEvent::Received;
    // The event carries the receiver's number for the connection, not the sender's.
    event.connection = it->second.remoteConnection;
    event.bytes.assign(data, data + size);
    it->second.remote->events.push_back(std::move(event));
    return true;
  }

  // Everything sent is in the other side's queue at once: nothing waits here.
  bool Relay(ConnectionId connection, ConnectionId, const std::uint8_t* data,
             std::size_t size) override {
    return Send(connection, data, size);
  }
  bool Announce(ConnectionId connection, ConnectionId, const std::uint8_t* data,
                std::size_t size) override {
    return Send(connection, data, size);
  }
  std::size_t Waiting(ConnectionId, ConnectionId) override { return 0; }
  std::size_t Backlog(ConnectionId) override { return 0; }
  std::chrono::milliseconds Lag(ConnectionId) override { return std::chrono::milliseconds(0); }
  void Hold(ConnectionId, bool) override {}

  // A connection is up as soon as it is made.
  bool SendWhenUp(ConnectionId connection, const std::uint8_t* data, std::size_t size) override {
    return Send(connection, data, size);
  }

  void Disconnect(ConnectionId connection) override {
    std::lock_guard<std::mutex> guard(Switchboard::Get().m_lock);
    if (m_self) Cut(connection, kNoReason);
  }

  void LetGo(ConnectionId connection, EndReason reason) override {
    std::lock_guard<std::mutex> guard(Switchboard::Get().m_lock);
    if (m_self) Cut(connection, reason);
  }

  bool SendDatagram(const NetAddress& to, const std::uint8_t* data, std::size_t size) override {
    Switchboard& board = Switchboard::Get();
    std::lock_guard<std::mutex> guard(board.m_lock);
    if (!m_self) return false;
    std::shared_ptr<Endpoint> remote = board.At(to.port);
    if (!remote) return true;  // nobody listens: the datagram is lost, as on a network
    TransportEvent event;
    event.kind = TransportEvent::Datagram;
    event.from = NetAddress{kLoopback, m_self->port};
    event.bytes.assign(data, data + size);
    remote->events.push_back(std::move(event));
    return true;
  }

  void Flush() override {}

  void Poll(std::vector<TransportEvent>* events, std::size_t limit) override {
    std::lock_guard<std::mutex> guard(Switchboard::Get().m_lock);
    if (!m_self) return;
    // The limit applies to the whole vector, including what the caller left in it: with 4 events
    // there and a limit of 10, at most 6 are added.
    while (!m_self->events.empty() && events->size() < limit) {
      TransportEvent& next = m_self->events.front();
      // Events of connections this side has dropped are of no interest.
      const bool known =
          next.kind == TransportEvent::Datagram || m_self->links.count(next.connection) != 0;
      // The link goes only after `known` is worked out, otherwise the Disconnected event itself
      // would be thrown away.
      if (next.kind == TransportEvent::Disconnected) m_self->links.erase(next.connection);
      if (known) events->push_back(std::move(next));
      m_self->events.pop_front();
    }
  }

  void Shutdown() override {
    std::lock_guard<std::mutex> guard(Switchboard::Get().m_lock);
    if (!m_self || m_shutdown) return;
    m_shutdown = true;
    // The port stays registered until Unregister, so this flag is what makes Connect refuse
    // newcomers in between.
    m_self->listening = false;
    std::vector<ConnectionId> connections;
    // The numbers are copied first because Cut erases from the map, which would invalidate the
    // iterator of a loop over it.
    for (const auto& link : m_self->links) connections.push_back(link.first);
    for (ConnectionId connection : connections) Cut(connection, kNoReason);
    m_self->events.clear();
  }

  bool Linger() override {
    // Gives the port back and drops m_self; from then on Send, SendDatagram and Connect fail and
    // Poll adds nothing.
    Unregister();
    return true;
  }

  // Nothing is logged about a connection, and nothing waits once it is ended.
  void Name(ConnectionId, const std::string&) override {}
  std::vector<Undelivered> Unfinished() override { return {}; }

 private:
  // The caller holds the lock and has found the port free.
  void Register(Switchboard& board, std::uint16_t port) {
    m_self = std::make_shared<Endpoint>();
    m_self->port = port;
    board.m_endpoints[port] = m_self;
  }

  void Unregister() {
    Switchboard& board = Switchboard::Get();
    std::lock_guard<std::mutex> guard(board.m_lock);
    if (!m_self) return;
    auto it = board.m_endpoints.find(m_self->port);
    // Erases the entry only if it still leads to this endpoint, never one that another endpoint
    // has put under the same port.
    if (it != board.m_endpoints.end() && it->second.lock() == m_self) board.m_endpoints.erase(it);
    m_self.reset();
  }

  // Ends the connection: the other side hears of it, and why, after what was sent before.
  void Cut(ConnectionId connection, EndReason reason) {
    auto it = m_self->links.find(connection);
    if (it == m_self->links.end()) return;
    // A copy, because erasing destroys the entry while its pointer to the peer is still needed
    // below.
    Link link = it->second;
    m_self->links.erase(it);
    if (!link.up) return;
    auto theirs = link.remote->links.find(link.remoteConnection);
    // The peer's link is marked down, not erased: its Send fails at once, yet Poll still hands
    // over the data queued earlier and erases the link on reaching Disconnected.
    if (theirs != link.remote->links.end()) theirs->second.up = false;
    Push(*link.remote, TransportEvent::Disconnected, link.remoteConnection);
    // The lock is still held, so the last event is the one just pushed.
    link.remote->events.back().reason = reason;
  }

  // Null until Listen or Open succeeds, and again after Unregister; the methods test it before
  // touching the endpoint.
  std::shared_ptr<Endpoint> m_self;
  bool m_shutdown = false;
};

}  // namespace

std::unique_ptr<Transport> MakeInProcessTransport() {
  return std::unique_ptr<Transport>(new InProcessTransport());
}

}  // namespace dplay8
}  // namespace plat
