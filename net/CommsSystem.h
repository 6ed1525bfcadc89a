#pragma once

#include <cstdint>

#include "foundation/Singleton.h"

// The network system as the game objects see it: whether this peer hosts the
// game and whether the game is single-player. A new system is a single-player
// game that does not host.
class CommsSystem : public Singleton<CommsSystem> {
 public:
  CommsSystem();
  ~CommsSystem();

  bool IsHost() const { return m_isHost; }
  bool IsSinglePlayerGame() const { return m_isSinglePlayerGame; }
  // The host's player id.
  std::uint32_t GetHostID() const { return m_hostID; }

  void SetIsHost(bool isHost) { m_isHost = isHost; }
  void SetSinglePlayerGame(bool singlePlayer) { m_isSinglePlayerGame = singlePlayer; }
  void SetHostID(std::uint32_t hostID) { m_hostID = hostID; }

 private:
  bool m_isHost;
  bool m_isSinglePlayerGame;
  std::uint32_t m_hostID;
};
