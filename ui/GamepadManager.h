#pragma once
// GamepadManager: the pads of users 0-3. What the shell needs of it: the per-turn
// update, the reset of every known pad on activation, and the XInput poll at start-up.

#include <cstdint>

#include "foundation/Singleton.h"

class GamepadManager : public Singleton<GamepadManager> {
 public:
  GamepadManager() = default;

  void Update(uint32_t /*milliseconds*/) {}
  void ResetAll() {}
  int GetPadCount() const;

 private:
  friend void PollXInputGamepads();
  bool m_connected[4] = {false, false, false, false};
};

// Reads the pads of users 0 to 3 and records which are connected.
void PollXInputGamepads();
