#include "foundation/Timer.h"

#include <gtest/gtest.h>

namespace {

uint32_t g_now = 0;
uint32_t FakeNow() { return g_now; }

class TimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_now = 100000;
    cTimer::SetSystemTimeSource(&FakeNow);
    timer.Start();
  }
  void TearDown() override { cTimer::SetSystemTimeSource(nullptr); }

  void Advance(uint32_t ms) {
    g_now += ms;
    timer.Update();
  }

  cTimer timer;
};

TEST_F(TimerTest, FreshTimerIsAllZero) {
  const cTimer fresh;
  EXPECT_EQ(fresh.GetTime(), 0);
  EXPECT_FALSE(fresh.IsPaused());
}

TEST_F(TimerTest, UpdatesAddElapsedTimeCappedAtOneSecond) {
  Advance(40);
  EXPECT_EQ(timer.GetTime(), 40);
  Advance(5000);
  EXPECT_EQ(timer.GetTime(), 1040);
  EXPECT_EQ(timer.Update(), g_now);  // same millisecond: nothing added
  EXPECT_EQ(timer.GetTime(), 1040);
  EXPECT_FLOAT_EQ(timer.GetSeconds(), 1.04f);
  EXPECT_EQ(cTimer::GetSystemTime(), g_now);
}

TEST_F(TimerTest, CounterWrapAroundIsOrdinaryElapsedTime) {
  g_now = 0xFFFFFFF0u;
  timer.Start();
  Advance(0x20);
  EXPECT_EQ(g_now, 0x10u);
  EXPECT_EQ(timer.GetTime(), 0x20);
}

TEST_F(TimerTest, PausedTimeIsNeverAddedLater) {
  Advance(10);
  timer.Pause();
  EXPECT_TRUE(timer.IsPaused());
  for (int turn = 0; turn < 150; ++turn) {
    Advance(20);  // the main loop keeps updating during a 3 s pause
  }
  EXPECT_EQ(timer.GetTime(), 10);
  g_now += 7;
  timer.Resume();
  timer.Update();
  EXPECT_EQ(timer.GetTime(), 17);
}

TEST_F(TimerTest, WithoutUpdatesDuringAPauseTheResumeAddsTheCap) {
  timer.Pause();
  g_now += 3000;
  timer.Resume();
  timer.Update();
  EXPECT_EQ(timer.GetTime(), 1000);
}

TEST_F(TimerTest, StartRestartsTheGameTime) {
  Advance(500);
  timer.Pause();
  timer.Start();
  EXPECT_EQ(timer.GetTime(), 0);
  EXPECT_FALSE(timer.IsPaused());
  EXPECT_EQ(&xGetGameClock(), &xGetGameClock());
}

TEST(TimerRealClockTest, SystemTimeIsMonotonic) {
  const uint32_t first = cTimer::GetSystemTime();
  const uint32_t second = cTimer::GetSystemTime();
  EXPECT_LE(static_cast<int32_t>(first - second), 0);
}

}  // namespace
