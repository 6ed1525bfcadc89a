// The ENet endpoint's thread (EnetTransport.h): the runs of ENet over the socket, the
// intercept that sorts what is read, the datagrams ENet would stop at, the connections
// silent too long, and the reports of unwanted input.
#include <enet/time.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>

#include <algorithm>
#include <cstring>

#include "compat/dplay8/enet/Commands.h"
#include "compat/dplay8/enet/EnetTransport.h"

namespace plat {
namespace dplay8 {
namespace {

// The endpoint whose ENet host runs on this thread now, for the intercept callback.
thread_local EnetTransport* t_serving = nullptr;

std::uint64_t ThreadTime() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::uint64_t(now.tv_sec) * 1000000000u + std::uint64_t(now.tv_nsec);
}

}  // namespace

void EnetTransport::Serve() {
  std::uint64_t counted = ThreadTime();
  while (!m_stop) {
    const std::uint64_t now = ThreadTime();
    g_enetCounters.threadTime += now - counted;
    counted = now;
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

Clock::time_point EnetTransport::OwnNow() const {
  const Clock::time_point now = Clock::now();
  return std::min(now, m_lastStep + kLongestStep) - m_leftOut;
}

void EnetTransport::StepOwnClock() {
  const Clock::time_point now = Clock::now();
  if (now - m_lastStep > kLongestStep) {
    const Clock::duration gap = now - m_lastStep - kLongestStep;
    m_leftOut += gap;
    LeaveOutOfEnet(gap);
  }
  m_lastStep = now;
}

void EnetTransport::LeaveOutOfEnet(Clock::duration gap) {
  const enet_uint32 ms =
      enet_uint32(std::chrono::duration_cast<std::chrono::milliseconds>(gap).count());
  if (ms == 0) return;
  for (std::size_t i = 0; i < m_host->peerCount; ++i) {
    ENetPeer& peer = m_host->peers[i];
    if (peer.state == ENET_PEER_STATE_DISCONNECTED) continue;
    for (ENetListNode* node = peer.sentReliableCommands.sentinel.next;
         node != &peer.sentReliableCommands.sentinel; node = node->next)
      reinterpret_cast<ENetOutgoingCommand*>(node)->sentTime += ms;
    // 0 stands for none.
    if (peer.earliestTimeout != 0)
      peer.earliestTimeout = std::max<enet_uint32>(1, peer.earliestTimeout + ms);
  }
}

bool EnetTransport::ServiceOnce() {
  if (!m_host) return false;
  StepOwnClock();
  RunEnet();
  // Whatever the socket holds: a busy endpoint may empty it seldom.
  SampleBacklogs();
  long next = NextDatagramSize();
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
  // Read up to now when the socket is empty; while it stays full (a flood), up to
  // kUnreadAtMost ago at the latest: whatever came before has been read meanwhile.
  bool judged = false;
  if (next < 0) {
    StepOwnClock();
    m_lastEmptied = OwnNow();
    judged = true;
  } else if (OwnNow() - m_lastEmptied > 2 * kUnreadAtMost) {
    m_lastEmptied = OwnNow() - kUnreadAtMost;
    judged = true;
  }
  if (judged) EndSilentConnections();
  WatchClosing(judged);
  const std::uint16_t port = m_host->address.port;
  m_junk.Report(port, &m_lines);
  m_refused.Report(port, &m_lines);
  m_givenUp.Report(port, &m_lines);
  return next >= 0 || m_moreToTake || m_flushNow;
}

void EnetTransport::RunEnet() {
  const ENetAddress none{};  // 0.0.0.0:0, nobody's
  m_host->receivedAddress = none;
  m_lastRead = none;
  m_readsInRun = 0;
  t_serving = this;
  // With the queue full, ENet reads and sends without handing its events over. A run
  // that may hand events over stops at the first; a connection comes up within it, so
  // that what comes with its acknowledgement is taken.
  WithholdHeld();
  ENetEvent event;
  m_runStart = Clock::now();
  m_gaveWay = false;
  const int result = enet_host_service(m_host, QueueHasRoom() ? &event : nullptr, 0);
  RestoreSocket();
  Lengthen();
  // ENet sends what it read called for once this run is over.
  if (m_gaveWay) m_flushNow = true;
  const ENetAddress last = m_host->receivedAddress;
  const bool lastSeen = m_readsInRun > 0 && !Same(m_lastRead, none) && Same(last, m_lastRead);
  if (result < 0) {
    // A run that gave way ends at its failed read, which is not the socket's.
    if (!m_gaveWay) NoteJunk(nullptr);
  } else if (!Same(last, none) && !lastSeen) {
    // The last datagram read was not one the intercept saw: an empty one.
    ++g_enetCounters.datagrams;
    const NetAddress from = FromEnet(last);
    NoteJunk(&from);
  }
  // A run that ends at an empty datagram from the sender of the last datagram ENet took
  // cannot be told from one that ends at an empty socket: a datagram found in the socket
  // after the run may have come since (while a player sends fast, one mostly has), so
  // it tells nothing, and such an empty datagram goes uncounted.
  if (result > 0) Take(event);
  TakeEvents();
  TakeEnds();
  LimitResends();
  // Acknowledgements read in this run make room for what waits in the outboxes.
  FeedAll();
  // What the run calls for goes now, unless a caller waits: then at the next run, right
  // after it (or with its own flush).
  if (m_flushNow && m_callersWaiting == 0) {
    enet_host_flush(m_host);
    m_flushNow = false;
  }
  t_serving = nullptr;
}

long EnetTransport::NextDatagramSize() {
  std::uint8_t byte;
  const ssize_t size = ::recv(m_host->socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT | MSG_TRUNC);
  return size < 0 ? -1 : long(size);
}

bool EnetTransport::DiscardNext(NetAddress* from) {
  std::uint8_t byte;
  sockaddr_in sender{};
  socklen_t length = sizeof sender;
  if (::recvfrom(m_host->socket, &byte, 1, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&sender),
                 &length) < 0)
    return false;
  ++g_enetCounters.datagrams;
  from->ip = ntohl(sender.sin_addr.s_addr);
  from->port = ntohs(sender.sin_port);
  return true;
}

int EnetTransport::Intercept() {
  m_checksumKnown = false;
  ++m_readsInRun;
  GiveWay();
  ++g_enetCounters.datagrams;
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
      if (!TakeTicket(from, nonce, ticket)) QueueDatagram(from, data, size, false);
    } else {
      wire::Probe probe;
      const bool proven = m_listening && wire::ReadProbe(data, size, &probe) &&
                          m_tickets.Admits(from, wire::TicketOf(probe.nonce), Clock::now());
      QueueDatagram(from, data, size, proven);
    }
    return Taken();
  }
  if (ENetPeer* peer = SenderOf()) {
    if (!CarriesChecksum(*peer)) {
      NoteJunk(&from);
      return Taken();
    }
    m_lastHeard[std::size_t(peer - m_host->peers)] = OwnNow();
    TakeIntake(peer);
    if (!enet_list_empty(&peer->dispatchedCommands) && BringsEnd()) TakeBeforeEnd(peer);
    return 0;
  }
  if (NamedSlot() == ENET_PROTOCOL_MAXIMUM_PEER_ID) return Admit(from) ? 0 : Taken();
  NoteJunk(&from);
  return Taken();
}

void EnetTransport::GiveWay() {
  if (m_callersWaiting == 0 || m_host->socket != m_socket) return;
  if (Clock::now() - m_runStart < kRunBeforeGivingWay) return;
  m_host->socket = ENET_SOCKET_NULL;
  m_gaveWay = true;
}

enet_uint32 EnetTransport::ChecksumCallback(const ENetBuffer* buffers, std::size_t count) {
  EnetTransport* transport = t_serving;
  // ENet checks a datagram it reads in its own buffer; any other it is about to send.
  if (transport && count > 0) {
    if (buffers[0].data != transport->m_host->receivedData) {
      transport->RestoreSocket();
    } else if (transport->m_checksumKnown) {
      // The intercept checked it already.
      transport->m_checksumKnown = false;
      return transport->m_knownChecksum;
    }
  }
  return enet_crc32(buffers, count);
}

int EnetTransport::InterceptCallback(ENetHost* host, ENetEvent*) {
  EnetTransport* transport = t_serving;
  return transport && transport->m_host == host ? transport->Intercept() : 0;
}

int EnetTransport::Taken() {
  m_host->receivedAddress = ENetAddress{};
  m_lastRead = ENetAddress{};
  return 1;
}

int EnetTransport::NamedSlot() const {
  std::uint16_t field = 0;
  if (m_host->receivedDataLength < sizeof field) return -1;
  std::memcpy(&field, m_host->receivedData, sizeof field);
  return ENET_NET_TO_HOST_16(field) & ENET_PROTOCOL_MAXIMUM_PEER_ID;
}

ENetPeer* EnetTransport::SenderOf() const {
  const int slot = NamedSlot();
  if (slot < 0 || std::size_t(slot) >= m_host->peerCount) return nullptr;
  ENetPeer* peer = &m_host->peers[slot];
  // And names its session, as ENet checks (it drops a datagram of another, a connection's
  // before in the slot).
  std::uint16_t field = 0;
  std::memcpy(&field, m_host->receivedData, sizeof field);  // NamedSlot read it
  const unsigned session = (ENET_NET_TO_HOST_16(field) & ENET_PROTOCOL_HEADER_SESSION_MASK) >>
                           ENET_PROTOCOL_HEADER_SESSION_SHIFT;
  if (peer->state == ENET_PEER_STATE_DISCONNECTED ||
      peer->address.host != m_host->receivedAddress.host ||
      peer->address.port != m_host->receivedAddress.port ||
      (peer->outgoingPeerID < ENET_PROTOCOL_MAXIMUM_PEER_ID && session != peer->incomingSessionID))
    return nullptr;
  return peer;
}

bool EnetTransport::CarriesChecksum(const ENetPeer& peer) {
  std::uint16_t field = 0;
  std::memcpy(&field, m_host->receivedData, sizeof field);  // SenderOf read it
  // A compressed datagram ENet drops (the endpoint has no compressor).
  if (ENET_NET_TO_HOST_16(field) & ENET_PROTOCOL_HEADER_FLAG_COMPRESSED) return false;
  const std::size_t header = EnetHeaderSize(m_host->receivedData);
  if (m_host->receivedDataLength < header) return false;
  std::uint8_t* checksum = m_host->receivedData + header - sizeof(enet_uint32);
  enet_uint32 carried = 0;
  std::memcpy(&carried, checksum, sizeof carried);
  std::memcpy(checksum, &peer.connectID, sizeof peer.connectID);
  ENetBuffer buffer;
  buffer.data = m_host->receivedData;
  buffer.dataLength = m_host->receivedDataLength;
  const enet_uint32 computed = enet_crc32(&buffer, 1);
  std::memcpy(checksum, &carried, sizeof carried);
  return computed == carried;
}

template <class Visit>
void EnetTransport::EachCommand(Visit visit) const {
  EachEnetCommand(m_host->receivedData, m_host->receivedDataLength,
                  [&visit](const ENetProtocol& command, std::size_t) { return visit(command); });
}

namespace {

// What an acknowledgement the peer sends costs ENet (PlanIntake): one of channel 0 is
// looked for from the head of what ENet sent, where it is moved first when its command is
// known and ENet sent it (ENet's look then finds it at once, behind the others this datagram
// acknowledges that were moved before it), else found after those given before it that are
// still there; one of ENet's own commands (its channel 0xFF) among the few of those on their
// way; any other acknowledges nothing.
struct Acknowledgements {
  Acknowledgements(ENetPeer& peer, Unacknowledged& given,
                   std::unordered_map<enet_uint16, ENetOutgoingCommand*>& commands,
                   RoundTrips& roundTrips, enet_uint32 serviceTime, std::size_t ownWindow,
                   int ownMost)
      : peer(peer),
        given(given),
        commands(commands),
        roundTrips(roundTrips),
        serviceTime(serviceTime),
        ownWindow(ownWindow),
        ownMost(ownMost) {}

  ENetPeer& peer;
  Unacknowledged& given;
  std::unordered_map<enet_uint16, ENetOutgoingCommand*>& commands;
  RoundTrips& roundTrips;
  enet_uint32 serviceTime;
  std::size_t ownWindow;
  int ownMost;
  int own = 0;
  // What the datagram's acknowledgements moved to the head so far: the last of them.
  ENetListNode* moved = nullptr;
  std::size_t movedCount = 0;
  // What is to go again and waits in ENet's list of what it is to send (sent before, so
  // not in the list of what it sent), read once: usually none, as ENet sends it at once.
  std::vector<const ENetOutgoingCommand*> toGoAgain;
  bool toGoAgainRead = false, toGoAgainWhole = false;

  ENetOutgoingCommand* Movable(enet_uint16 sequence) {
    auto found = commands.find(sequence);
    if (found == commands.end() || found->second->sendAttempts < 1) return nullptr;
    if (!toGoAgainRead) {
      toGoAgainRead = true;
      toGoAgainWhole = true;
      for (const ENetListNode* node = peer.outgoingCommands.sentinel.next;
           node != &peer.outgoingCommands.sentinel; node = node->next) {
        const ENetOutgoingCommand* command = reinterpret_cast<const ENetOutgoingCommand*>(node);
        if (command->sendAttempts < 1) break;
        if (toGoAgain.size() >= 64) {
          toGoAgainWhole = false;
          break;
        }
        toGoAgain.push_back(command);
      }
    }
    if (!toGoAgainWhole ||
        std::find(toGoAgain.begin(), toGoAgain.end(), found->second) != toGoAgain.end())
      return nullptr;
    return found->second;
  }
  bool Cost(enet_uint8 channel, enet_uint16 sequence, std::uint64_t* work) {
    if (channel == 0) {
      if (!given.Has(sequence)) return false;
      *work = Movable(sequence) ? 0 : given.Before(sequence) + movedCount;
      return true;
    }
    if (channel != 0xFF || own >= ownMost ||
        enet_uint16(peer.outgoingReliableSequenceNumber - sequence) >= ownWindow)
      return false;
    *work = given.Count() + ownWindow;
    return true;
  }
  void Take(enet_uint8 channel, enet_uint16 sequence, enet_uint16 sentTime) {
    // ENet passes over an acknowledgement of a datagram sent in its future.
    enet_uint32 sent = (serviceTime & 0xFFFF0000u) | sentTime;
    if ((sent & 0x8000) > (serviceTime & 0x8000)) sent -= 0x10000;
    if (ENET_TIME_LESS(serviceTime, sent)) return;
    if (channel != 0) {
      ++own;
      return;
    }
    // A round trip only of a message on its way, acknowledged with the time it last went
    // (one of an earlier try tells nothing of this one; one made up, nothing at all).
    auto found = commands.find(sequence);
    if (found != commands.end() && found->second->sendAttempts >= 1 &&
        enet_uint16(found->second->sentTime) == sentTime)
      roundTrips.Acknowledged(serviceTime, sentTime);
    ENetOutgoingCommand* command = Movable(sequence);
    if (command && peer.state != ENET_PEER_STATE_ZOMBIE) {
      ENetListNode* node = &command->outgoingCommandList;
      ENetListNode* position = moved ? moved->next : enet_list_begin(&peer.sentReliableCommands);
      if (position != node) {
        enet_list_remove(node);
        enet_list_insert(position, node);
      }
      moved = node;
      ++movedCount;
      commands.erase(sequence);
    }
    given.Acknowledged(sequence);
  }
};

}  // namespace

void EnetTransport::TakeIntake(ENetPeer* peer) {
  // ENet drops what comes for a connection it has ended.
  if (peer->state == ENET_PEER_STATE_ZOMBIE) return;
  const std::size_t slot = std::size_t(peer - m_host->peers);
  SlotIntake& intake = m_intake[slot];
  const Clock::time_point now = OwnNow();
  if (now > intake.refilled) {
    intake.work =
        std::min(double(kWorkBurst),
                 intake.work + std::chrono::duration<double>(now - intake.refilled).count() *
                                   double(kWorkPerSecond));
  }
  intake.refilled = now;
  if (intake.work >= double(kWorkBurst)) intake.overSince = Clock::time_point();
  // What ENet holds, as the last datagram's plan left it, unless ENet's list tells otherwise;
  // then read anew, charged as work. The intake holds the list to kMaximumHeldMessages and a
  // message in order; a longer one is read as far as that, and counts as full.
  double read = 0;
  if (!intake.known || !RefreshIntakeState(*peer, &intake.state)) {
    intake.state = ReadIntakeState(*peer, kMaximumHeldMessages + 2);
    intake.known = true;
    read = double(intake.state.held.size());
  }
  // ENet's walks pass over the held messages numbered beyond all of the datagram's, out of its
  // list while it reads it (HeldTail), found at the cost of a walk of their length.
  const HeldTail tail =
      FindHeldTail(*peer, intake.state, m_host->receivedData, m_host->receivedDataLength,
                   kShortenedAtLeast, std::size_t(std::max(0.0, intake.work - read)));
  IntakeLimits limits;
  limits.beyond = tail.beyond;
  limits.inOrder = kMaximumWaitingData;
  limits.inOrderMessages = kMaximumWaitingMessages;
  limits.heldAhead = kMaximumHeldAhead;
  limits.heldMessages = kMaximumHeldMessages;
  limits.maximumPacketSize = m_host->maximumPacketSize;
  limits.answer = kAnswerWork;
  limits.work = std::min<std::uint64_t>(
      kWorkPerDatagram, std::uint64_t(std::max(0.0, intake.work - read - double(tail.count))));
  Acknowledgements acknowledgements(*peer, intake.unacknowledged, intake.commands,
                                    intake.roundTrips, m_host->serviceTime,
                                    kOwnAcknowledgementWindow, kOwnAcknowledgements);
  std::uint8_t* data = m_host->receivedData;
  const std::size_t size = m_host->receivedDataLength;
  const bool gap = !intake.state.held.empty();
  Intake plan = PlanIntake(data, size, std::move(intake.state), limits, acknowledgements);
  intake.state = std::move(plan.after);
  intake.work -= double(plan.work) + read + double(tail.count);
  if (tail.count > 0) ShortenWalks(tail);
  g_enetCounters.intakeWork += plan.work;
  if (plan.overWork > 0 && intake.overSince == Clock::time_point()) intake.overSince = now;
  if (!gap)
    intake.gapSince = Clock::time_point();
  else if (plan.offersGap || intake.gapSince == Clock::time_point())
    intake.gapSince = now;
  m_host->receivedDataLength = CutDatagram(data, size, plan, peer->connectID);
  // ENet checks the checksum again: what was checked (and cut) here passes.
  const std::size_t header = EnetHeaderSize(data);  // CarriesChecksum found it whole
  if (m_host->receivedDataLength >= header) {
    std::memcpy(&m_knownChecksum, data + header - sizeof m_knownChecksum, sizeof m_knownChecksum);
    m_checksumKnown = true;
  }
}

void EnetTransport::ShortenWalks(const HeldTail& tail) {
  TakeOutHeldTail(tail);
  m_shortened = tail;
  // ENet's run ends after this datagram, before anything but its reading can touch the list
  // (Lengthen puts it back): its next read fails, as when it gives way.
  m_host->socket = ENET_SOCKET_NULL;
  m_gaveWay = true;
}

void EnetTransport::Lengthen() {
  if (!m_shortened.peer) return;
  const HeldTail tail = m_shortened;
  m_shortened = HeldTail();
  PutBackHeldTail(tail);
}

bool EnetTransport::BringsEnd() const {
  bool ends = false;
  EachCommand([&ends](const ENetProtocol& command) {
    ends =
        (command.header.command & ENET_PROTOCOL_COMMAND_MASK) == ENET_PROTOCOL_COMMAND_DISCONNECT;
    return !ends;
  });
  return ends;
}

void EnetTransport::TakeBeforeEnd(ENetPeer* peer) {
  char& taken = m_endTaken[std::size_t(peer - m_host->peers)];
  if (taken) return;
  taken = 1;
  enet_uint8 channel = 0;
  while (ENetPacket* packet = enet_peer_receive(peer, &channel)) {
    ENetEvent event{};
    event.type = ENET_EVENT_TYPE_RECEIVE;
    event.peer = peer;
    event.channelID = channel;
    event.packet = packet;
    Take(event);
  }
}

namespace {

// How far back a message of a connection's channel was numbered: the older, the larger;
// ENet's own commands (on no channel) come before all.
std::pair<std::size_t, int> AgeKey(const ENetPeer& peer, const ENetOutgoingCommand* command) {
  const std::size_t channel = command->command.header.channelID;
  if (channel >= peer.channelCount) return {0, 0};
  const enet_uint16 age = enet_uint16(peer.channels[channel].outgoingReliableSequenceNumber -
                                      command->reliableSequenceNumber);
  return {channel + 1, -int(age)};
}

bool IsMessage(const ENetPeer& peer, const ENetOutgoingCommand* command) {
  return command->command.header.channelID < peer.channelCount && command->packet != nullptr &&
         (command->command.header.command & ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE) != 0;
}

// Orders a connection's commands oldest first.
struct Older {
  const ENetPeer& peer;
  bool operator()(const ENetOutgoingCommand* a, const ENetOutgoingCommand* b) const {
    return AgeKey(peer, a) < AgeKey(peer, b);
  }
};

void OldestFirst(const ENetPeer& peer, std::vector<ENetOutgoingCommand*>* commands) {
  std::stable_sort(commands->begin(), commands->end(), Older{peer});
}

}  // namespace

void EnetTransport::LimitResends() {
  const enet_uint32 now = enet_time_get();
  for (std::size_t i = 0; i < m_host->peerCount; ++i) {
    ENetPeer* peer = &m_host->peers[i];
    if (peer->state == ENET_PEER_STATE_DISCONNECTED) continue;
    KeepWindowOpen(peer);
    PaceResends(i);
    MakeRoomForResends(peer);
  }
  m_lastPaced = now;
}

void EnetTransport::KeepWindowOpen(ENetPeer* peer) {
  // ENet sets its window to its largest, 64 KB, as the other side tells it its bandwidth
  // (every connection's first words), and narrows it by the throttle while round trips
  // grow past their usual spread: a link whose delay varies (a wide range reorders, a
  // loaded machine answers late) brought it down to one datagram a round trip.
  peer->windowSize = kEnetWindow;
  peer->packetThrottle = peer->packetThrottleLimit;
}

void EnetTransport::PaceResends(std::size_t slot) {
  ENetPeer& peer = m_host->peers[slot];
  if (enet_list_empty(&peer.sentReliableCommands)) return;
  // Each message waits for its acknowledgement as long as the round trips tell (RoundTrips),
  // and at most kMaxResendInterval (a quarter of the peer time-out at most), or that wait if
  // that is longer, up to twice the most: ENet doubles the wait each time it sends again,
  // which over a link that loses one datagram in twenty kept the oldest message of a window
  // unacknowledged for seconds, and the window with it; and one late acknowledgement (of a
  // datagram that waited for a game stopped for seconds) must not hold back every message
  // that goes again for that long.
  const enet_uint32 most =
      enet_uint32(std::min(kMaxResendInterval.count(), long(m_settings.peerTimeoutMs / 4)));
  const enet_uint32 limit = std::max(most, std::min(m_intake[slot].roundTrips.Timeout(), 2 * most));
  const enet_uint32 estimate = std::min(m_intake[slot].roundTrips.Timeout(), limit);
  // What ENet sent since the last look went last (it puts each message it sends at the end of
  // what it sent, what goes again among them).
  const ENetOutgoingCommand* front =
      reinterpret_cast<const ENetOutgoingCommand*>(peer.sentReliableCommands.sentinel.next);
  enet_uint32 due = front->sentTime + front->roundTripTimeout;
  for (ENetListNode* node = peer.sentReliableCommands.sentinel.previous;
       node != &peer.sentReliableCommands.sentinel; node = node->previous) {
    ENetOutgoingCommand* command = reinterpret_cast<ENetOutgoingCommand*>(node);
    if (ENET_TIME_LESS(command->sentTime, m_lastPaced)) break;
    command->roundTripTimeout = std::min(std::max(command->roundTripTimeout, estimate), limit);
    const enet_uint32 at = command->sentTime + command->roundTripTimeout;
    if (ENET_TIME_LESS(at, due)) due = at;
  }
  HurryOldest(&peer, estimate, &due);
  // ENet looks again when the first is due.
  peer.nextTimeout = due;
}

void EnetTransport::HurryOldest(ENetPeer* peer, enet_uint32 estimate, enet_uint32* due) {
  const SlotIntake& intake = m_intake[std::size_t(peer - m_host->peers)];
  // Only while the other side acknowledges (a game stopped, or a line down, hears the usual
  // tries), and never more often than kLeastHurriedMs.
  if (estimate == 0 || !intake.roundTrips.HeardWithin(m_host->serviceTime, estimate)) return;
  auto outbox = m_outboxes.find(IdOf(peer));
  if (outbox == m_outboxes.end()) return;
  const enet_uint32 interval = std::max<enet_uint32>(kLeastHurriedMs, estimate / 2);
  std::size_t hurried = 0, looked = 0;
  for (const Given& given : outbox->second.given) {
    if (hurried >= kUrgentMessages || ++looked > 4 * kUrgentMessages) break;
    if (given.done) continue;
    ++hurried;
    auto found = intake.commands.find(given.sequence);
    if (found == intake.commands.end()) continue;
    ENetOutgoingCommand* command = found->second;
    if (command->sendAttempts < 2 || command->sendAttempts >= kMostHurriedTries) continue;
    command->roundTripTimeout = std::min(command->roundTripTimeout, interval);
    const enet_uint32 at = command->sentTime + command->roundTripTimeout;
    if (ENET_TIME_LESS(at, *due)) *due = at;
  }
}

void EnetTransport::MakeRoomForResends(ENetPeer* peer) {
  // The messages due to be sent again lead ENet's list of what it is to send (it puts them
  // there as they fall due), among ENet's own commands.
  std::vector<ENetOutgoingCommand*> again;
  std::size_t length = 0;
  for (ENetListNode* node = peer->outgoingCommands.sentinel.next;
       node != &peer->outgoingCommands.sentinel; node = node->next) {
    ENetOutgoingCommand* command = reinterpret_cast<ENetOutgoingCommand*>(node);
    if (!IsMessage(*peer, command)) continue;
    if (command->sendAttempts < 1) break;
    again.push_back(command);
    length += command->fragmentLength;
  }
  if (again.empty()) return;
  const enet_uint32 window = std::max<enet_uint32>(
      peer->packetThrottle * peer->windowSize / ENET_PEER_PACKET_THROTTLE_SCALE, peer->mtu);
  const auto oldest = std::min_element(again.begin(), again.end(), Older{*peer});
  if (peer->reliableDataInTransit + (*oldest)->fragmentLength <= window) return;
  // ENet sends no more while what is on its way fills its window, though that is newer
  // than what is to go again: messages the other side did not take because it holds only
  // so many behind a gap, sent again and again ahead of the one that fills it, which never
  // goes (a window that losses narrowed to a datagram fills soon). The newest on their way
  // go back to the list, behind the older, until those fit: the other side takes what
  // fills its gap, then the rest.
  const std::pair<std::size_t, int> before = AgeKey(*peer, *oldest);
  for (ENetOutgoingCommand* command : again) enet_list_remove(&command->outgoingCommandList);
  std::vector<ENetOutgoingCommand*> newer;
  for (ENetListNode* node = peer->sentReliableCommands.sentinel.next;
       node != &peer->sentReliableCommands.sentinel; node = node->next) {
    ENetOutgoingCommand* command = reinterpret_cast<ENetOutgoingCommand*>(node);
    const std::pair<std::size_t, int> key = AgeKey(*peer, command);
    if (IsMessage(*peer, command) && key.first == before.first && before.second < key.second)
      newer.push_back(command);
  }
  OldestFirst(*peer, &newer);
  while (!newer.empty() && peer->reliableDataInTransit + length > window) {
    ENetOutgoingCommand* command = newer.back();
    newer.pop_back();
    enet_list_remove(&command->outgoingCommandList);
    peer->reliableDataInTransit -= command->fragmentLength;
    again.push_back(command);
  }
  // At the list's head, as ENet puts what falls due: ENet looks for what an acknowledgement
  // names among what it is to send no further than the first it has never sent.
  OldestFirst(*peer, &again);
  ENetListNode* head = peer->outgoingCommands.sentinel.next;
  for (ENetOutgoingCommand* command : again) enet_list_insert(head, &command->outgoingCommandList);
}

void EnetTransport::EndSilentConnections() {
  // As far as the socket was read.
  const Clock::time_point now = m_lastEmptied;
  const std::chrono::milliseconds timeout(m_settings.peerTimeoutMs);
  const Clock::time_point none;
  // Each connection to end, and why: silence, a gap it never fills, or work.
  std::vector<std::pair<ENetPeer*, EndReason>> ending;
  for (const auto& connection : m_connections) {
    ENetPeer* peer = connection.second;
    const std::size_t slot = std::size_t(peer - m_host->peers);
    const SlotIntake& intake = m_intake[slot];
    if (now - m_lastHeard[slot] >= timeout)
      ending.emplace_back(peer, kHeardNothing);
    else if (intake.gapSince != none && now - intake.gapSince >= 2 * timeout &&
             peer->channelCount > 0 &&
             !enet_list_empty(&peer->channels[0].incomingReliableCommands))
      ending.emplace_back(peer, kLeftAGap);
    else if (intake.overSince != none && now - intake.overSince >= timeout)
      ending.emplace_back(peer, kTooCostly);
  }
  for (const auto& end : ending) {
    ENetPeer* peer = end.first;
    TransportEvent out;
    out.kind = TransportEvent::Disconnected;
    out.connection = IdOf(peer);
    out.silent = end.second == kHeardNothing;
    if (!out.silent) out.cause = end.second;
    Forget(peer);
    // Tells the other side why, in case it still listens or comes back (a game stopped
    // for a while).
    SendEnd(peer, end.second);
    Push(std::move(out));
  }
}

void EnetTransport::WatchClosing(bool emptied) {
  const Clock::time_point now = OwnNow();
  const std::chrono::milliseconds timeout(m_settings.peerTimeoutMs);
  for (auto it = m_closing.begin(); it != m_closing.end();) {
    ENetPeer* peer = &m_host->peers[it->slot];
    if (!IsClosing(*peer)) {
      // Ended (by either side): what still waits of it cannot go.
      const ConnectionId connection = it->connection;
      it = m_closing.erase(it);
      DropWaiting(connection);
      continue;
    }
    if (!emptied) {
      ++it;
      continue;
    }
    const bool silent = m_lastEmptied - m_lastHeard[it->slot] >= timeout;
    // The end waits as its messages do: once given to ENet with nothing before it left
    // unacknowledged, from then on (ENet sends it then); what waits before it waits for the
    // sender's window or for the reader (LagOf).
    auto outbox = m_outboxes.find(it->connection);
    const bool before = outbox != m_outboxes.end() &&
                        (!outbox->second.queues.empty() || !outbox->second.given.empty());
    if (before || !it->endGiven) it->since = now;
    const std::chrono::milliseconds messagesLag = LagOf(it->connection);
    const std::chrono::milliseconds endLag = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::max(m_lastEmptied, it->since) - it->since);
    if (!silent && messagesLag < timeout && endLag < timeout) {
      ++it;
      continue;
    }
    const Undelivered left = Left(*it);
    const std::string messages = CountMessages(left.messages);
    const std::string bytes = std::to_string(left.bytes) + " bytes";
    if (silent) {
      m_lines.push_back("dplay8: " + it->name + ": nothing heard from it for the peer time-out (" +
                        std::to_string(m_settings.peerTimeoutMs) +
                        " ms) while the end of its connection waited, behind " + messages + " (" +
                        bytes + "); let go");
    } else if (messagesLag >= timeout) {
      m_lines.push_back("dplay8: " + it->name +
                        " takes too little of what was sent to it before the end of its "
                        "connection (" +
                        messages + ", " + bytes + " wait for it, the oldest for " +
                        std::to_string(messagesLag.count()) + " ms, the peer time-out); let go");
    } else {
      m_lines.push_back("dplay8: " + it->name +
                        " took all that was sent to it, but not the end of its connection, which "
                        "waited for it " +
                        std::to_string(endLag.count()) + " ms, the peer time-out; let go");
    }
    const ConnectionId connection = it->connection;
    it = m_closing.erase(it);
    DropWaiting(connection);
    SendEnd(peer, silent ? kHeardNothing : kFellBehind);
  }
}

void EnetTransport::NoteJunk(const NetAddress* from) {
  ++g_enetCounters.junk;
  m_junk.Note(from);
}

void EnetTransport::Tally::Note(const NetAddress* from) {
  if (m_count == 0) m_since = Clock::now();
  ++m_count;
  if (from) m_from = *from;
}

void EnetTransport::Tally::Report(std::uint16_t port, std::vector<std::string>* lines) {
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
                       ", and counted in the log every " + std::to_string(kReportInterval.count()) +
                       " s at most");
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

}  // namespace dplay8
}  // namespace plat
