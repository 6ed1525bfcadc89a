// The game clock read on another thread while the main loop moves it on (the loading
// screen's worker stamps what it loads with the game time): also under ThreadSanitizer.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "foundation/Timer.h"

namespace {

std::atomic<uint32_t> g_now{0};
uint32_t FakeNow() { return g_now.load(); }

TEST(TimerThreadTest, AnotherThreadReadsTheGameTimeAsTheMainLoopMovesItOn) {
  cTimer::SetSystemTimeSource(&FakeNow);
  cTimer clock;
  clock.Start();
  std::atomic<bool> done{false};
  std::vector<int32_t> readings;
  bool negative = false;
  std::thread reader([&] {
    while (!done.load()) {
      readings.push_back(clock.GetTime());
      if (clock.IsPaused() && clock.GetSeconds() < 0.0f) negative = true;
    }
    readings.push_back(clock.GetTime());
  });
  // Turns of the main loop, some of them paused.
  constexpr int kTurns = 20000;
  for (int turn = 0; turn < kTurns; ++turn) {
    if (turn % 1000 == 500) clock.Pause();
    if (turn % 1000 == 600) clock.Resume();
    g_now += 3;
    clock.Update();
  }
  done = true;
  reader.join();
  cTimer::SetSystemTimeSource(nullptr);

  const int32_t total = clock.GetTime();
  EXPECT_EQ(total, (kTurns - 20 * 100) * 3) << "a paused turn adds nothing";
  EXPECT_FALSE(negative);
  ASSERT_FALSE(readings.empty());
  EXPECT_EQ(readings.back(), total);
  for (size_t index = 1; index < readings.size(); ++index) {
    ASSERT_LE(readings[index - 1], readings[index]) << "the time read never goes back";
    ASSERT_GE(readings[index], 0);
  }
}

}  // namespace
