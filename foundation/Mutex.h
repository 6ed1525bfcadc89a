#pragma once
// cMutex and its scoped lock cMutexLock guard the data that the main thread and
// the loading worker share (caches, the loading screen's hand-over). The mutex is
// recursive: the thread that holds it may take it again. One cMutexLock, though,
// must not lock twice or unlock twice ("mutex locked twice", "mutex unlocked twice").

#include <mutex>

class cMutex {
 public:
  cMutex() = default;
  cMutex(const cMutex&) = delete;
  cMutex& operator=(const cMutex&) = delete;

  void Lock() { m_mutex.lock(); }
  bool TryLock() { return m_mutex.try_lock(); }
  void Unlock() { m_mutex.unlock(); }

 private:
  std::recursive_mutex m_mutex;
};

class cMutexLock {
 public:
  explicit cMutexLock(cMutex& mutex, bool lockNow = true);
  explicit cMutexLock(cMutex* mutex, bool lockNow = true);
  ~cMutexLock();
  cMutexLock(const cMutexLock&) = delete;
  cMutexLock& operator=(const cMutexLock&) = delete;

  // Throws std::runtime_error("mutex locked twice") when this lock holds the mutex.
  void Lock();
  // Throws std::runtime_error("mutex unlocked twice") when it does not.
  void Unlock();
  bool IsLocked() const { return m_locked; }

 private:
  cMutex* m_mutex;
  bool m_locked = false;
};
