// The ENet endpoint's outbox (EnetTransport.h): what waits to be sent on each connection,
// given to ENet an origin's message at a time while little is unacknowledged, charged
// until ENet lets its packet go; and the connections held out of ENet's turns.

#include <algorithm>

#include "compat/dplay8/enet/EnetTransport.h"

namespace plat {
namespace dplay8 {

bool EnetTransport::Send(ConnectionId connection, const std::uint8_t* data, std::size_t size) {
  return Relay(connection, 0, data, size);
}

bool EnetTransport::Relay(ConnectionId connection, ConnectionId origin, const std::uint8_t* data,
                          std::size_t size) {
  CallerLock lock(*this);
  if (!Queue(connection, origin, data, size)) return false;
  Feed(connection);
  return true;
}

bool EnetTransport::Announce(ConnectionId connection, ConnectionId about, const std::uint8_t* data,
                             std::size_t size) {
  CallerLock lock(*this);
  if (!Queue(connection, 0, data, size, about)) return false;
  Feed(connection);
  return true;
}

std::size_t EnetTransport::Waiting(ConnectionId connection, ConnectionId origin) {
  CallerLock lock(*this);
  auto outbox = m_outboxes.find(connection);
  if (outbox == m_outboxes.end()) return 0;
  auto waiting = outbox->second.waiting.find(origin);
  return waiting == outbox->second.waiting.end() ? 0 : waiting->second;
}

std::size_t EnetTransport::Backlog(ConnectionId connection) {
  CallerLock lock(*this);
  auto outbox = m_outboxes.find(connection);
  return outbox == m_outboxes.end() ? 0 : outbox->second.backlog;
}

std::chrono::milliseconds EnetTransport::Lag(ConnectionId connection) {
  CallerLock lock(*this);
  return LagOf(connection);
}

std::chrono::milliseconds EnetTransport::LagOf(ConnectionId connection) const {
  auto found = m_outboxes.find(connection);
  if (found == m_outboxes.end()) return std::chrono::milliseconds(0);
  const Outbox& outbox = found->second;
  if (CatchingUp(outbox)) return std::chrono::milliseconds(0);
  // The oldest message given to ENet that the other side has not acknowledged: what waits in
  // the outbox waits for the sender's window, not for the reader. Until the endpoint last
  // emptied its socket, on its own clock: acknowledgements that came while its own process
  // paused are not yet read, and a pause of the peer's process with its own (one machine
  // standing still) is left out.
  if (outbox.given.empty() || m_lastEmptied <= outbox.given.front().at)
    return std::chrono::milliseconds(0);
  return std::chrono::duration_cast<std::chrono::milliseconds>(m_lastEmptied -
                                                               outbox.given.front().at);
}

bool EnetTransport::CatchingUp(const Outbox& outbox) {
  std::size_t most = 0;
  for (const auto& sample : outbox.backlogs) most = std::max(most, sample.second);
  return most > 0 && outbox.backlog <= most - most / 8;
}

void EnetTransport::SampleBacklogs() {
  const Clock::time_point now = OwnNow();
  const std::chrono::milliseconds timeout(m_settings.peerTimeoutMs);
  if (now - m_lastSampled < timeout / 8) return;
  m_lastSampled = now;
  for (auto& entry : m_outboxes) {
    auto& backlogs = entry.second.backlogs;
    backlogs.emplace_back(now, entry.second.backlog);
    while (now - backlogs.front().first > timeout) backlogs.pop_front();
  }
}

void EnetTransport::Hold(ConnectionId connection, bool hold) {
  CallerLock lock(*this);
  ENetPeer* peer = Find(connection);
  if (!peer) return;
  char& held = m_held[std::size_t(peer - m_host->peers)];
  if (bool(held) == hold) return;
  if (hold) {
    held = kHeld;
    ++m_heldCount;
  } else {
    Redispatch(peer);
    held = kNotHeld;
    --m_heldCount;
  }
}

bool EnetTransport::Queue(ConnectionId connection, ConnectionId origin, const std::uint8_t* data,
                          std::size_t size, ConnectionId about) {
  ENetPeer* peer = Find(connection);
  if (!peer || peer->state != ENET_PEER_STATE_CONNECTED) return false;
  auto made = m_outboxes.emplace(connection, Outbox());
  if (made.second) ++g_enetCounters.outboxes;
  Outbox& outbox = made.first->second;
  Queued queued{wire::Bytes(data, data + size), OwnNow(), ++outbox.stamps, 0, 0};
  if (about != 0) {
    queued.about = about;
    outbox.announcing[about] = queued.stamp;
  } else if (origin != 0) {
    auto announced = outbox.announcing.find(origin);
    if (announced != outbox.announcing.end()) queued.after = announced->second;
  }
  outbox.queues[origin].push_back(std::move(queued));
  const std::size_t cost = Cost(size);
  outbox.waiting[origin] += cost;
  outbox.backlog += cost;
  std::uint64_t largest = g_enetCounters.largestBacklog;
  while (m_listening && outbox.backlog > largest &&
         !g_enetCounters.largestBacklog.compare_exchange_weak(largest, outbox.backlog)) {
  }
  return true;
}

ENetPeer* EnetTransport::FedPeer(ConnectionId connection) {
  if (ENetPeer* peer = Find(connection)) return peer;
  for (const Closing& closing : m_closing) {
    if (closing.connection != connection || closing.endGiven) continue;
    ENetPeer* peer = &m_host->peers[closing.slot];
    return peer->connectID == closing.connectId ? peer : nullptr;
  }
  return nullptr;
}

bool EnetTransport::Feed(ConnectionId connection) {
  auto found = m_outboxes.find(connection);
  ENetPeer* peer = FedPeer(connection);
  if (found == m_outboxes.end() || !peer || peer->state != ENET_PEER_STATE_CONNECTED) return false;
  Outbox& outbox = found->second;
  bool fed = false;
  while (!outbox.queues.empty() && MayFeed(outbox, *peer)) {
    // The origin whose turn it is goes on while its turn lasts and it has a message that
    // may go; else the next origin that has one.
    auto turn = outbox.queues.find(outbox.turnOrigin);
    if (turn == outbox.queues.end() || outbox.turnCost >= kTurnCost ||
        !MayGo(outbox, turn->second.front())) {
      turn = outbox.queues.upper_bound(outbox.turnOrigin);
      for (std::size_t tried = 1;; ++tried, ++turn) {
        if (turn == outbox.queues.end()) turn = outbox.queues.begin();
        if (tried == outbox.queues.size() || MayGo(outbox, turn->second.front())) break;
      }
      outbox.turnOrigin = turn->first;
      outbox.turnCost = 0;
    }
    const ConnectionId origin = turn->first;
    Queued message = std::move(turn->second.front());
    turn->second.pop_front();
    if (turn->second.empty()) outbox.queues.erase(turn);
    if (message.about != 0) {
      auto announced = outbox.announcing.find(message.about);
      if (announced != outbox.announcing.end() && announced->second == message.stamp)
        outbox.announcing.erase(announced);
    }
    const std::size_t cost = Cost(message.bytes.size());
    outbox.turnCost += cost;
    if (SendPacket(peer, connection, origin, message, outbox.firstGiven + outbox.given.size())) {
      const std::size_t wire = WireCost(message.bytes.size(), peer->mtu);
      if (outbox.given.empty()) outbox.progressed = OwnNow();
      outbox.given.push_back(
          Given{wire, OwnNow(), false, peer->channels[0].outgoingReliableSequenceNumber});
      outbox.givenWire += wire;
      ++outbox.inFlight;
      outbox.inFlightBytes += message.bytes.size();
      fed = true;
    } else {
      ChargeOff(connection, origin, cost, nullptr);
    }
  }
  return fed;
}

bool EnetTransport::MayFeed(const Outbox& outbox, const ENetPeer& peer) const {
  if (outbox.givenWire >= kMaximumInFlight || outbox.given.size() >= kMaximumInFlightMessages ||
      outbox.inFlightBytes >= peer.reliableDataInTransit + kMaximumUnsent)
    return false;
  if (outbox.given.empty()) return true;
  const std::chrono::milliseconds silent = std::max<std::chrono::milliseconds>(
      kSilentAfter, std::chrono::milliseconds(
                        2 * m_intake[std::size_t(&peer - m_host->peers)].roundTrips.Timeout()));
  return OwnNow() - outbox.progressed < silent;
}

bool EnetTransport::MayGo(const Outbox& outbox, const Queued& first) {
  // Whether everything of the origin given before `stamp` has gone.
  auto gone = [&outbox](ConnectionId origin, std::uint64_t stamp) {
    auto queue = outbox.queues.find(origin);
    return queue == outbox.queues.end() || queue->second.front().stamp > stamp;
  };
  if (first.about != 0) return gone(first.about, first.stamp);
  return first.after == 0 || gone(0, first.after);
}

void EnetTransport::FeedAll() {
  bool fed = false;
  std::size_t given = 0;
  // Feeding a closing connection may let its outbox go (nothing of it is left).
  std::vector<ConnectionId> waiting;
  for (const auto& outbox : m_outboxes)
    if (!outbox.second.queues.empty()) waiting.push_back(outbox.first);
  for (ConnectionId connection : waiting) {
    // A caller waits: the rest is given next run.
    if (given >= std::size_t(kFedBeforeGivingWay) && m_callersWaiting > 0) {
      m_moreToTake = true;
      break;
    }
    auto outbox = m_outboxes.find(connection);
    if (outbox == m_outboxes.end()) continue;
    const std::size_t before = outbox->second.inFlight;
    fed = Feed(connection) || fed;
    outbox = m_outboxes.find(connection);
    if (outbox != m_outboxes.end() && outbox->second.inFlight > before)
      given += outbox->second.inFlight - before;
  }
  // The ends of closing connections whose outboxes are empty now.
  for (Closing& closing : m_closing) {
    if (closing.endGiven) continue;
    EndOnceFed(closing);
    fed = fed || closing.endGiven;
  }
  if (fed) m_flushNow = true;
}

std::size_t EnetTransport::WireCost(std::size_t size, enet_uint32 mtu) {
  const std::size_t fragment =
      mtu - sizeof(ENetProtocolHeader) - sizeof(enet_uint32) - sizeof(ENetProtocolSendFragment);
  if (size <= fragment) return size + sizeof(ENetProtocolSendReliable);
  return size + (size + fragment - 1) / fragment * sizeof(ENetProtocolSendFragment);
}

bool EnetTransport::SendPacket(ENetPeer* peer, ConnectionId connection, ConnectionId origin,
                               const Queued& message, std::uint64_t number) {
  const std::size_t size = message.bytes.size();
  ENetPacket* packet = enet_packet_create(message.bytes.data(), size, ENET_PACKET_FLAG_RELIABLE);
  if (!packet) return false;
  SentPacket* sent = new SentPacket{
      this, connection, origin, Cost(size), number, std::size_t(peer - m_host->peers), 0, nullptr};
  packet->userData = sent;
  packet->freeCallback = &EnetTransport::PacketFreed;
  const enet_uint16 before = peer->channels[0].outgoingReliableSequenceNumber;
  if (enet_peer_send(peer, 0, packet) != 0) {
    // Not charged yet: the caller charges off what was queued.
    sent->transport = nullptr;
    enet_packet_destroy(packet);
    return false;
  }
  // Its acknowledgements are looked for (TakeIntake).
  const enet_uint16 after = peer->channels[0].outgoingReliableSequenceNumber;
  SlotIntake& intake = m_intake[sent->slot];
  if (after != before) intake.unacknowledged.Given(enet_uint16(before + 1), after);
  // A message of one command (ENet puts it at the end of what it is to send): found at once
  // when its acknowledgement comes, for as long as its packet lives.
  if (after == enet_uint16(before + 1) && !enet_list_empty(&peer->outgoingCommands)) {
    ENetOutgoingCommand* command =
        reinterpret_cast<ENetOutgoingCommand*>(enet_list_back(&peer->outgoingCommands));
    if (command->packet == packet && command->reliableSequenceNumber == after &&
        command->command.header.channelID == 0) {
      intake.commands[after] = command;
      sent->sequence = after;
      sent->command = command;
    }
  }
  return true;
}

// ENet calls this where it lets a packet go: inside the calls made under the endpoint's
// lock, or in enet_host_destroy once the thread has ended.
void EnetTransport::PacketFreed(ENetPacket* packet) {
  SentPacket* sent = static_cast<SentPacket*>(packet->userData);
  packet->userData = nullptr;
  if (!sent) return;
  if (sent->transport) {
    // Its command is let go with it.
    if (sent->command) {
      auto& commands = sent->transport->m_intake[sent->slot].commands;
      auto listed = commands.find(sent->sequence);
      if (listed != commands.end() && listed->second == sent->command) commands.erase(listed);
    }
    sent->transport->ChargeOff(sent->connection, sent->origin, sent->cost, sent);
  }
  delete sent;
}

void EnetTransport::ChargeOff(ConnectionId connection, ConnectionId origin, std::size_t cost,
                              const SentPacket* sent) {
  auto found = m_outboxes.find(connection);
  if (found == m_outboxes.end()) return;
  Outbox& outbox = found->second;
  auto waiting = outbox.waiting.find(origin);
  if (waiting != outbox.waiting.end()) {
    waiting->second -= std::min(waiting->second, cost);
    if (waiting->second == 0) outbox.waiting.erase(waiting);
  }
  outbox.backlog -= std::min(outbox.backlog, cost);
  if (sent) {
    outbox.inFlight -= std::min<std::size_t>(outbox.inFlight, 1);
    outbox.inFlightBytes -= std::min(outbox.inFlightBytes, sent->cost - kMessageAllowance);
    // Out of the window once all given before it are let go too.
    if (sent->number >= outbox.firstGiven &&
        sent->number - outbox.firstGiven < outbox.given.size()) {
      outbox.given[std::size_t(sent->number - outbox.firstGiven)].done = true;
      outbox.progressed = OwnNow();
    }
    while (!outbox.given.empty() && outbox.given.front().done) {
      outbox.givenWire -= std::min(outbox.givenWire, outbox.given.front().wire);
      outbox.given.pop_front();
      ++outbox.firstGiven;
    }
  }
  ForgetOutboxIfDone(connection);
}

void EnetTransport::ForgetOutboxIfDone(ConnectionId connection) {
  auto found = m_outboxes.find(connection);
  if (found == m_outboxes.end() || m_connections.count(connection) != 0) return;
  if (found->second.backlog != 0 || !found->second.queues.empty()) return;
  m_outboxes.erase(found);
  --g_enetCounters.outboxes;
}

void EnetTransport::DropWaiting(ConnectionId connection) {
  auto found = m_outboxes.find(connection);
  if (found == m_outboxes.end()) return;
  std::vector<std::pair<ConnectionId, std::size_t>> dropped;
  for (const auto& queue : found->second.queues)
    for (const Queued& message : queue.second)
      dropped.emplace_back(queue.first, Cost(message.bytes.size()));
  found->second.queues.clear();
  found->second.announcing.clear();
  for (const auto& message : dropped) ChargeOff(connection, message.first, message.second, nullptr);
  // ENet may have let go of all that was sent already: everything was acknowledged, or
  // the other side's end reset the peer before its event was taken.
  ForgetOutboxIfDone(connection);
}

// A held connection is kept out of ENet's dispatch queue, its node linked to itself and
// marked as queued, so that ENet neither hands its messages over nor queues it again
// as more of them come (a removal of the node, as a reset does, changes nothing). One
// that is no longer connected is queued again, for its end.
void EnetTransport::WithholdHeld() {
  if (m_heldCount == 0) return;
  for (std::size_t i = 0; i < m_host->peerCount; ++i) {
    ENetPeer* peer = &m_host->peers[i];
    if (!m_held[i]) continue;
    const bool withheld = m_held[i] == kWithheld;
    if (peer->state == ENET_PEER_STATE_CONNECTED) {
      if (withheld) continue;
      if (peer->flags & ENET_PEER_FLAG_NEEDS_DISPATCH) enet_list_remove(&peer->dispatchList);
      peer->dispatchList.next = peer->dispatchList.previous = &peer->dispatchList;
      peer->flags |= ENET_PEER_FLAG_NEEDS_DISPATCH;
      m_held[i] = kWithheld;
    } else if (withheld) {
      Redispatch(peer);
    }
  }
}

void EnetTransport::Redispatch(ENetPeer* peer) {
  char& held = m_held[std::size_t(peer - m_host->peers)];
  if (held != kWithheld) return;
  held = kHeld;
  // Still marked as queued (a reset clears the mark).
  if (peer->flags & ENET_PEER_FLAG_NEEDS_DISPATCH)
    enet_list_insert(enet_list_end(&m_host->dispatchQueue), &peer->dispatchList);
}

}  // namespace dplay8
}  // namespace plat
