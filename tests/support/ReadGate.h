#pragma once
// Holds a loading thread inside a read while the test's main thread works: the loading
// thread stops at a line it writes to the debug output there (a "Loading ..." or a
// "Could not read file ..." line) until it is let go. Tests of services shared by the
// loading screen's worker and the main thread use it to show that the main thread is
// answered while the worker reads: a lock held through the read would keep it waiting.

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "foundation/Debug.h"

namespace testsupport {

class ReadGate {
 public:
  // Far above what any step here takes on a loaded machine.
  static constexpr std::chrono::seconds kBound{60};

  ReadGate() : m_main(std::this_thread::get_id()) {
    xSetDebugOutputSink([this](const std::string& text) {
      if (std::this_thread::get_id() == m_main || m_line.empty() ||
          text.find(m_line) == std::string::npos || m_held.exchange(true))
        return;
      const auto end = std::chrono::steady_clock::now() + kBound;
      while (!m_release && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
  }
  ~ReadGate() { xSetDebugOutputSink(DebugOutputSink()); }
  ReadGate(const ReadGate&) = delete;
  ReadGate& operator=(const ReadGate&) = delete;

  // A read to hold: what it reads (for the trace), the line it writes there, and the
  // loading thread's step that reads it.
  struct Read {
    const char* what;
    const char* line;
    std::function<void()> load;
  };

  struct Outcome {
    bool held = false;      // the loading thread reached the line
    bool answered = false;  // the main thread's work ended while it was held there
    bool result = false;    // what the work answered
  };

  // Runs `load` on a loading thread, holds it at the first line that contains `line` (the
  // first thread to write one; the main thread never), and
  // meanwhile runs `work` (on a thread of its own, so that the test ends when it waits);
  // then lets the loading thread go and waits for both.
  Outcome WhileHeld(const std::string& line, const std::function<void()>& load,
                    const std::function<bool()>& work) {
    m_line = line;
    m_held = false;
    m_release = false;
    Outcome outcome;
    std::thread loader(load);
    const auto end = std::chrono::steady_clock::now() + kBound;
    while (!m_held && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    outcome.held = m_held;
    std::future<bool> worked = std::async(std::launch::async, work);
    outcome.answered = worked.wait_for(kBound) == std::future_status::ready;
    m_release = true;
    loader.join();
    outcome.result = worked.get();
    m_line.clear();
    return outcome;
  }

 private:
  const std::thread::id m_main;
  std::string m_line;  // set while no loading thread runs
  std::atomic<bool> m_held{false};
  std::atomic<bool> m_release{false};
};

}  // namespace testsupport
