// The ENet endpoint's queue (EnetTransport.h): ENet's events taken into it on the
// thread while it has room (more while the caller is away), and Poll, which hands the
// queue over to the caller.

#include <algorithm>

#include "compat/dplay8/enet/EnetTransport.h"

namespace plat {
namespace dplay8 {

void EnetTransport::Poll(std::vector<TransportEvent>* events, std::size_t limit) {
  {
    CallerLock lock(*this);
    m_lastPoll = Clock::now();
    const std::size_t held = m_waitingCost;
    // One event of each connection in turn.
    while (!m_events.empty() && events->size() < limit) {
      auto turn = m_events.upper_bound(m_pollTurn);
      if (turn == m_events.end()) turn = m_events.begin();
      m_pollTurn = turn->first;
      std::deque<TransportEvent>& queue = turn->second;
      Unqueue(queue.front());
      events->push_back(std::move(queue.front()));
      queue.pop_front();
      if (queue.empty()) m_events.erase(turn);
    }
    // Back: the queue takes again what the caller took, and no more.
    m_awayRoom = UnderUsualBounds() ? 0 : std::min(m_awayRoom, held);
  }
  WriteLines();
}

bool EnetTransport::QueueHasRoom() {
  if (UnderUsualBounds()) return true;
  const std::chrono::milliseconds awayAfter(
      std::min(m_settings.awayAfterMs, m_settings.peerTimeoutMs / 4));
  if (Clock::now() - m_lastPoll >= awayAfter) m_awayRoom = kMaxAwayCost;
  return m_waitingCost < m_awayRoom;
}

void EnetTransport::TakeEvents() {
  ENetEvent event;
  m_moreToTake = false;
  for (int taken = 0; QueueHasRoom(); ++taken) {
    // A caller waits: the rest is taken next run.
    if (taken >= kEventsBeforeGivingWay && m_callersWaiting > 0) {
      m_moreToTake = true;
      break;
    }
    WithholdHeld();
    if (enet_host_check_events(m_host, &event) <= 0) break;
    Take(event);
  }
}

void EnetTransport::TakeEnds() {
  for (std::size_t i = 0; i < m_host->peerCount; ++i) {
    ENetPeer* peer = &m_host->peers[i];
    if (peer->state != ENET_PEER_STATE_ZOMBIE || IdOf(peer) == 0) continue;
    // What ENet would hand over for it: its end, with the other side's reason. ENet
    // dropped what it held undelivered of the peer as the end came (TakeBeforeEnd moved
    // that into the queue first).
    ENetEvent event{};
    event.type = ENET_EVENT_TYPE_DISCONNECT;
    event.peer = peer;
    event.data = peer->eventData;
    Take(event);
    ResetPeer(peer);
  }
}

void EnetTransport::Take(ENetEvent& event) {
  TransportEvent out;
  switch (event.type) {
    case ENET_EVENT_TYPE_CONNECT: {
      ConnectionId id = IdOf(event.peer);
      if (m_shutdown) {
        ResetPeer(event.peer);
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
        if (Queue(id, 0, first->second.data(), first->second.size())) Feed(id);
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
      if (event.data == kFellBehind || event.data == kTooMuchWaiting ||
          event.data == kHeardNothing || event.data == kLeftAGap || event.data == kTooCostly)
        out.reason = event.data;
      break;
    }
    case ENET_EVENT_TYPE_RECEIVE: {
      const ConnectionId id = IdOf(event.peer);
      const std::size_t size = event.packet->dataLength;
      if (id != 0) {
        out.kind = TransportEvent::Received;
        out.connection = id;
        out.bytes.assign(event.packet->data, event.packet->data + size);
        ++m_waitingMessages;
        m_waitingBytes += size;
        m_waitingCost += Cost(size);
      }
      enet_packet_destroy(event.packet);
      if (id == 0) return;
      break;
    }
    default:
      return;
  }
  Push(std::move(out));
}

void EnetTransport::Push(TransportEvent event) {
  const ConnectionId turn =
      event.kind == TransportEvent::Datagram ? kDatagramTurn : event.connection;
  m_events[turn].push_back(std::move(event));
}

void EnetTransport::QueueDatagram(const NetAddress& from, const std::uint8_t* data,
                                  std::size_t size, bool proven) {
  Pending& pending = m_datagrams[proven ? 1 : 0];
  if (m_shutdown || pending.count >= kMaxPendingDatagrams) return;
  std::size_t& fromSender = pending.from[from.ip];
  if (fromSender >= kMaxPendingDatagramsPerSender) return;
  TransportEvent event;
  event.kind = TransportEvent::Datagram;
  event.from = from;
  event.bytes.assign(data, data + size);
  event.proven = proven;
  Push(std::move(event));
  ++pending.count;
  ++fromSender;
}

void EnetTransport::Unqueue(const TransportEvent& event) {
  if (event.kind == TransportEvent::Datagram) {
    Pending& pending = m_datagrams[event.proven ? 1 : 0];
    --pending.count;
    auto it = pending.from.find(event.from.ip);
    if (it != pending.from.end() && --it->second == 0) pending.from.erase(it);
  } else if (event.kind == TransportEvent::Received) {
    --m_waitingMessages;
    m_waitingBytes -= event.bytes.size();
    m_waitingCost -= Cost(event.bytes.size());
  }
}

}  // namespace dplay8
}  // namespace plat
