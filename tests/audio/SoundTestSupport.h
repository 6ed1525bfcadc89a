#pragma once
// Shared by the sound system's tests: a scratch world (working folder served by the
// archive search path, settings folder) with a fake game clock, the debug log in a file
// of its own, and the sound system made fresh over the audio layer's null backend or a
// loopback device.

#include <gtest/gtest.h>

#include <algorithm>

#include "audio/SoundSystem.h"
#include "compat/freesl/FreeSLBackend.h"
#include "compat/freesl/null/NullFreeSLBackend.h"
#include "foundation/Logger.h"
#include "foundation/Timer.h"
#include "options/OptionsManager.h"
#include "tests/foundation/FileTestSupport.h"

namespace soundtest {

inline uint32_t& FakeCounter() {
  static uint32_t counter = 0;
  return counter;
}
inline uint32_t FakeNow() { return FakeCounter(); }

class SoundWorld : public filetest::World {
 protected:
  void SetUp() override {
    World::SetUp();
    xGetLogger().OpenPath(cString(m_root + "/log.txt"), 3, true);
    cTimer::SetSystemTimeSource(FakeNow);
    FakeCounter() = 5000;
    xGetGameClock().Start();
    SoundSystem::Destroy();
    OptionsManager::DestroyInstance();
  }
  void TearDown() override {
    SoundSystem::Destroy();
    OptionsManager::DestroyInstance();
    plat::InstallNullFreeSLBackend();
    cTimer::SetSystemTimeSource(nullptr);
    xGetLogger().Close();
    xGetLogger().Disable();
    World::TearDown();
  }
  // Moves the game clock on (at most a second an update, as the main loop does).
  static void Advance(int ms) {
    while (ms > 0) {
      const int step = std::min(ms, 1000);
      FakeCounter() += uint32_t(step);
      xGetGameClock().Update();
      ms -= step;
    }
  }
  std::string Log() const { return filetest::ReadFile(m_root + "/log.txt"); }
  static SoundSystem* Sound() { return SoundSystem::GetInstance(); }
};

}  // namespace soundtest
