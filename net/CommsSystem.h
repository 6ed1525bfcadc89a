#pragma once

#include <cstdint>

#include "foundation/Singleton.h"

// The network system as the game objects and the main loop see it: whether this
// peer hosts the game, whether the game is single-player, and the per-turn tick.
// A new system is a single-player game that does not host.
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

  // One turn of network work on the calling thread; with closeGames false a game
  // that ended is not closed during this turn. Counted until sessions exist.
  void Tick(bool closeGames);
  int GetTickCount() const { return m_ticks; }

 private:
  bool m_isHost;
  bool m_isSinglePlayerGame;
  std::uint32_t m_hostID;
  int m_ticks = 0;
};
