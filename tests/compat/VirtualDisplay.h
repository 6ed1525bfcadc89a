#pragma once
// A virtual X display of its own (Xvfb, on the first free display number) for a test's
// life: its screen has the one size given, and so offers that one mode. A window manager
// (openbox) can be run on it for the test's life too.

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace testing_compat {

// A child process for a program that goes with the test (even when the test is killed),
// its output dropped: 0 in the child, which then runs the program; its id in the test.
inline pid_t ForkQuietChild() {
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    const int quiet = open("/dev/null", O_WRONLY);
    if (quiet >= 0) {
      dup2(quiet, 1);
      dup2(quiet, 2);
    }
  }
  return pid;
}

// Ends a child ForkQuietChild made, when there is one.
inline void EndChild(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

class VirtualDisplay {
 public:
  // The screen as Xvfb takes it: "<width>x<height>x<depth>".
  explicit VirtualDisplay(const std::string& screen) {
    int fds[2];
    if (pipe(fds) != 0) return;
    m_pid = ForkQuietChild();
    if (m_pid == 0) {
      close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten",
             "tcp", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    // The server writes its display number once it accepts connections.
    char text[16] = {};
    size_t length = 0;
    while (m_pid > 0 && length < sizeof text - 1) {
      const ssize_t got = read(fds[0], text + length, 1);
      if (got <= 0 || text[length] == '\n') break;
      ++length;
    }
    close(fds[0]);
    if (length > 0) m_name = ":" + std::string(text, length);
  }
  ~VirtualDisplay() { EndChild(m_pid); }
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  // ":n", or "" when the server did not start (Xvfb missing: scripts/setup.sh installs it).
  const std::string& name() const { return m_name; }

  // Ends the server now by the signal (SIGTERM as a session's end would, SIGKILL as a
  // crash), and waits until it is gone.
  void End(int signal) {
    if (m_pid <= 0) return;
    kill(m_pid, signal);
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
  }

 private:
  pid_t m_pid = -1;
  std::string m_name;
};

// The window manager openbox, on the display the environment's DISPLAY names, for a test's
// life. Whether it has begun to manage the display the test asks the display
// (_NET_SUPPORTING_WM_CHECK on the root window).
class WindowManager {
 public:
  WindowManager() {
    m_pid = ForkQuietChild();
    if (m_pid == 0) {
      execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~WindowManager() { EndChild(m_pid); }
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;

 private:
  pid_t m_pid = -1;
};

}  // namespace testing_compat
