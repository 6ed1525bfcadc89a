#include "foundation/Mutex.h"

#include <stdexcept>

cMutexLock::cMutexLock(cMutex& mutex, bool lockNow) : mutex_(&mutex) {
  if (lockNow) {
    Lock();
  }
}

cMutexLock::cMutexLock(cMutex* mutex, bool lockNow) : cMutexLock(*mutex, lockNow) {}

cMutexLock::~cMutexLock() {
  if (locked_) {
    mutex_->Unlock();
  }
}

void cMutexLock::Lock() {
  if (locked_) {
    throw std::runtime_error("mutex locked twice");
  }
  mutex_->Lock();
  locked_ = true;
}

void cMutexLock::Unlock() {
  if (!locked_) {
    throw std::runtime_error("mutex unlocked twice");
  }
  mutex_->Unlock();
  locked_ = false;
}
