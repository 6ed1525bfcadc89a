#pragma once

#include <map>
#include <vector>

#include "net/CommsSystem.h"

// A transport inside one process: the attached systems reach each other by
// their local player ids. Messages wait in the receiver's queue until its
// next Tick.
class LoopbackNetwork : public CommsSystem::Transport {
 public:
  // Attaches the system under its GetMyID and makes it use this transport.
  void Attach(CommsSystem* peer);
  void Detach(CommsSystem* peer);

  void Deliver(CommsSystem::PlayerID from, CommsSystem::PlayerID to,
               const std::vector<std::uint8_t>& bytes) override;
  void Broadcast(CommsSystem::PlayerID from, const std::vector<std::uint8_t>& bytes) override;

 private:
  std::map<CommsSystem::PlayerID, CommsSystem*> m_peers;
};
