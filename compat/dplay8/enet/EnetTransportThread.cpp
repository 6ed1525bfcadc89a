// The ENet endpoint's thread (EnetTransport.h): the runs of ENet over the socket, the
// intercept that sorts what is read, the datagrams ENet would stop at, the connections
// silent too long, and the reports of unwanted input.
#include <enet/time.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

#include "compat/dplay8/enet/Commands.h"
#include "compat/dplay8/enet/EnetTransport.h"

namespace plat {
namespace dplay8 {
namespace {

// The endpoint whose ENet host runs on this thread now, for the intercept callback.
thread_local EnetTransport* t_serving = nullptr;

}  // namespace

void EnetTransport::Serve() {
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
  if (next < 0) {
    StepOwnClock();
    m_lastEmptied = OwnNow();
    EndSilentConnections();
  }
  WatchClosing(next < 0);
  const std::uint16_t port = m_host->address.port;
  m_junk.Report(port, &m_lines);
  m_refused.Report(port, &m_lines);
  m_givenUp.Report(port, &m_lines);
  return next >= 0;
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
  const int result = enet_host_service(m_host, QueueHasRoom() ? &event : nullptr, 0);
  m_host->maximumWaitingData = kMaximumWaitingData;
  const ENetAddress last = m_host->receivedAddress;
  const bool lastSeen = m_readsInRun > 0 && !Same(m_lastRead, none) && Same(last, m_lastRead);
  if (result < 0) {
    NoteJunk(nullptr);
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
  if (m_flushNow) enet_host_flush(m_host);
  m_flushNow = false;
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
  m_host->maximumWaitingData = kMaximumWaitingData;
  ++m_readsInRun;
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
    // ENet reads the datagram next; the usual limit holds again from the next one on.
    m_host->maximumWaitingData = WaitingLimitFor(*peer);
    if (!enet_list_empty(&peer->dispatchedCommands) && BringsEnd()) TakeBeforeEnd(peer);
    return 0;
  }
  if (NamedSlot() == ENET_PROTOCOL_MAXIMUM_PEER_ID) return Admit(from) ? 0 : Taken();
  NoteJunk(&from);
  return Taken();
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
  if (peer->state == ENET_PEER_STATE_DISCONNECTED ||
      peer->address.host != m_host->receivedAddress.host ||
      peer->address.port != m_host->receivedAddress.port)
    return nullptr;
  return peer;
}

bool EnetTransport::CarriesChecksum(const ENetPeer& peer) {
  std::uint16_t field = 0;
  std::memcpy(&field, m_host->receivedData, sizeof field);  // SenderOf read it
  field = ENET_NET_TO_HOST_16(field);
  // A compressed datagram ENet drops (the endpoint has no compressor).
  if (field & ENET_PROTOCOL_HEADER_FLAG_COMPRESSED) return false;
  const std::size_t header =
      ((field & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) ? sizeof(ENetProtocolHeader) : sizeof field) +
      sizeof(enet_uint32);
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

std::size_t EnetTransport::WaitingLimitFor(const ENetPeer& peer) const {
  if (peer.channelCount == 0) return kMaximumWaitingData;
  // The messages ENet holds behind the gap, in order of their numbers.
  struct Held {
    const ENetListNode* at;
    const ENetListNode* end;
    bool Front(enet_uint16* sequence, enet_uint32* count, bool* complete) const {
      if (at == end) return false;
      const ENetIncomingCommand* held = reinterpret_cast<const ENetIncomingCommand*>(at);
      *sequence = held->reliableSequenceNumber;
      *count = held->fragmentCount;
      *complete = held->fragmentsRemaining == 0;
      return true;
    }
    void Pop() { at = at->next; }
  };
  const ENetChannel& channel = peer.channels[0];
  Held held{channel.incomingReliableCommands.sentinel.next,
            &channel.incomingReliableCommands.sentinel};
  const bool nothingToTake = enet_list_empty(&peer.dispatchedCommands);
  return WaitingLimitForDatagram(m_host->receivedData, m_host->receivedDataLength,
                                 channel.incomingReliableSequenceNumber, peer.totalWaitingData,
                                 nothingToTake, held, kMaximumWaitingData, kMaximumHeldAhead,
                                 m_host->maximumPacketSize);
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

void EnetTransport::LimitResends() {
  const enet_uint32 most =
      enet_uint32(std::min(kMaxResendInterval.count(), long(m_settings.peerTimeoutMs / 4)));
  for (std::size_t i = 0; i < m_host->peerCount; ++i) {
    ENetPeer& peer = m_host->peers[i];
    // ENet counts each resend as a loss: only then has an interval grown.
    if (peer.packetsLost == m_lossesSeen[i]) continue;
    m_lossesSeen[i] = peer.packetsLost;
    if (enet_list_empty(&peer.sentReliableCommands)) continue;
    const enet_uint32 limit =
        std::max(most, 2 * (peer.roundTripTime + 4 * peer.roundTripTimeVariance));
    for (ENetListNode* node = peer.sentReliableCommands.sentinel.next;
         node != &peer.sentReliableCommands.sentinel; node = node->next) {
      ENetOutgoingCommand* command = reinterpret_cast<ENetOutgoingCommand*>(node);
      command->roundTripTimeout = std::min(command->roundTripTimeout, limit);
    }
    // ENet looks again when the first sent is due.
    const ENetOutgoingCommand* first =
        reinterpret_cast<const ENetOutgoingCommand*>(peer.sentReliableCommands.sentinel.next);
    const enet_uint32 due = first->sentTime + first->roundTripTimeout;
    if (ENET_TIME_LESS(due, peer.nextTimeout)) peer.nextTimeout = due;
  }
}

void EnetTransport::EndSilentConnections() {
  const Clock::time_point now = OwnNow();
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
    out.silent = true;
    Forget(peer);
    // Tells the other side why, in case it still listens or comes back (a game stopped
    // for a while).
    SendEnd(peer, kHeardNothing);
    Push(std::move(out));
  }
}

void EnetTransport::WatchClosing(bool emptied) {
  const Clock::time_point now = OwnNow();
  const std::chrono::milliseconds timeout(m_settings.peerTimeoutMs);
  for (auto it = m_closing.begin(); it != m_closing.end();) {
    ENetPeer* peer = &m_host->peers[it->slot];
    if (!IsClosing(*peer)) {
      it = m_closing.erase(it);
      continue;
    }
    if (!emptied) {
      ++it;
      continue;
    }
    const bool silent = now - m_lastHeard[it->slot] >= timeout;
    // The end waits as its messages do: from when it was given.
    const std::chrono::milliseconds lag =
        std::max(LagOf(it->connection), std::chrono::duration_cast<std::chrono::milliseconds>(
                                            std::max(m_lastEmptied, it->since) - it->since));
    if (!silent && lag < timeout) {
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
    } else {
      m_lines.push_back("dplay8: " + it->name +
                        " takes too little of what was sent to it before the end of its "
                        "connection (" +
                        messages + ", " + bytes + " wait for it, the oldest for " +
                        std::to_string(lag.count()) + " ms, the peer time-out); let go");
    }
    it = m_closing.erase(it);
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
