/*
 * Tests cTimer with a fake clock that moves when a test says so, which makes the elapsed times
 * exact. Time is added in Update, as the difference from the previous reading; the last test uses
 * the real clock.
 */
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
    m_timer.Start();
  }
  void TearDown() override { cTimer::SetSystemTimeSource(nullptr); }

  void Advance(uint32_t ms) {
    g_now += ms;
    m_timer.Update();
  }

  cTimer m_timer;
};

TEST_F(TimerTest, FreshTimerIsAllZero) {
  const cTimer fresh;
  EXPECT_EQ(fresh.GetTime(), 0);
  EXPECT_FALSE(fresh.IsPaused());
}

TEST_F(TimerTest, UpdatesAddElapsedTimeCappedAtOneSecond) {
  Advance(40);
  EXPECT_EQ(m_timer.GetTime(), 40);
  // A step of 5000 ms counts as 1000, so 40 becomes 1040.
  Advance(5000);
  EXPECT_EQ(m_timer.GetTime(), 1040);
  EXPECT_EQ(m_timer.Update(), g_now);  // same millisecond: nothing added
  EXPECT_EQ(m_timer.GetTime(), 1040);
  EXPECT_FLOAT_EQ(m_timer.GetSeconds(), 1.04f);
  EXPECT_EQ(cTimer::GetSystemTime(), g_now);
}

TEST_F(TimerTest, CounterWrapAroundIsOrdinaryElapsedTime) {
  g_now = 0xFFFFFFF0u;
  m_timer.Start();
  // The unsigned sum wraps to 0x10, yet the difference from 0xFFFFFFF0 is still 0x20.
  Advance(0x20);
  EXPECT_EQ(g_now, 0x10u);
  EXPECT_EQ(m_timer.GetTime(), 0x20);
}

TEST_F(TimerTest, PausedTimeIsNeverAddedLater) {
  Advance(10);
  m_timer.Pause();
  EXPECT_TRUE(m_timer.IsPaused());
  for (int turn = 0; turn < 150; ++turn) {
    // Each update moves the last reading on without adding time, so after the resume just the
    // final 7 ms count: 10 + 7 = 17.
    Advance(20);  // the main loop keeps updating during a 3 s pause
  }
  EXPECT_EQ(m_timer.GetTime(), 10);
  g_now += 7;
  m_timer.Resume();
  m_timer.Update();
  EXPECT_EQ(m_timer.GetTime(), 17);
}

TEST_F(TimerTest, WithoutUpdatesDuringAPauseTheResumeAddsTheCap) {
  m_timer.Pause();
  g_now += 3000;
  m_timer.Resume();
  // No update consumed the 3000 ms, so they arrive as one step and are capped at 1000.
  m_timer.Update();
  EXPECT_EQ(m_timer.GetTime(), 1000);
}

TEST_F(TimerTest, StartRestartsTheGameTime) {
  Advance(500);
  m_timer.Pause();
  m_timer.Start();
  EXPECT_EQ(m_timer.GetTime(), 0);
  EXPECT_FALSE(m_timer.IsPaused());
  EXPECT_EQ(&xGetGameClock(), &xGetGameClock());
}

TEST(TimerRealClockTest, SystemTimeIsMonotonic) {
  const uint32_t first = cTimer::GetSystemTime();
  const uint32_t second = cTimer::GetSystemTime();
  // The signed difference stays correct if the counter wraps between the two readings.
  EXPECT_LE(static_cast<int32_t>(first - second), 0);
}

}  // namespace
