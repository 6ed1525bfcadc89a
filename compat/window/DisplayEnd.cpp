// The ends of a process that come from outside its window: the display going away, and the
// system's requests to end (SIGINT, SIGTERM, and SIGHUP when the terminal closes).

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "compat/window/Window.h"
#include "compat/window/WindowBackend.h"

namespace plat {
namespace {

// Never destroyed: the display can be lost while the process ends.
struct DisplayEnd {
  std::mutex mutex;
  std::function<void(const std::string&)> report;
};

DisplayEnd& TheDisplayEnd() {
  static DisplayEnd* end = new DisplayEnd();
  return *end;
}

std::atomic<bool> g_displayLost{false};
std::atomic<void (*)()> g_lostHandler{nullptr};
// The thread ending the process for the lost display (none before).
std::atomic<std::thread::id> g_endingThread{std::thread::id()};

// Writes text to standard error with the system's call alone (safe in a signal handler).
void WriteError(const char* text, size_t length) {
  while (length > 0) {
    const ssize_t written = write(STDERR_FILENO, text, length);
    if (written <= 0) return;
    text += written;
    length -= static_cast<size_t>(written);
  }
}

template <size_t N>
void WriteError(const char (&text)[N]) {
  WriteError(text, N - 1);
}

// A request to end has come (SIGINT, SIGTERM or SIGHUP), and the pump has taken it.
std::atomic<bool> g_endRequested{false};
std::atomic<bool> g_endRequestTaken{false};
// The requests a person makes (SIGINT and SIGTERM together): the second ends the process at
// once.
std::atomic<int> g_personRequests{0};
// A SIGHUP has come.
std::atomic<bool> g_hungUp{false};

// What SIGINT and SIGTERM say at the first request a person makes and at a second.
struct EndSignalLines {
  int signal;
  const char* first;
  const char* second;
};

const EndSignalLines kPersonSignals[] = {
    {SIGINT, "SIGINT: the game ends; a second SIGINT ends it at once\n",
     "A second SIGINT: ending at once\n"},
    {SIGTERM, "SIGTERM: the game ends; a second SIGTERM ends it at once\n",
     "A second SIGTERM: ending at once\n"},
};

void WriteErrorText(const char* text) {
  size_t length = 0;
  while (text[length] != '\0') ++length;
  WriteError(text, length);
}

// Ignores the signal unless something already handles or ignores it.
void IgnoreIfDefault(int signal) {
  struct sigaction current {};
  if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) return;
  struct sigaction ignored {};
  ignored.sa_handler = SIG_IGN;
  sigemptyset(&ignored.sa_mask);
  sigaction(signal, &ignored, nullptr);
}

// SIGHUP: the terminal the game was started from closed. It never ends the game at once, as
// a terminal closing under a shell brings several at the same moment (the shell passes one
// to each of its jobs, the system sends one to the terminal's foreground group as the
// shell's end ends the session), with a SIGCONT for a stopped game. The game's writes to the
// closed terminal fail (the system answers them with an error from then on), and so do its
// writes to a pipe whose reader the hang-up ended, instead of ending the process (SIGPIPE).
void OnHangUp() {
  if (g_hungUp.exchange(true)) return;
  IgnoreIfDefault(SIGPIPE);
  g_endRequested = true;
  WriteErrorText("SIGHUP: the terminal closed; the game ends\n");
}

void TakeEndSignal(int signal) {
  if (signal == SIGHUP) {
    OnHangUp();
    return;
  }
  const EndSignalLines* lines = &kPersonSignals[0];
  for (const EndSignalLines& each : kPersonSignals)
    if (each.signal == signal) lines = &each;
  g_endRequested = true;
  if (g_personRequests.fetch_add(1) == 0) {
    WriteErrorText(lines->first);
    return;
  }
  WriteErrorText(lines->second);
  // The signal's own action ends the process, so whoever started it sees why it ended.
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  sigset_t unblocked;
  sigemptyset(&unblocked);
  sigaddset(&unblocked, signal);
  pthread_sigmask(SIG_UNBLOCK, &unblocked, nullptr);
  raise(signal);
  _exit(128 + signal);
}

// The handler. What it writes fails when standard error is a closed terminal (or a pipe
// whose reader ended): the code it interrupted finds errno as it left it.
void OnEndSignal(int signal) {
  const int error = errno;
  TakeEndSignal(signal);
  errno = error;
}

}  // namespace

void SetDisplayReport(std::function<void(const std::string& line)> report) {
  DisplayEnd& end = TheDisplayEnd();
  std::lock_guard<std::mutex> lock(end.mutex);
  end.report = std::move(report);
}

void TellDisplay(const std::string& line) {
  DisplayEnd& end = TheDisplayEnd();
  std::function<void(const std::string&)> report;
  {
    std::lock_guard<std::mutex> lock(end.mutex);
    report = end.report;
  }
  if (report) {
    report(line);
    return;
  }
  const std::string text = line + "\n";
  WriteError(text.data(), text.size());
}

void SetDisplayLostHandler(void (*handler)()) { g_lostHandler = handler; }

bool IsDisplayLost() { return g_displayLost.load(); }

void EndForLostDisplay(const std::string& display) {
  g_displayLost = true;
  const std::thread::id self = std::this_thread::get_id();
  std::thread::id none;
  if (!g_endingThread.compare_exchange_strong(none, self)) {
    // Found again: by the end's own work, which is given up; or on another thread, which
    // waits for the end.
    if (none == self) _exit(kDisplayLostExitCode);
    for (;;) pause();
  }
  // The end's work may wait on what the loss left behind (a lock of a library that was
  // reaching the display): it is given a few seconds.
  std::thread([] {
    std::this_thread::sleep_for(std::chrono::seconds(kDisplayLostGraceSeconds));
    WriteError("The end after the display was lost is taking too long: ending now\n");
    _exit(kDisplayLostExitCode);
  }).detach();
  TellDisplay("The display " + display +
              " was lost (the connection to its X server broke): the game ends (exit code " +
              std::to_string(kDisplayLostExitCode) + ")");
  if (void (*handler)() = g_lostHandler.load()) handler();
  _exit(kDisplayLostExitCode);
}

void CatchEndSignals() {
  static std::once_flag caught;
  std::call_once(caught, [] {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
      struct sigaction current {};
      if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
      struct sigaction action {};
      action.sa_handler = &OnEndSignal;
      sigemptyset(&action.sa_mask);
      action.sa_flags = SA_RESTART;
      sigaction(signal, &action, nullptr);
    }
  });
}

bool TakeEndRequest() {
  // Only the first request asks for an end: the others end the process themselves, or
  // nothing.
  if (!g_endRequested.load() || g_endRequestTaken.load()) return false;
  return !g_endRequestTaken.exchange(true);
}

}  // namespace plat
