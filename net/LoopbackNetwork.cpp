/*
 * Routes messages between the CommsSystem objects of one process through a map from player id to a
 * pointer it does not own. A message for an unknown id is dropped, and a broadcast skips its
 * sender.
 */
#include "net/LoopbackNetwork.h"

void LoopbackNetwork::Attach(CommsSystem* peer) {
  m_peers[peer->GetMyID()] = peer;
  peer->SetTransport(this);
}

void LoopbackNetwork::Detach(CommsSystem* peer) {
  auto it = m_peers.find(peer->GetMyID());
  // If another system has since attached under this id, its entry stays.
  if (it != m_peers.end() && it->second == peer) m_peers.erase(it);
  peer->SetTransport(nullptr);
}

void LoopbackNetwork::Deliver(CommsSystem::PlayerID from, CommsSystem::PlayerID to,
                              const std::vector<std::uint8_t>& bytes) {
  auto it = m_peers.find(to);
  if (it != m_peers.end()) it->second->ReceiveMessage(from, bytes.data(), bytes.size());
}

void LoopbackNetwork::Broadcast(CommsSystem::PlayerID from,
                                const std::vector<std::uint8_t>& bytes) {
  for (auto& peer : m_peers)
    if (peer.first != from) peer.second->ReceiveMessage(from, bytes.data(), bytes.size());
}
