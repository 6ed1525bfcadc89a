// The ENet backend: one ENet host per endpoint, one reliable channel. Search datagrams
// share the endpoint's socket: ENet's intercept hands the ones that start like a
// search to the layer and leaves everything else to ENet's own protocol.
//
// Serving: each endpoint has a thread of its own that reads its socket as datagrams
// come (and runs ENet's acknowledgements, resends and keep-alives), whatever the pace
// of the caller, and keeps what it takes in the endpoint's queue until the caller's
// Poll hands it over. A game that draws few frames a second (a slow or loaded machine)
// thus reads a flood of junk as it comes, and no datagram of its players is lost to a
// full socket. One lock guards the ENet host and the endpoint's state; the caller's
// calls take it, and the thread gives way to a caller that waits for it. Log lines
// made on the thread wait in the endpoint until a call of the caller writes them.
//
// ENet drops a peer's undelivered packets when a disconnect arrives, so nothing is
// left inside ENet between two runs (each run drains every dispatched event into the
// endpoint's queue), and a disconnect waits until what was sent has been acknowledged
// (enet_peer_disconnect_later).
//
// Reading: one run of ENet stops at the first datagram it cannot use (an empty one
// ends its reading as an empty socket does, an oversized one as an error does), so
// the endpoint takes such datagrams at the head of the socket itself and runs ENet
// again, until the socket is empty. Junk (empty, oversized, malformed, or for no peer
// of the endpoint) is refused at the cost of a look at its header, counted, and
// reported in the log at most once in a while.
//
// Silence: ENet looks at a connection's time-out only when a resend falls due, which
// with its growing resend intervals can be seconds after the time-out. The endpoint
// keeps, for each connection, when a datagram of it was last read, and ends the
// connection once that is the time-out ago. It judges only after a run that emptied
// the socket, so that a pause of its own process (with the peers' datagrams still
// waiting to be read) never passes for their silence. ENet's keep-alive goes a few
// times within the time-out, so a peer with nothing to say is heard.
//
// Requests: a joiner knocks first and asks for its connection with the ticket the
// knock brought back (Admission.h), so a request whose sender's address is forged is
// refused without taking a slot. ENet holds a slot for each admitted request until its
// sender acknowledges the answer (one round trip for a joiner, whose endpoint is
// served by its thread), and for each connection let go until the other side
// acknowledges the end. A request that ENet has already taken and that its sender
// repeats keeps its slot. When one address has kMaxRequestsPerAddress requests
// waiting, its oldest gives its slot up to its new one; when the slots run out, the
// waiting one of the address with the most waiting, heard longest ago, gives its slot
// up. Refused requests and requests given up are counted and reported apart from junk.
//
// Forgery: ENet's header names a slot, and a datagram naming it from its connection's
// address is that connection's, whatever it says (an end of the connection among
// others). A stranger that forges a player's address (every player of a session knows
// the others') ended the player's connection with 288 datagrams, one for each slot and
// session number. Every endpoint's datagrams therefore carry ENet's checksum, which for
// a connection starts from the connection's id (drawn by the joiner, never sent again
// after the handshake): one that does not match is dropped by ENet.
//
// Waiting messages: the thread moves everything ENet has into the endpoint's queue,
// and the session layer takes a few hundred events a poll, so a connection that sends
// faster than that (many small messages, or unreliable packets, which ENet delivers
// without flow control) would grow the queue without bound. Each connection may have
// at most kMaxWaitingMessages messages or kMaxWaitingBytes bytes waiting; one that
// goes past either is ended, and what it had waiting is dropped.
#include <enet/enet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "compat/dplay8/Objects.h"
#include "compat/dplay8/Transport.h"
#include "compat/dplay8/Wire.h"
#include "compat/dplay8/enet/Admission.h"

namespace plat {
namespace dplay8 {
namespace {

std::mutex g_enetLock;
int g_enetUsers = 0;

struct Counts {
  std::atomic<std::uint64_t> datagrams{0}, junk{0}, refusedRequests{0}, givenUpRequests{0};
};
Counts g_counts;

// Packets just above the largest frame; a peer may not hold much undelivered data.
const std::size_t kMaximumPacketSize = 40000;
const std::size_t kMaximumWaitingData = 1 << 20;
// Search datagrams waiting in the endpoint's queue, and of them from one address (the
// thread reads faster than the caller takes: one sender must not fill the queue); more
// are dropped.
const std::size_t kMaxPendingDatagrams = 256;
const std::size_t kMaxPendingDatagramsPerSender = 16;
// Messages, and their bytes, one connection may have waiting in the endpoint's queue.
// A burst of ten thousand small messages (ENet lets a sender have 64 KB in flight, a
// few thousand small messages a round trip) fits, and so do 32 messages of the
// largest size; ENet holds a peer's undelivered data to the same megabyte.
const std::size_t kMaxWaitingMessages = 16384;
const std::size_t kMaxWaitingBytes = kMaximumWaitingData;
// A shut-down endpoint waits this long at most for its disconnects.
const std::chrono::milliseconds kLingerLimit(2000);
// With nothing to read, the thread runs ENet this often (its resends and keep-alives)
// and sees this soon that it is to stop.
const int kIdleWaitMs = 5;
// Empty and oversized datagrams the endpoint takes off the socket between two runs of
// ENet, at most (a run reads up to 256 of the others).
const int kDiscardsPerRun = 256;
// Requests for a connection one address may have waiting for their answer's
// acknowledgement (a few players behind one router join at once).
const int kMaxRequestsPerAddress = 4;
// A joiner knocks this often until its ticket comes, for up to the peer time-out.
const std::chrono::milliseconds kKnockInterval(250);
// Unwanted input is reported at most once in this time, once this much has come: a
// stray datagram or two (a late one of a connection that just ended) is ordinary.
const std::chrono::seconds kReportInterval(10);
const long kWorthReporting = 16;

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

std::string Describe(const NetAddress& address) {
  return FormatIp(address.ip) + ":" + std::to_string(address.port);
}

// One kind of unwanted input: counted, and reported once enough has come, then at most
// once an interval; a few in an interval are forgotten.
class Tally {
 public:
  Tally(const char* what, const char* detail, const char* fate)
      : m_what(what), m_detail(detail), m_fate(fate) {}

  void Note(const NetAddress* from) {
    if (m_count == 0) m_since = Clock::now();
    ++m_count;
    if (from) m_from = *from;
  }

  // Appends the report to the lines when one is due.
  void Report(std::uint16_t port, std::vector<std::string>* lines) {
    if (m_count == 0) return;
    const Clock::time_point now = Clock::now();
    const bool reportedLately =
        m_reported != Clock::time_point() && now - m_reported < kReportInterval;
    if (m_count >= kWorthReporting && !reportedLately) {
      const std::string detail =
          "(" + m_detail + (m_from.port != 0 ? "; the last from " + Describe(m_from) : "") + ")";
      const std::string at = " at port " + std::to_string(port);
      if (m_reported == Clock::time_point()) {
        lines->push_back("dplay8: " + m_what + at + " " + detail + ": " + m_fate +
                         ", and counted in the log every " +
                         std::to_string(kReportInterval.count()) + " s at most");
      } else {
        const long seconds = long(std::chrono::duration<double>(now - m_since).count() + 0.5);
        lines->push_back("dplay8: " + std::to_string(m_count) + " " + m_what + at + " in " +
                         std::to_string(std::max(1L, seconds)) + " s " + detail + ": " + m_fate);
      }
      m_count = 0;
      m_reported = now;
    } else if (m_count < kWorthReporting && now - m_since >= kReportInterval) {
      m_count = 0;
    }
  }

 private:
  std::string m_what, m_detail, m_fate;
  long m_count = 0;
  Clock::time_point m_since;
  NetAddress m_from;
  Clock::time_point m_reported;
};

class EnetTransport;
// The endpoint whose ENet host runs on this thread now, for the intercept callback.
thread_local EnetTransport* t_serving = nullptr;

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
      // Set before the thread starts, never changed after.
      m_listening = true;
      if (Create(&address, maxConnections)) return true;
      m_listening = false;
    }
    return false;
  }

  bool Open() override { return !m_host && Create(nullptr, 2); }

  bool IsListening() const override { return m_listening; }
  std::uint16_t GetPort() const override { return m_host ? m_host->address.port : 0; }

  // The connection starts with a knock; ENet's request follows with the ticket.
  ConnectionId Connect(const NetAddress& to) override {
    // Drawn before the lock: the layer's generator has a lock of its own.
    const std::uint64_t nonce = RandomNonce();
    CallerLock lock(*this);
    if (!m_host || m_shutdown) return 0;
    std::size_t free = 0;
    for (std::size_t i = 0; i < m_host->peerCount; ++i)
      if (m_host->peers[i].state == ENET_PEER_STATE_DISCONNECTED) ++free;
    if (free <= m_knocking.size()) return 0;
    const ConnectionId id = NewId();
    Knocking& knocking = m_knocking[id];
    knocking.to = to;
    knocking.nonce = nonce;
    knocking.deadline = Clock::now() + std::chrono::milliseconds(m_settings.peerTimeoutMs);
    Knock(knocking);
    return id;
  }

  bool Send(ConnectionId connection, const std::uint8_t* data, std::size_t size) override {
    CallerLock lock(*this);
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

  bool SendWhenUp(ConnectionId connection, const std::uint8_t* data, std::size_t size) override {
    {
      CallerLock lock(*this);
      ENetPeer* peer = Find(connection);
      const bool waiting =
          m_knocking.count(connection) != 0 ||
          std::any_of(m_ticketed.begin(), m_ticketed.end(),
                      [connection](const Ticketed& t) { return t.id == connection; }) ||
          (peer && peer->state != ENET_PEER_STATE_CONNECTED);
      if (waiting) {
        m_firstMessages[connection].assign(data, data + size);
        return true;
      }
    }
    return Send(connection, data, size);
  }

  void Disconnect(ConnectionId connection) override {
    CallerLock lock(*this);
    m_firstMessages.erase(connection);
    m_knocking.erase(connection);
    ENetPeer* peer = Find(connection);
    if (!peer) return;
    Forget(peer);
    if (peer->state == ENET_PEER_STATE_CONNECTED)
      enet_peer_disconnect_later(peer, 0);
    else
      enet_peer_disconnect(peer, 0);
  }

  bool SendDatagram(const NetAddress& to, const std::uint8_t* data, std::size_t size) override {
    CallerLock lock(*this);
    return SendRaw(to, data, size);
  }

  void Flush() override {
    {
      CallerLock lock(*this);
      if (m_host) enet_host_flush(m_host);
    }
    WriteLines();
  }

  void Poll(std::vector<TransportEvent>* events, std::size_t limit) override {
    {
      CallerLock lock(*this);
      while (!m_events.empty() && events->size() < limit) {
        const TransportEvent& front = m_events.front();
        if (front.kind == TransportEvent::Datagram) Unqueue(front.from);
        if (front.kind == TransportEvent::Received) Unqueue(front);
        events->push_back(std::move(m_events.front()));
        m_events.pop_front();
      }
    }
    WriteLines();
  }

  void Shutdown() override {
    CallerLock lock(*this);
    if (!m_host || m_shutdown) return;
    m_shutdown = true;
    m_lingerUntil = Clock::now() + kLingerLimit;
    for (std::size_t i = 0; i < m_host->peerCount; ++i) {
      ENetPeer* peer = &m_host->peers[i];
      if (peer->state == ENET_PEER_STATE_CONNECTED)
        enet_peer_disconnect_later(peer, 0);
      else if (peer->state != ENET_PEER_STATE_DISCONNECTED)
        enet_peer_reset(peer);
    }
    m_connections.clear();
    m_knocking.clear();
    m_ticketed.clear();
    m_firstMessages.clear();
    enet_host_flush(m_host);
  }

  bool Linger() override {
    bool done = true;
    {
      CallerLock lock(*this);
      if (m_host) {
        m_events.clear();
        m_datagrams = 0;
        m_datagramsFrom.clear();
        m_waiting.clear();
        done = m_host->connectedPeers == 0 || Clock::now() >= m_lingerUntil;
      }
    }
    WriteLines();
    if (done) Destroy();
    return done;
  }

  // The intercept: knocks and tickets are the endpoint's, the other search datagrams the
  // layer's, and the rest ENet's when it comes from a peer of the endpoint or asks for a
  // connection with a valid ticket. Every datagram of a peer counts as hearing from it.
  int Intercept() {
    ++m_readsInRun;
    ++g_counts.datagrams;
    m_lastRead = m_host->receivedAddress;
    const std::uint8_t* data = m_host->receivedData;
    const std::size_t size = m_host->receivedDataLength;
    const NetAddress from = FromEnet(m_host->receivedAddress);
    if (wire::LooksLikeSearch(data, size)) {
      std::uint64_t nonce = 0;
      std::uint32_t ticket = 0;
      if (wire::ReadKnock(data, size, &nonce)) {
        if (m_listening && !m_shutdown) {
          const wire::Bytes answer = wire::WriteTicket(nonce, m_tickets.Issue(from, Clock::now()));
          SendRaw(from, answer.data(), answer.size());
        }
      } else if (wire::ReadTicket(data, size, &nonce, &ticket)) {
        TakeTicket(from, nonce, ticket);
      } else if (m_datagrams < kMaxPendingDatagrams && !m_shutdown &&
                 m_datagramsFrom[from.ip] < kMaxPendingDatagramsPerSender) {
        TransportEvent event;
        event.kind = TransportEvent::Datagram;
        event.from = from;
        event.bytes.assign(data, data + size);
        m_events.push_back(std::move(event));
        ++m_datagrams;
        ++m_datagramsFrom[from.ip];
      }
      return Taken();
    }
    if (ENetPeer* peer = SenderOf()) {
      m_lastHeard[std::size_t(peer - m_host->peers)] = Clock::now();
      return 0;
    }
    if (NamedSlot() == ENET_PROTOCOL_MAXIMUM_PEER_ID) return Admit(from) ? 0 : Taken();
    NoteJunk(&from);
    return Taken();
  }

 private:
  // Takes the endpoint's lock for a call of the caller; the thread gives way meanwhile.
  class CallerLock {
   public:
    explicit CallerLock(EnetTransport& transport) : m_transport(transport) {
      ++m_transport.m_callersWaiting;
      m_transport.m_lock.lock();
      --m_transport.m_callersWaiting;
    }
    ~CallerLock() { m_transport.m_lock.unlock(); }
    CallerLock(const CallerLock&) = delete;
    CallerLock& operator=(const CallerLock&) = delete;

   private:
    EnetTransport& m_transport;
  };

  // A connection on its way: knocking at `to` until a ticket comes.
  struct Knocking {
    NetAddress to;
    std::uint64_t nonce = 0;
    Clock::time_point deadline;
  };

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
    m_host->checksum = enet_crc32;
    enet_socket_set_option(m_host->socket, ENET_SOCKOPT_BROADCAST, 1);
    m_lastHeard.assign(m_host->peerCount, Clock::time_point());
    m_stop = false;
    try {
      m_thread = std::thread(&EnetTransport::Serve, this);
    } catch (const std::exception&) {
      enet_host_destroy(m_host);
      m_host = nullptr;
      ReleaseEnet();
      return false;
    }
    return true;
  }

  void Destroy() {
    if (!m_host) return;
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    enet_host_destroy(m_host);
    m_host = nullptr;
    m_connections.clear();
    m_waiting.clear();
    m_knocking.clear();
    m_ticketed.clear();
    m_firstMessages.clear();
    ReleaseEnet();
    WriteLines();
  }

  // The thread: a run whenever datagrams wait, else one every kIdleWaitMs.
  void Serve() {
    while (!m_stop) {
      bool more = false;
      {
        std::lock_guard<std::mutex> lock(m_lock);
        try {
          more = ServiceOnce();
        } catch (const std::exception& failure) {
          // Out of memory: what was being read is lost; the next run goes on.
          m_lines.push_back(std::string("dplay8: reading the socket failed: ") + failure.what());
        }
      }
      if (more) {
        while (m_callersWaiting > 0 && !m_stop) std::this_thread::yield();
        continue;
      }
      pollfd socket{m_host->socket, POLLIN, 0};
      ::poll(&socket, 1, kIdleWaitMs);
    }
  }

  // The intercept's answer for a datagram ENet is not to see. ENet notes the sender of
  // an empty datagram but not of an empty socket: with the sender of a datagram taken
  // here forgotten, a run that ends after it tells which it met (RunEnet).
  int Taken() {
    m_host->receivedAddress = ENetAddress{};
    m_lastRead = ENetAddress{};
    return 1;
  }

  static int InterceptCallback(ENetHost* host, ENetEvent*) {
    EnetTransport* transport = t_serving;
    return transport && transport->m_host == host ? transport->Intercept() : 0;
  }

  ConnectionId NewId() {
    const ConnectionId id = m_nextConnection++;
    if (m_nextConnection == 0) m_nextConnection = 1;
    return id;
  }

  void Adopt(ENetPeer* peer, ConnectionId id) {
    peer->data = reinterpret_cast<void*>(std::uintptr_t(id));
    m_connections[id] = peer;
    m_lastHeard[std::size_t(peer - m_host->peers)] = Clock::now();
    enet_peer_timeout(peer, 0, m_settings.peerTimeoutMs, m_settings.peerTimeoutMs);
    // A peer with nothing to say is heard through ENet's keep-alive, which goes after
    // this much silence: a few times within the time-out.
    enet_peer_ping_interval(
        peer, std::max<enet_uint32>(
                  1, std::min<enet_uint32>(ENET_PEER_PING_INTERVAL, m_settings.peerTimeoutMs / 4)));
  }

  void Forget(ENetPeer* peer) {
    m_connections.erase(IdOf(peer));
    m_waiting.erase(IdOf(peer));
    m_firstMessages.erase(IdOf(peer));
    peer->data = nullptr;
  }

  static ConnectionId IdOf(ENetPeer* peer) {
    return ConnectionId(reinterpret_cast<std::uintptr_t>(peer->data));
  }

  ENetPeer* Find(ConnectionId connection) {
    auto it = m_connections.find(connection);
    return it == m_connections.end() ? nullptr : it->second;
  }

  bool SendRaw(const NetAddress& to, const std::uint8_t* data, std::size_t size) {
    if (!m_host) return false;
    const ENetAddress address = ToEnet(to);
    ENetBuffer buffer;
    buffer.data = const_cast<std::uint8_t*>(data);
    buffer.dataLength = size;
    return enet_socket_send(m_host->socket, &address, &buffer, 1) >= 0;
  }

  void Knock(const Knocking& knocking) {
    const wire::Bytes knock = wire::WriteKnock(knocking.nonce);
    SendRaw(knocking.to, knock.data(), knock.size());
  }

  // A ticket for one of the endpoint's knocks: its request follows after this run.
  void TakeTicket(const NetAddress& from, std::uint64_t nonce, std::uint32_t ticket) {
    for (auto it = m_knocking.begin(); it != m_knocking.end(); ++it) {
      if (it->second.to == from && it->second.nonce == nonce) {
        m_ticketed.push_back(Ticketed{it->first, from, ticket});
        m_knocking.erase(it);
        return;
      }
    }
  }

  // The requests of the tickets that came, and the knocks due again or given up.
  void Knocks() {
    for (const Ticketed& ticketed : m_ticketed) {
      const ENetAddress address = ToEnet(ticketed.to);
      ENetPeer* peer = enet_host_connect(m_host, &address, 1, ticketed.ticket);
      if (peer) {
        Adopt(peer, ticketed.id);
      } else {
        m_firstMessages.erase(ticketed.id);
        TransportEvent out;
        out.kind = TransportEvent::Disconnected;
        out.connection = ticketed.id;
        m_events.push_back(std::move(out));
      }
    }
    m_ticketed.clear();
    const Clock::time_point now = Clock::now();
    if (now < m_nextKnocks) return;
    m_nextKnocks = now + kKnockInterval;
    for (auto it = m_knocking.begin(); it != m_knocking.end();) {
      if (now >= it->second.deadline) {
        m_firstMessages.erase(it->first);
        TransportEvent out;
        out.kind = TransportEvent::Disconnected;
        out.connection = it->first;
        m_events.push_back(std::move(out));
        it = m_knocking.erase(it);
      } else {
        Knock(it->second);
        ++it;
      }
    }
  }

  // One run of ENet and what follows it (under the lock): the empty and oversized
  // datagrams at the head of the socket, the requests of tickets, the knocks; after a
  // run that emptied the socket, the connections silent too long; the reports. True
  // when datagrams still wait.
  bool ServiceOnce() {
    if (!m_host) return false;
    const bool unsure = RunEnet();
    long next = NextDatagramSize();
    // The run stopped reading with datagrams left: at an empty one.
    if (unsure && next >= 0) {
      ++g_counts.datagrams;
      const NetAddress from = FromEnet(m_lastRead);
      NoteJunk(&from);
    }
    // Empty and oversized datagrams at the head of the socket are taken here: ENet
    // would stop at each of them again.
    for (int i = 0; i < kDiscardsPerRun && (next == 0 || next > long(ENET_PROTOCOL_MAXIMUM_MTU));
         ++i) {
      NetAddress from;
      if (!DiscardNext(&from)) break;
      NoteJunk(&from);
      next = NextDatagramSize();
    }
    Knocks();
    if (next < 0) EndSilentConnections();
    const std::uint16_t port = m_host->address.port;
    m_junk.Report(port, &m_lines);
    m_refused.Report(port, &m_lines);
    m_givenUp.Report(port, &m_lines);
    return next >= 0;
  }

  // One run of ENet, and the events it has. A run stops reading at an empty datagram,
  // which ENet takes for an empty socket (though it notes the sender), and at an
  // oversized one, which it takes for a failure: both are junk. True when the run may
  // have stopped at an empty datagram from the sender of the datagram ENet took last
  // (or at an empty socket): the socket tells which.
  bool RunEnet() {
    const ENetAddress none{};  // 0.0.0.0:0, nobody's
    m_host->receivedAddress = none;
    m_lastRead = none;
    m_readsInRun = 0;
    ENetEvent event;
    t_serving = this;
    int result = enet_host_service(m_host, &event, 0);
    const ENetAddress last = m_host->receivedAddress;
    const bool lastSeen = m_readsInRun > 0 && !Same(m_lastRead, none) && Same(last, m_lastRead);
    if (result < 0) {
      NoteJunk(nullptr);
    } else if (!Same(last, none) && !lastSeen) {
      // The last datagram read was not one the intercept saw: an empty one.
      ++g_counts.datagrams;
      const NetAddress from = FromEnet(last);
      NoteJunk(&from);
    }
    // ENet reads at most 256 datagrams a run.
    const bool unsure = result == 0 && lastSeen && m_readsInRun < 256;
    while (result > 0) {
      Take(event);
      result = enet_host_check_events(m_host, &event);
    }
    if (m_flushNow) enet_host_flush(m_host);
    m_flushNow = false;
    t_serving = nullptr;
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
    ++g_counts.datagrams;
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

  // A request for a connection: whether ENet is to see it. Only a listening endpoint
  // takes requests, and only with a ticket of its own for the sender's address.
  bool Admit(const NetAddress& from) {
    ConnectRequest request;
    if (!m_listening || m_shutdown ||
        !ReadConnectRequest(m_host->receivedData, m_host->receivedDataLength, &request)) {
      NoteJunk(&from);
      return false;
    }
    if (!m_tickets.Admits(from, request.data, Clock::now())) {
      ++g_counts.refusedRequests;
      m_refused.Note(&from);
      return false;
    }
    // A request ENet has taken already, asked again: ENet answers it again in its slot.
    for (std::size_t i = 0; i < m_host->peerCount; ++i) {
      const ENetPeer& peer = m_host->peers[i];
      if (peer.state != ENET_PEER_STATE_DISCONNECTED &&
          Same(peer.address, m_host->receivedAddress) &&
          ENET_NET_TO_HOST_32(peer.connectID) == request.connectId)
        return true;
    }
    MakeRoomForRequest(from);
    return true;
  }

  // ENet answers an admitted request in the first free slot and keeps the slot until the
  // requester acknowledges the answer; a connection the endpoint has let go keeps its
  // slot until the other side acknowledges the end, which a stranger may never do. The
  // address's oldest waiting request gives its slot up when the address has too many
  // waiting; otherwise, when no slot is free, the waiting one of the address with the
  // most waiting, heard longest ago, does. The time of a request is kept in the slot it
  // is about to take.
  void MakeRoomForRequest(const NetAddress& from) {
    const std::uint32_t ip = ENET_HOST_TO_NET_32(from.ip);
    std::map<enet_uint32, int> waitingFrom;
    for (std::size_t i = 0; i < m_host->peerCount; ++i)
      if (IsWaitingRequest(&m_host->peers[i])) ++waitingFrom[m_host->peers[i].address.host];
    ENetPeer* free = FirstFree();
    ENetPeer* oldest = nullptr;
    auto older = [this](ENetPeer* a, ENetPeer* b) {
      return m_lastHeard[std::size_t(a - m_host->peers)] <
             m_lastHeard[std::size_t(b - m_host->peers)];
    };
    const bool crowded = waitingFrom[ip] >= kMaxRequestsPerAddress;
    for (std::size_t i = 0; i < m_host->peerCount && (crowded || !free); ++i) {
      ENetPeer* peer = &m_host->peers[i];
      if (crowded) {
        if (IsWaitingRequest(peer) && peer->address.host == ip && (!oldest || older(peer, oldest)))
          oldest = peer;
      } else if (!IsUnserved(peer)) {
        continue;
      } else if (!oldest || waitingFrom[peer->address.host] > waitingFrom[oldest->address.host] ||
                 (waitingFrom[peer->address.host] == waitingFrom[oldest->address.host] &&
                  older(peer, oldest))) {
        oldest = peer;
      }
    }
    if (oldest) {
      const NetAddress gone = FromEnet(oldest->address);
      ++g_counts.givenUpRequests;
      m_givenUp.Note(&gone);
      enet_peer_reset(oldest);
      free = FirstFree();
    }
    if (free) m_lastHeard[std::size_t(free - m_host->peers)] = Clock::now();
  }

  ENetPeer* FirstFree() const {
    for (std::size_t i = 0; i < m_host->peerCount; ++i)
      if (m_host->peers[i].state == ENET_PEER_STATE_DISCONNECTED) return &m_host->peers[i];
    return nullptr;
  }

  // A request ENet answered whose answer is not yet acknowledged.
  static bool IsWaitingRequest(ENetPeer* peer) {
    return IdOf(peer) == 0 && peer->state == ENET_PEER_STATE_ACKNOWLEDGING_CONNECT;
  }

  // A waiting request, or a connection let go that is not yet over.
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
    ++g_counts.junk;
    m_junk.Note(from);
  }

  // Writes the lines made under the lock (on the caller's thread, without the lock).
  void WriteLines() {
    std::vector<std::string> lines;
    {
      CallerLock lock(*this);
      lines.swap(m_lines);
    }
    for (const std::string& line : lines) Log(line);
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

  void Unqueue(const NetAddress& from) {
    --m_datagrams;
    auto it = m_datagramsFrom.find(from.ip);
    if (it != m_datagramsFrom.end() && --it->second == 0) m_datagramsFrom.erase(it);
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
    m_lines.push_back("dplay8: connection " + std::to_string(id) + " from " +
                      Describe(FromEnet(peer->address)) + " sent faster than it was read (" +
                      std::to_string(waiting.messages) + " messages, " +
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
        if (id == 0) {
          id = NewId();
          Adopt(event.peer, id);
        }
        // One this endpoint started: its first message goes now.
        auto first = m_firstMessages.find(id);
        if (first != m_firstMessages.end()) {
          ENetPacket* packet = enet_packet_create(first->second.data(), first->second.size(),
                                                  ENET_PACKET_FLAG_RELIABLE);
          if (packet && enet_peer_send(event.peer, 0, packet) != 0) enet_packet_destroy(packet);
          m_firstMessages.erase(first);
          m_flushNow = true;
        }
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
  std::thread m_thread;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_callersWaiting{0};
  // Guards everything below, and the ENet host, while the thread runs.
  std::mutex m_lock;
  bool m_shutdown = false;
  Clock::time_point m_lingerUntil;
  std::map<ConnectionId, ENetPeer*> m_connections;
  ConnectionId m_nextConnection = 1;
  std::deque<TransportEvent> m_events;
  // Search datagrams in m_events, and of them from each sender's address.
  std::size_t m_datagrams = 0;
  std::map<std::uint32_t, std::size_t> m_datagramsFrom;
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
  // Admission: the tickets this endpoint gives (listening), and its own connections on
  // their way (knocking, or with a ticket come in this run).
  TicketOffice m_tickets;
  std::map<ConnectionId, Knocking> m_knocking;
  struct Ticketed {
    ConnectionId id;
    NetAddress to;
    std::uint32_t ticket;
  };
  std::vector<Ticketed> m_ticketed;
  Clock::time_point m_nextKnocks;
  // The first message of each of its connections on their way, sent once it is up.
  std::map<ConnectionId, wire::Bytes> m_firstMessages;
  bool m_flushNow = false;
  // Unwanted input, and the log lines waiting for the caller.
  Tally m_junk{"junk datagrams", "empty, oversized, malformed or for no connection", "ignored"};
  Tally m_refused{"requests for a connection without a valid ticket",
                  "their senders never received a ticket at their address", "refused"};
  Tally m_givenUp{"requests for a connection not completed", "each gave its slot up to a newer one",
                  "let go"};
  std::vector<std::string> m_lines;
};

}  // namespace

EnetCounts GetEnetCounts() {
  EnetCounts counts;
  counts.datagrams = g_counts.datagrams;
  counts.junk = g_counts.junk;
  counts.refusedRequests = g_counts.refusedRequests;
  counts.givenUpRequests = g_counts.givenUpRequests;
  return counts;
}

std::unique_ptr<Transport> MakeEnetTransport(const Settings& settings) {
  return std::unique_ptr<Transport>(new EnetTransport(settings));
}

}  // namespace dplay8
}  // namespace plat
