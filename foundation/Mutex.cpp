/*
 * Records in m_locked whether this guard holds the mutex, so the destructor releases only what is
 * still held.
 */
#include "foundation/Mutex.h"

#include <stdexcept>

cMutexLock::cMutexLock(cMutex& mutex, bool lockNow) : m_mutex(&mutex) {
  if (lockNow) {
    Lock();
  }
}

cMutexLock::cMutexLock(cMutex* mutex, bool lockNow) : cMutexLock(*mutex, lockNow) {}

cMutexLock::~cMutexLock() {
  if (m_locked) {
    m_mutex->Unlock();
  }
}

void cMutexLock::Lock() {
  if (m_locked) {
    throw std::runtime_error("mutex locked twice");
  }
  m_mutex->Lock();
  // Set after the mutex is taken, so a failed lock leaves nothing to release.
  m_locked = true;
}

void cMutexLock::Unlock() {
  if (!m_locked) {
    throw std::runtime_error("mutex unlocked twice");
  }
  m_mutex->Unlock();
  m_locked = false;
}
