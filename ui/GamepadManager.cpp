#include "ui/GamepadManager.h"

#include "compat/xinput/XInput.h"

int GamepadManager::GetPadCount() const {
  int count = 0;
  for (bool connected : m_connected) count += connected ? 1 : 0;
  return count;
}

void PollXInputGamepads() {
  GamepadManager* manager = GamepadManager::GetInstance();
  for (int user = 0; user < plat::kPadCount; ++user) {
    plat::PadState state;
    manager->m_connected[user] = plat::GetPadState(user, &state) == plat::PadResult::Success;
  }
}
