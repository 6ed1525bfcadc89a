// The ENet endpoint's queue (EnetTransport.h): ENet's events taken into it on the
// thread, each connection's share of it, the end of a connection that sends faster
// than it is read, and Poll, which hands the queue over to the caller.
#include <algorithm>

#include "compat/dplay8/enet/EnetTransport.h"

namespace plat {
namespace dplay8 {

void EnetTransport::Poll(std::vector<TransportEvent>* events, std::size_t limit) {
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

void EnetTransport::Take(ENetEvent& event) {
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

bool EnetTransport::Enqueue(ConnectionId id, std::size_t size) {
  Waiting& waiting = m_waiting[id];
  if (waiting.messages >= kMaxWaitingMessages || size > kMaxWaitingBytes - waiting.bytes)
    return false;
  ++waiting.messages;
  waiting.bytes += size;
  return true;
}

void EnetTransport::Unqueue(const NetAddress& from) {
  --m_datagrams;
  auto it = m_datagramsFrom.find(from.ip);
  if (it != m_datagramsFrom.end() && --it->second == 0) m_datagramsFrom.erase(it);
}

void EnetTransport::Unqueue(const TransportEvent& event) {
  auto it = m_waiting.find(event.connection);
  if (it == m_waiting.end()) return;
  --it->second.messages;
  it->second.bytes -= event.bytes.size();
  if (it->second.messages == 0) m_waiting.erase(it);
}

void EnetTransport::EndFlooding(ENetPeer* peer) {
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

}  // namespace dplay8
}  // namespace plat
