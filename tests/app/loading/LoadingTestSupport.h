#pragma once
// What the loading-screen and background-loader tests share: the platform millisecond
// counter under the test's control, a fresh desktop and loading screen, and the main
// thread's part of a load driven by hand (draws, then timer ticks until a condition
// holds or five seconds of real time have passed).

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "app/loading/OrinLoadingScreen.h"
#include "foundation/Timer.h"
#include "ui/Desktop.h"
#include "ui/OrinInterface.h"

namespace loadingtest {

inline std::atomic<uint32_t>& Now() {
  static std::atomic<uint32_t> now{10000};
  return now;
}

// Timer ticks (every open menu) until the condition holds; false after five seconds.
inline bool TickUntil(const std::function<bool()>& condition) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    cDesktop::GetInstance()->BroadcastTimer(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

class LoadingScreenFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Now() = 10000;
    cTimer::SetSystemTimeSource([] { return Now().load(); });
    OrinLoadingScreen::DestroyInstance();
    cDesktop::DestroyInstance();
    OrinInterface::SetIsMouseActive(true);
  }
  void TearDown() override {
    OrinLoadingScreen::DestroyInstance();
    cDesktop::DestroyInstance();
    OrinInterface::SetIsMouseActive(true);
    cTimer::SetSystemTimeSource(nullptr);
  }
  static OrinLoadingScreen* Screen() { return OrinLoadingScreen::GetInstance(); }
  // One frame's draw of every open menu.
  static void Draw() { cDesktop::GetInstance()->BroadcastDraw(0); }
  static bool TickUntil(const std::function<bool()>& condition) {
    return loadingtest::TickUntil(condition);
  }
};

}  // namespace loadingtest
