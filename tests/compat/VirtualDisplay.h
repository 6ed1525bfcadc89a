#pragma once
// A virtual X display of its own (Xvfb, on the first free display number) for a test's
// life: its screen has the one size given, and so offers that one mode.

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace testing_compat {

class VirtualDisplay {
 public:
  // The screen as Xvfb takes it: "<width>x<height>x<depth>".
  explicit VirtualDisplay(const std::string& screen) {
    int fds[2];
    if (pipe(fds) != 0) return;
    m_pid = fork();
    if (m_pid == 0) {
      close(fds[0]);
      // The server goes with the test, even when the test is killed.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      const int quiet = open("/dev/null", O_WRONLY);
      if (quiet >= 0) {
        dup2(quiet, 1);
        dup2(quiet, 2);
      }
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
  ~VirtualDisplay() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
  }
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  // ":n", or "" when the server did not start (Xvfb missing: scripts/setup.sh installs it).
  const std::string& name() const { return m_name; }

 private:
  pid_t m_pid = -1;
  std::string m_name;
};

}  // namespace testing_compat
