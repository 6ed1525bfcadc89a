/*
 * Runs one function on a std::thread and waits for it at most once. The constructor starts the
 * worker, then records its id and priority; Join sets m_joined, which the destructor reads to
 * decide whether it still has to wait.
 */
#include "foundation/Thread.h"

#include <chrono>
#include <exception>
#include <system_error>

#include "foundation/Debug.h"

namespace {

class ThreadCreationError : public std::exception {
 public:
  const char* what() const noexcept override { return "couldnt create thread"; }
};

}  // namespace

cThread::cThread(const boost::function<void()>& function, int priority) {
  boost::function<void()> copy = function;
  try {
    m_thread = std::thread([work = std::move(copy)]() mutable {
      if (work) {
        work();
      }
    });
  } catch (const std::system_error&) {
    // Replaces the system's error, so that what() gives one fixed text whatever the cause.
    throw ThreadCreationError();
  }
  // Kept apart because m_thread loses its own id once it is joined or detached, and the
  // comparisons must still work after that.
  m_id = m_thread.get_id();
  SetPriority(priority);
}

cThread::~cThread() {
  if (m_joinable && !m_joined) {
    Join();
  }
}

void cThread::Join() {
  if (!m_joinable) {
    xAssertFailed("m_joinable", "Cant join non joinable thread");
    return;
  }
  if (m_joined) {
    return;
  }
  if (m_thread.joinable()) {
    if (m_thread.get_id() == std::this_thread::get_id()) {
      // A thread cannot wait for itself: let it go instead of deadlocking.
      xAssertFailed("res == WAIT_OBJECT_0", "");
      m_thread.detach();
    } else {
      m_thread.join();
    }
  }
  m_joined = true;
}

void cThread::SetPriority(int priority) {
  if (priority < PRIORITY_BELOW_NORMAL || priority > PRIORITY_ABOVE_NORMAL) {
    xAssertFailed("0", "unknown thread priority");
    priority = PRIORITY_NORMAL;
  }
  m_priority = priority;
}

void cThread::Yield() { std::this_thread::yield(); }

void cThread::Sleep(unsigned milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
