/*
 * Checks that a cMutexLock tracks its own state and throws on misuse, while the cMutex beneath it
 * is recursive for one thread and exclusive between threads. Whether the mutex is free is probed
 * from a second thread.
 */
#include "foundation/Mutex.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace {

void ExpectRuntimeError(void (*action)(cMutexLock&), cMutexLock& lock, const char* message) {
  try {
    action(lock);
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), message);
  }
}

// Whether another thread can take the mutex at this moment.
bool FreeForAnotherThread(cMutex& mutex) {
  bool taken = false;
  // The holding thread could take a recursive mutex again, so only another thread can tell. The
  // join makes its write to the flag visible here.
  std::thread other([&] {
    taken = mutex.TryLock();
    if (taken) {
      mutex.Unlock();
    }
  });
  other.join();
  return taken;
}

TEST(MutexTest, OneLockCannotLockOrUnlockTwice) {
  cMutex mutex;
  cMutexLock lock(mutex);
  EXPECT_TRUE(lock.IsLocked());
  ExpectRuntimeError([](cMutexLock& l) { l.Lock(); }, lock, "mutex locked twice");
  // The refused second Lock left the mutex held once, so one Unlock releases it.
  lock.Unlock();
  ExpectRuntimeError([](cMutexLock& l) { l.Unlock(); }, lock, "mutex unlocked twice");
}

TEST(MutexTest, ALockMadeUnlockedDoesNothing) {
  cMutex mutex;
  {
    cMutexLock lock(&mutex, false);
    EXPECT_FALSE(lock.IsLocked());
  }
  EXPECT_TRUE(FreeForAnotherThread(mutex));
}

TEST(MutexTest, TheHoldingThreadMayTakeItAgainOthersWait) {
  cMutex mutex;
  cMutexLock outer(mutex);
  cMutexLock inner(mutex);  // recursive: no deadlock
  EXPECT_FALSE(FreeForAnotherThread(mutex));
  inner.Unlock();
  outer.Unlock();
  EXPECT_TRUE(FreeForAnotherThread(mutex));
}

TEST(MutexTest, LocksSerialiseCounting) {
  cMutex mutex;
  int counter = 0;
  auto work = [&] {
    for (int i = 0; i < 50000; ++i) {
      cMutexLock lock(mutex);
      // Unlocked increments could get lost; with the lock, 2 * 50000 gives exactly 100000.
      ++counter;
    }
  };
  std::thread a(work);
  std::thread b(work);
  a.join();
  b.join();
  EXPECT_EQ(counter, 100000);
}

}  // namespace
