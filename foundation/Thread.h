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
  int GetPriority() const { return priority_; }
  bool IsJoinable() const { return m_joinable; }
  bool IsJoined() const { return joined_; }
  std::thread::id GetId() const { return id_; }
  bool operator==(const cThread& other) const { return id_ == other.id_; }
  bool operator!=(const cThread& other) const { return id_ != other.id_; }

  // Gives up the rest of the time slice.
  static void Yield();
  // Sleeps the calling thread.
  static void Sleep(unsigned milliseconds);

 private:
  bool m_joinable = true;
  bool joined_ = false;
  int priority_ = PRIORITY_NORMAL;
  std::thread thread_;
  std::thread::id id_;
};
