// The ENet endpoint's calls (EnetTransport.h): its set-up and end, what the caller asks
// of it (connect, send, disconnect, datagrams, flush, shut down), and its connections.
#include "compat/dplay8/enet/EnetTransport.h"

#include <algorithm>

namespace plat {
namespace dplay8 {
namespace {

// ENet's start-up and shut-down act on the whole process, while several endpoints may come and go
// on different threads. The count tells the first user from the last, and the lock makes the count
// and the ENet call one step. A failed start leaves the count at 0, so the next endpoint tries
// again.
std::mutex g_enetLock;
int g_enetUsers = 0;

bool AcquireEnet() {
  std::lock_guard<std::mutex> lock(g_enetLock);
  if (g_enetUsers == 0 && enet_initialize() != 0) return false;
  ++g_enetUsers;
  return true;
}

// Answers one successful AcquireEnet, and comes after the endpoint's host is destroyed: the last
// release ends the library the host relies on.
void ReleaseEnet() {
  std::lock_guard<std::mutex> lock(g_enetLock);
  if (--g_enetUsers == 0) enet_deinitialize();
}

}  // namespace

// Shared by the endpoints of the process. The members are atomic because no single endpoint's lock
// covers them.
EnetCounters g_enetCounters;

// The first port that Create can bind wins: with firstPort 5000 and portCount 3 it tries 5000,
// 5001 and 5002. False when the endpoint already has a host, or when no port could be taken.
bool EnetTransport::Listen(std::uint16_t firstPort, int portCount, std::size_t maxConnections) {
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

// Without an address the system picks the port. m_listening stays false, which makes SendEnd free
// a slot at once instead of waiting for an acknowledgement.
bool EnetTransport::Open() { return !m_host && Create(nullptr, 2); }

// Returns an id before anything is connected: the knock is only registered and sent once here, and
// the rest follows on the thread. 0 means failure, a value NewId never gives.
ConnectionId EnetTransport::Connect(const NetAddress& to) {
  // Drawn before the lock: the layer's generator has a lock of its own.
  const std::uint64_t nonce = RandomNonce();
  CallerLock lock(*this);
  if (!m_host || m_shutdown) return 0;
  // A knocking connection holds no ENet slot yet but will need one, so each knock is set against a
  // free slot. With two free and one knocking, another may start; with two knocking, 2 <= 2
  // refuses it.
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

// Keeps one message for a connection still on its way, whether it is knocking, has its ticket or
// is in ENet's handshake. A second call before it is up replaces the first message.
bool EnetTransport::SendWhenUp(ConnectionId connection, const std::uint8_t* data,
                               std::size_t size) {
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
  // Reached only after the block has let the lock go: the mutex is not recursive, and the caller's
  // calls take it themselves.
  return Send(connection, data, size);
}

void EnetTransport::Disconnect(ConnectionId connection) {
  CallerLock lock(*this);
  // The name is read first, because Leave forgets the connection and its name with it.
  const ENetPeer* named = Find(connection);
  const std::string name = named ? NameOf(connection, *named) : std::string();
  // What waits goes before the end.
  ENetPeer* peer = Leave(connection, true);
  if (!peer) return;
  // Only an established connection has messages to see through, so only that one becomes a
  // Closing. One still in its handshake is ended at once.
  if (peer->state == ENET_PEER_STATE_CONNECTED)
    Close(connection, peer, name);
  else
    enet_peer_disconnect(peer, 0);
}

// The entry is recorded before the end is tried. If the outbox still holds messages, no end goes
// now, and the entry is what keeps the connection fed until EndOnceFed is called again with the
// outbox empty.
void EnetTransport::Close(ConnectionId connection, ENetPeer* peer, const std::string& name) {
  m_closing.push_back(Closing{connection, std::size_t(peer - m_host->peers), peer->connectID, name,
                              OwnNow(), false});
  EndOnceFed(m_closing.back());
}

// enet_peer_disconnect_later waits only for what ENet has been given, so an end given while the
// outbox still had messages would overtake them. Messages already in flight do not delay it here,
// as ENet waits for those itself. endGiven keeps the end from being given twice.
void EnetTransport::EndOnceFed(Closing& closing) {
  if (closing.endGiven) return;
  auto outbox = m_outboxes.find(closing.connection);
  if (outbox != m_outboxes.end() && !outbox->second.queues.empty()) return;
  closing.endGiven = true;
  enet_peer_disconnect_later(&m_host->peers[closing.slot], 0);
}

std::string EnetTransport::NameOf(ConnectionId connection, const ENetPeer& peer) const {
  auto named = m_names.find(connection);
  if (named != m_names.end()) return named->second;
  return "the connection to " + Describe(FromEnet(peer.address));
}

// An id that is no longer connected is ignored: Forget, which erases names, has already run for
// it, and a name added now would linger.
void EnetTransport::Name(ConnectionId connection, const std::string& name) {
  CallerLock lock(*this);
  if (m_connections.count(connection) != 0) m_names[connection] = name;
}

std::vector<Undelivered> EnetTransport::Unfinished() {
  CallerLock lock(*this);
  std::vector<Undelivered> left;
  if (!m_host) return left;
  // ENet may have ended a peer whose entry has not been removed yet, so each entry is checked
  // against the peer's present state.
  for (const Closing& closing : m_closing)
    if (IsClosing(m_host->peers[closing.slot])) left.push_back(Left(closing));
  return left;
}

// A peer in one of these three states is over or has had the other side's end, so nothing more
// will be delivered. For the others, slot and connectID must both match, since a later connection
// may be using the slot.
bool EnetTransport::IsClosing(const ENetPeer& peer) const {
  switch (peer.state) {
    case ENET_PEER_STATE_DISCONNECTED:
    case ENET_PEER_STATE_ZOMBIE:
    case ENET_PEER_STATE_ACKNOWLEDGING_DISCONNECT:
      return false;
    default:
      break;
  }
  const std::size_t slot = std::size_t(&peer - m_host->peers);
  return std::any_of(m_closing.begin(), m_closing.end(), [&](const Closing& closing) {
    return closing.slot == slot && closing.connectId == peer.connectID;
  });
}

// Adds what ENet holds unacknowledged to what still waits in the outbox: 3 messages of 300 bytes
// in flight and a queue of two 50-byte messages give 5 messages and 400 bytes. Without an outbox
// the counts stay as they began and only the name is filled in.
Undelivered EnetTransport::Left(const Closing& closing) const {
  Undelivered left;
  left.to = closing.name;
  auto found = m_outboxes.find(closing.connection);
  if (found == m_outboxes.end()) return left;
  const Outbox& outbox = found->second;
  left.messages = outbox.inFlight;
  left.bytes = outbox.inFlightBytes;
  for (const auto& queue : outbox.queues) {
    left.messages += queue.second.size();
    for (const Queued& message : queue.second) left.bytes += message.bytes.size();
  }
  return left;
}

// Unlike Disconnect, drops what waits and makes no Closing entry, so Unfinished does not list it
// and Linger does not wait for it.
void EnetTransport::LetGo(ConnectionId connection, EndReason reason) {
  CallerLock lock(*this);
  if (ENetPeer* peer = Leave(connection, false)) SendEnd(peer, reason);
}

void EnetTransport::SendEnd(ENetPeer* peer, EndReason reason) {
  // An endpoint that does not listen (a joiner's, of two slots that its next join uses
  // again) tells the other side once and frees the slot.
  if (!m_listening) {
    Unlist(peer);
    enet_peer_disconnect_now(peer, reason);
    return;
  }
  // Drops what the connection had queued inside ENet (which lets its packets go) and
  // sends the end with the reason, again until the other side acknowledges it or
  // kEndKeptTimeOuts have passed; meanwhile the slot counts as unserved
  // (MakeRoomForRequest). The time what was sent before waited unacknowledged does not
  // count against the end.
  const enet_uint32 kept = enet_uint32(std::min<std::uint64_t>(
      std::uint64_t(kEndKeptTimeOuts) * m_settings.peerTimeoutMs, 0x7FFFFFFFu));
  // The product is taken in 64 bits and capped before it is narrowed: a peer time-out of 30000 ms
  // gives 180000 ms. As the least and greatest time-out are equal, ENet gives up at that age
  // however often it has resent.
  enet_peer_timeout(peer, 0, kept, kept);
  enet_peer_disconnect(peer, reason);
  peer->earliestTimeout = 0;
  enet_host_flush(m_host);
}

// Also cancels a connection that is still knocking. That one has no peer, so null comes back and
// the caller of this method has nothing to end in ENet.
ENetPeer* EnetTransport::Leave(ConnectionId connection, bool keepWaiting) {
  m_firstMessages.erase(connection);
  m_knocking.erase(connection);
  ENetPeer* peer = Find(connection);
  if (!peer) return nullptr;
  Forget(peer, !keepWaiting);
  return peer;
}

bool EnetTransport::SendDatagram(const NetAddress& to, const std::uint8_t* data, std::size_t size) {
  CallerLock lock(*this);
  return SendRaw(to, data, size);
}

void EnetTransport::Flush() {
  {
    CallerLock lock(*this);
    if (m_host) enet_host_flush(m_host);
  }
  // WriteLines takes the lock itself, so the block above must have released it.
  WriteLines();
}

void EnetTransport::Shutdown() {
  CallerLock lock(*this);
  if (!m_host || m_shutdown) return;
  m_shutdown = true;
  // Puts held connections back into ENet's turns before their peers are closed or reset and the
  // marks are cleared below.
  for (std::size_t i = 0; i < m_host->peerCount; ++i) Redispatch(&m_host->peers[i]);
  for (std::size_t i = 0; i < m_host->peerCount; ++i) {
    ENetPeer* peer = &m_host->peers[i];
    const ConnectionId id = IdOf(peer);
    // One closing already goes on as it was (its end follows what waits for it).
    if (IsClosing(*peer)) continue;
    // A peer that ENet has connected but the caller does not know has no outbox or name, so ENet's
    // own delayed end is enough for it.
    if (peer->state == ENET_PEER_STATE_CONNECTED && m_connections.count(id) != 0)
      Close(id, peer, NameOf(id, *peer));
    else if (peer->state == ENET_PEER_STATE_CONNECTED)
      enet_peer_disconnect_later(peer, 0);
    else if (peer->state != ENET_PEER_STATE_DISCONNECTED)
      ResetPeer(peer);
  }
  // m_closing and m_outboxes are left alone on purpose: they carry the last messages, and Linger
  // waits for them.
  m_connections.clear();
  m_names.clear();
  std::fill(m_held.begin(), m_held.end(), kNotHeld);
  m_heldCount = 0;
  m_knocking.clear();
  m_ticketed.clear();
  m_firstMessages.clear();
  enet_host_flush(m_host);
}

// Meant to be called again until it returns true. Each call throws away what has arrived, as
// nobody will read it, and so keeps the queue from filling while the thread finishes the closing
// connections.
bool EnetTransport::Linger() {
  bool done = true;
  {
    CallerLock lock(*this);
    if (m_host) {
      m_events.clear();
      for (Pending& pending : m_datagrams) pending = Pending();
      m_waitingMessages = 0;
      m_waitingBytes = 0;
      m_waitingCost = 0;
      done = m_closing.empty();
    }
  }
  WriteLines();
  // Outside the lock: Destroy joins the thread, which needs the lock to finish its run.
  if (done) Destroy();
  return done;
}

EnetTransport::CallerLock::CallerLock(EnetTransport& transport) : m_transport(transport) {
  // Raised before the lock is asked for, since this count is what tells the thread to give way;
  // lowered once the lock is held.
  ++m_transport.m_callersWaiting;
  const Clock::time_point asked = Clock::now();
  m_transport.m_lock.lock();
  const std::uint64_t waited = std::uint64_t(
      std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - asked).count());
  --m_transport.m_callersWaiting;
  // A caller may reach ENet first after a pause of the whole process (a flush sends a
  // keep-alive on ENet's clock): the pause is left out before, as the thread would.
  if (m_transport.m_host) m_transport.StepOwnClock();
  // Keeps a maximum without a lock: a failed exchange reloads `longest`, so the loop ends as soon
  // as this wait is stored or another thread has stored one at least as long.
  std::uint64_t longest = g_enetCounters.longestCallerWait;
  while (waited > longest &&
         !g_enetCounters.longestCallerWait.compare_exchange_weak(longest, waited)) {
  }
}

EnetTransport::CallerLock::~CallerLock() { m_transport.m_lock.unlock(); }

ENetAddress EnetTransport::ToEnet(const NetAddress& address) {
  ENetAddress out;
  // ENet keeps the host in network byte order but the port in the machine's own, so only the host
  // is converted.
  out.host = ENET_HOST_TO_NET_32(address.ip);
  out.port = address.port;
  return out;
}

NetAddress EnetTransport::FromEnet(const ENetAddress& address) {
  NetAddress out;
  out.ip = ENET_NET_TO_HOST_32(address.host);
  out.port = address.port;
  return out;
}

std::string EnetTransport::Describe(const NetAddress& address) {
  return FormatIp(address.ip) + ":" + std::to_string(address.port);
}

// Everything the thread reads is set before it starts, because Create does not take the lock. On
// failure m_host is null again and ENet is released, so Listen can go on to its next port.
bool EnetTransport::Create(const ENetAddress* address, std::size_t peerCount) {
  if (!AcquireEnet()) return false;
  m_host = enet_host_create(address, peerCount, 1, 0, 0);
  if (!m_host) {
    ReleaseEnet();
    return false;
  }
  m_host->maximumPacketSize = kMaximumPacketSize;
  m_host->maximumWaitingData = kEnetWaitingLimit;
  m_host->intercept = &EnetTransport::InterceptCallback;
  m_host->checksum = &EnetTransport::ChecksumCallback;
  enet_socket_set_option(m_host->socket, ENET_SOCKOPT_BROADCAST, 1);
  m_socket = m_host->socket;
  m_lastHeard.assign(m_host->peerCount, Clock::time_point());
  m_held.assign(m_host->peerCount, 0);
  m_heldCount = 0;
  m_endTaken.assign(m_host->peerCount, 0);
  m_intake.assign(m_host->peerCount, SlotIntake());
  // Counts as a poll, so that a new endpoint does not take its caller for one that is away.
  m_lastPoll = Clock::now();
  m_lastStep = m_lastPoll;
  m_awayRoom = 0;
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

void EnetTransport::Destroy() {
  if (!m_host) return;
  m_stop = true;
  // Joined without holding the lock, which the thread may be waiting for. After this no other
  // thread touches the host, so the rest needs no lock.
  if (m_thread.joinable()) m_thread.join();
  // A run that gave way may have left the host without its socket; enet_host_destroy closes
  // whatever socket it finds there.
  RestoreSocket();
  enet_host_destroy(m_host);
  m_host = nullptr;
  m_connections.clear();
  m_names.clear();
  m_closing.clear();
  // Comes after the host is gone: destroying it frees the packets left, and those are charged off
  // against m_outboxes. What remains is taken off the process-wide count.
  g_enetCounters.outboxes -= m_outboxes.size();
  m_outboxes.clear();
  m_waitingMessages = 0;
  m_waitingBytes = 0;
  m_waitingCost = 0;
  m_knocking.clear();
  m_ticketed.clear();
  m_firstMessages.clear();
  ReleaseEnet();
  WriteLines();
}

void EnetTransport::WriteLines() {
  std::vector<std::string> lines;
  {
    CallerLock lock(*this);
    // The lines are swapped out under the lock and logged after it, so a slow log does not hold up
    // the thread.
    lines.swap(m_lines);
  }
  for (const std::string& line : lines) Log(line);
}

ConnectionId EnetTransport::NewId() {
  const ConnectionId id = m_nextConnection++;
  // Skips 0 when the counter wraps, as 0 stands for a failed Connect, the endpoint's own messages
  // and the search datagrams' turn.
  if (m_nextConnection == 0) m_nextConnection = 1;
  return id;
}

// Ties the id to the peer both ways: peer->data for IdOf, m_connections for Find. The per-slot
// records are started afresh, or the new connection would inherit the silence, work and gaps of
// the slot's last one.
void EnetTransport::Adopt(ENetPeer* peer, ConnectionId id) {
  peer->data = reinterpret_cast<void*>(std::uintptr_t(id));
  m_connections[id] = peer;
  m_lastHeard[std::size_t(peer - m_host->peers)] = OwnNow();
  m_endTaken[std::size_t(peer - m_host->peers)] = 0;
  SlotIntake& intake = m_intake[std::size_t(peer - m_host->peers)];
  intake = SlotIntake();
  intake.refilled = OwnNow();
  // ENet's own end of a connection whose data goes unacknowledged comes after the
  // session layer's judgement (EnetTransport.h).
  const enet_uint32 unacknowledged = 2 * m_settings.peerTimeoutMs;
  enet_peer_timeout(peer, 0, unacknowledged, unacknowledged);
  // A peer with nothing to say is heard through ENet's keep-alive, which goes after
  // this much silence: a few times within the time-out.
  enet_peer_ping_interval(
      peer, std::max<enet_uint32>(
                1, std::min<enet_uint32>(ENET_PEER_PING_INTERVAL, m_settings.peerTimeoutMs / 4)));
  KeepWindowOpen(peer);
}

void EnetTransport::Forget(ENetPeer* peer, bool dropWaiting) {
  // Read first, since peer->data is cleared at the end; from then on IdOf gives 0 for this peer.
  const ConnectionId id = IdOf(peer);
  m_connections.erase(id);
  m_names.erase(id);
  m_firstMessages.erase(id);
  // Kept for a connection that is closing: its outbox still has to drain, and its acknowledgements
  // are still matched against the slot's list.
  if (dropWaiting) DropWaiting(id);
  if (dropWaiting) m_intake[std::size_t(peer - m_host->peers)].unacknowledged.Clear();
  // Its slot is reset or let go next, which leaves ENet's dispatch queue as it should be.
  char& held = m_held[std::size_t(peer - m_host->peers)];
  if (held) Redispatch(peer), --m_heldCount;
  held = kNotHeld;
  peer->data = nullptr;
}

ENetPeer* EnetTransport::Find(ConnectionId connection) {
  auto it = m_connections.find(connection);
  return it == m_connections.end() ? nullptr : it->second;
}

bool EnetTransport::SendRaw(const NetAddress& to, const std::uint8_t* data, std::size_t size) {
  if (!m_host) return false;
  const ENetAddress address = ToEnet(to);
  ENetBuffer buffer;
  buffer.data = const_cast<std::uint8_t*>(data);
  buffer.dataLength = size;
  // Its own socket, also while a run has given way (GiveWay).
  return enet_socket_send(m_socket, &address, &buffer, 1) >= 0;
}

// Each counter is read on its own, so the figures need not belong to one instant. threadTime is
// kept in nanoseconds: 2,500,000 becomes 2500 microseconds.
EnetCounts GetEnetCounts() {
  EnetCounts counts;
  counts.datagrams = g_enetCounters.datagrams;
  counts.junk = g_enetCounters.junk;
  counts.refusedRequests = g_enetCounters.refusedRequests;
  counts.givenUpRequests = g_enetCounters.givenUpRequests;
  counts.largestBacklog = g_enetCounters.largestBacklog;
  counts.outboxes = g_enetCounters.outboxes;
  counts.longestCallerWait = std::chrono::microseconds(g_enetCounters.longestCallerWait.load());
  counts.threadTime = std::chrono::microseconds(g_enetCounters.threadTime.load() / 1000);
  counts.intakeWork = g_enetCounters.intakeWork;
  return counts;
}

void ResetLargestBacklog() { g_enetCounters.largestBacklog = 0; }

void ResetLongestCallerWait() { g_enetCounters.longestCallerWait = 0; }

// Only stores the settings; the host, socket and thread come with Listen or Open.
std::unique_ptr<Transport> MakeEnetTransport(const Settings& settings) {
  return std::unique_ptr<Transport>(new EnetTransport(settings));
}

}  // namespace dplay8
}  // namespace plat
