/*
 * Tests cThread's lifetime, its copy of the function, its priority and its comparison. Joining,
 * directly or through the destructor, is what makes a result safe to check afterwards.
 */
#include "foundation/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "foundation/Debug.h"

namespace {

TEST(ThreadTest, DestroyingARunningThreadWaitsForItsFunction) {
  std::atomic<bool> finished{false};
  {
    // The inner scope destroys the thread while it is probably still asleep; finished lives
    // outside, so it can be checked afterwards.
    cThread thread([&finished] {
      cThread::Sleep(50);
      finished = true;
    });
    EXPECT_TRUE(thread.IsJoinable());
  }
  EXPECT_TRUE(finished);
}

TEST(ThreadTest, JoinWaitsOnceAndLaterJoinsDoNothing) {
  int runs = 0;
  cThread thread([&runs] { ++runs; });
  thread.Join();
  EXPECT_TRUE(thread.IsJoined());
  EXPECT_EQ(runs, 1);
  thread.Join();
  EXPECT_EQ(runs, 1);
}

TEST(ThreadTest, TheThreadRunsItsOwnCopyOfTheFunction) {
  std::atomic<int> seen{0};
  cThread* thread;
  {
    int value = 42;
    boost::function<void()> function = [value, &seen] { seen = value; };
    thread = new cThread(function);
    // Replacing the caller's function must not reach the thread, which still stores 42. The delete
    // below waits for it before seen is read.
    function = [] {};
  }
  delete thread;
  EXPECT_EQ(seen, 42);
}

TEST(ThreadTest, UnknownPriorityAssertsAndMeansNormal) {
  cDebugOutputCapture capture;
  cThread thread([] {}, 7);
  EXPECT_EQ(thread.GetPriority(), cThread::PRIORITY_NORMAL);
  EXPECT_TRUE(capture.Contains("ASSERT FAILED: 0\n\tunknown thread priority\n"));
  thread.SetPriority(cThread::PRIORITY_ABOVE_NORMAL);
  EXPECT_EQ(thread.GetPriority(), cThread::PRIORITY_ABOVE_NORMAL);
}

TEST(ThreadTest, ThreadsCompareByTheirIds) {
  cThread a([] {});
  cThread b([] {});
  EXPECT_TRUE(a == a);
  EXPECT_TRUE(a != b);
  cThread::Yield();
}

}  // namespace
