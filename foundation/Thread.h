#pragma once
// cThread: a joinable worker thread running one function; the loading screen runs
// its load functions on one. Destroying a running cThread waits for its function
// to return. Priorities: 0 below normal, 1 normal, 2 above normal (advisory here:
// every thread runs at the normal priority of the process).

#include <boost/function.hpp>

#include <thread>

class cThread {
 public:
  enum { PRIORITY_BELOW_NORMAL = 0, PRIORITY_NORMAL = 1, PRIORITY_ABOVE_NORMAL = 2 };

  // Starts the thread; it has its own copy of the function when this returns.
  // Throws std::exception("couldnt create thread") when no thread can be started.
  explicit cThread(const boost::function<void()>& function, int priority = PRIORITY_NORMAL);
  ~cThread();
  cThread(const cThread&) = delete;
  cThread& operator=(const cThread&) = delete;

  // Waits for the function to return, the first time only.
  void Join();
  void SetPriority(int priority);
  int GetPriority() const { return m_priority; }
  bool IsJoinable() const { return m_joinable; }
  bool IsJoined() const { return m_joined; }
  std::thread::id GetId() const { return m_id; }
  bool operator==(const cThread& other) const { return m_id == other.m_id; }
  bool operator!=(const cThread& other) const { return m_id != other.m_id; }

  // Gives up the rest of the time slice.
  static void Yield();
  // Sleeps the calling thread.
  static void Sleep(unsigned milliseconds);

 private:
  bool m_joinable = true;
  bool m_joined = false;
  int m_priority = PRIORITY_NORMAL;
  std::thread m_thread;
  std::thread::id m_id;
};
