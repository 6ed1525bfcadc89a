// The ENet endpoint's admission (EnetTransport.h, Admission.h): requests for a
// connection let through to ENet or refused, room made for them among ENet's slots,
// and the knocks of the endpoint's own connections with the requests of the tickets
// that come back.
#include <map>

#include "compat/dplay8/enet/EnetTransport.h"

namespace plat {
namespace dplay8 {

// Called while ENet's received datagram is still in the host, and decides on it: true leaves the
// request to ENet, false drops it. The ticket is checked before any slot is touched, so a refused
// request never costs another its place.
bool EnetTransport::Admit(const NetAddress& from) {
  ConnectRequest request;
  if (!m_listening || m_shutdown ||
      !ReadConnectRequest(m_host->receivedData, m_host->receivedDataLength, &request)) {
    NoteJunk(&from);
    return false;
  }
  if (!m_tickets.Admits(from, request.data, Clock::now())) {
    ++g_enetCounters.refusedRequests;
    m_refused.Note(&from);
    return false;
  }
  // A request ENet has taken already, asked again: ENet answers it again in its slot.
  for (std::size_t i = 0; i < m_host->peerCount; ++i) {
    // Matched on both address and connect ID, so a repeat returns before room is made and gives up
    // no other request.
    const ENetPeer& peer = m_host->peers[i];
    if (peer.state != ENET_PEER_STATE_DISCONNECTED && Same(peer.address, m_host->receivedAddress) &&
        ENET_NET_TO_HOST_32(peer.connectID) == request.connectId)
      return true;
  }
  MakeRoomForRequest(from);
  return true;
}

// An address at its limit loses its own longest unheard request, even while slots are free.
// Otherwise a slot is given up only when none is free; if no peer is unserved either, nothing is
// reset and the request still goes on to ENet.
void EnetTransport::MakeRoomForRequest(const NetAddress& from) {
  // ENet keeps hosts in network order, and both the map's keys and the comparison below use that
  // form.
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
      // The address with most waiting requests pays first, and age breaks ties: with 3 waiting
      // from one address and 1 from another, the older of the 3 goes, even if the single one is
      // older still.
      continue;
    } else if (!oldest || waitingFrom[peer->address.host] > waitingFrom[oldest->address.host] ||
               (waitingFrom[peer->address.host] == waitingFrom[oldest->address.host] &&
                older(peer, oldest))) {
      oldest = peer;
    }
  }
  if (oldest) {
    const NetAddress gone = FromEnet(oldest->address);
    ++g_enetCounters.givenUpRequests;
    m_givenUp.Note(&gone);
    ResetPeer(oldest);
    // Looked for again, as the slot just reset may come before the one found earlier.
    free = FirstFree();
  }
  // ENet puts a new request in the first disconnected slot, so this is the one stamped; its age
  // then counts from now, not from the slot's previous use.
  if (free) m_lastHeard[std::size_t(free - m_host->peers)] = OwnNow();
}

ENetPeer* EnetTransport::FirstFree() const {
  for (std::size_t i = 0; i < m_host->peerCount; ++i)
    if (m_host->peers[i].state == ENET_PEER_STATE_DISCONNECTED) return &m_host->peers[i];
  return nullptr;
}

bool EnetTransport::IsWaitingRequest(ENetPeer* peer) {
  return IdOf(peer) == 0 && peer->state == ENET_PEER_STATE_ACKNOWLEDGING_CONNECT;
}

// Served connections and those still being made fall to the default and are never given up for a
// request.
bool EnetTransport::IsUnserved(ENetPeer* peer) const {
  // A closing connection is served: it delivers what was sent before its end.
  if (IdOf(peer) != 0 || IsClosing(*peer)) return false;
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

void EnetTransport::Knock(const Knocking& knocking) {
  const wire::Bytes knock = wire::WriteKnock(knocking.nonce);
  SendRaw(knocking.to, knock.data(), knock.size());
}

// Address and nonce must both match a pending knock. The entry moves to m_ticketed, so the same
// ticket coming twice finds nothing the second time; Knocks makes the connection later.
bool EnetTransport::TakeTicket(const NetAddress& from, std::uint64_t nonce, std::uint32_t ticket) {
  for (auto it = m_knocking.begin(); it != m_knocking.end(); ++it) {
    if (it->second.to == from && it->second.nonce == nonce) {
      m_ticketed.push_back(Ticketed{it->first, from, ticket});
      m_knocking.erase(it);
      return true;
    }
  }
  return false;
}

// Tickets are used on each call, ahead of the interval check, so a connection does not wait for
// the next round of knocks.
void EnetTransport::Knocks() {
  for (const Ticketed& ticketed : m_ticketed) {
    const ENetAddress address = ToEnet(ticketed.to);
    // The ticket travels as the connect data, which Admit reads at the other end. A null peer
    // means ENet could not start the connection, and its id ends with a Disconnected event.
    ENetPeer* peer = enet_host_connect(m_host, &address, 1, ticketed.ticket);
    if (peer) {
      Adopt(peer, ticketed.id);
    } else {
      m_firstMessages.erase(ticketed.id);
      TransportEvent out;
      out.kind = TransportEvent::Disconnected;
      out.connection = ticketed.id;
      Push(std::move(out));
    }
  }
  m_ticketed.clear();
  const Clock::time_point now = Clock::now();
  if (now < m_nextKnocks) return;
  m_nextKnocks = now + kKnockInterval;
  for (auto it = m_knocking.begin(); it != m_knocking.end();) {
    // Deadlines are looked at only in a round of knocks, so an expiry may be reported about an
    // interval late.
    if (now >= it->second.deadline) {
      m_firstMessages.erase(it->first);
      TransportEvent out;
      out.kind = TransportEvent::Disconnected;
      out.connection = it->first;
      Push(std::move(out));
      it = m_knocking.erase(it);
    } else {
      Knock(it->second);
      ++it;
    }
  }
}

}  // namespace dplay8
}  // namespace plat
