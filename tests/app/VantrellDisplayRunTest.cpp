// Runs the game executable on a copy of the demo data and ends it from outside, as the
// system would: its X display goes away (a virtual X server of its own, ended as a
// session's end and as a crash end it), it starts without any display, and it is asked
// to end (SIGTERM, SIGINT, SIGHUP) once, or more while its main thread is busy in a script
// that never returns; started with SIGHUP ignored, a SIGHUP does not end it; started from an
// interactive shell on a terminal of the test's own, that terminal closes. Every wait
// ends as soon as what it waits for is there and allows a generous time; a game still
// running after it is killed. Built on the thread configuration, the game runs under
// ThreadSanitizer and every report fails the test (tests/thread-libraries.tsan.supp leaves
// out the libraries not built with it).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "GameProcess.h"
#include "compat/window/Window.h"
#include "tests/compat/VirtualDisplay.h"

namespace {

typedef std::chrono::steady_clock Clock;

// The longest a wait lasts.
const std::chrono::seconds kLimit(apptest::kGameWaitSeconds);

// How many times the text is in the whole.
int Count(const std::string& whole, const std::string& text) {
  int found = 0;
  for (size_t at = whole.find(text); at != std::string::npos; at = whole.find(text, at + 1))
    ++found;
  return found;
}

// Whether the signal waits for the process to take it (sent to the process or to a thread).
bool IsPending(pid_t pid, int signal) {
  const std::string status = apptest::ReadFile("/proc/" + std::to_string(pid) + "/status");
  for (const char* field : {"\nShdPnd:", "\nSigPnd:"}) {
    const size_t at = status.find(field);
    if (at == std::string::npos) continue;
    const unsigned long long pending = std::strtoull(&status[at + 8], nullptr, 16);
    if (pending & (1ULL << (signal - 1))) return true;
  }
  return false;
}

// Waits until `ready` answers true; false, with a failure naming `what`, when `hopeless`
// answers true first (when given) or the limit passed.
bool WaitFor(const std::function<bool()>& ready, const std::string& what,
             const std::function<bool()>& hopeless = nullptr) {
  const auto until = Clock::now() + kLimit;
  while (!ready()) {
    if (Clock::now() > until || (hopeless && hopeless())) {
      ADD_FAILURE() << "never came: " << what;
      return false;
    }
    usleep(20 * 1000);
  }
  return true;
}

// The folder of one run of the game (documents, settings, runtime folder, its output and the
// sanitizer's reports), and what the run finds there.
class RunFolder {
 public:
  explicit RunFolder(const std::string& folder) : m_folder(folder) {
    for (const char* sub : {"/run", "/docs", "/config", "/home"})
      apptest::MakeFolders(m_folder + sub);
  }

  // The values of the game's environment (see apptest::GameEnvironment) that put everything
  // it keeps in the folder, the display's among them (none without `extra`).
  std::vector<std::string> Values(const std::vector<std::string>& extra) const {
    std::vector<std::string> values = {"DISPLAY",
                                       "WAYLAND_DISPLAY",
                                       "SDL_VIDEODRIVER",
                                       "ALSOFT_DRIVERS=null",
                                       "HOME=" + m_folder + "/home",
                                       "XDG_RUNTIME_DIR=" + m_folder + "/run",
                                       "XDG_CONFIG_HOME=" + m_folder + "/config",
                                       "VANTRELL_DOCUMENTS_DIR=" + m_folder + "/docs",
                                       "TSAN_OPTIONS=" + apptest::ThreadSanitizerOptions(m_folder)};
    values.insert(values.end(), extra.begin(), extra.end());
    return values;
  }

  const std::string& Folder() const { return m_folder; }
  std::string LogPath() const { return m_folder + "/docs/Vantrell/Debug Logs/Vantrell.txt"; }
  std::string Log() const { return apptest::ReadFile(LogPath()); }
  // What the game wrote on its standard output and error (when they went to a file).
  std::string Output() const { return m_folder + "/output.txt"; }
  std::string Settings() const {
    return apptest::ReadFile(m_folder + "/config/Morvane/Vantrell/settings");
  }
  std::string Reports() const { return apptest::ThreadSanitizerReports(m_folder); }

 private:
  std::string m_folder;
};

// One run of the game in a folder of its own, in the data folder given, with the environment
// the test runs in but for the display, which the values given name (none without them).
class GameRun : public RunFolder {
 public:
  GameRun(const std::string& folder, const std::string& data, const std::vector<std::string>& extra,
          bool hangupIgnored = false)
      : RunFolder(folder) {
    m_pid = apptest::StartGame(data, Values(extra), Output(), hangupIgnored);
    EXPECT_GT(m_pid, 0) << "could not start the game";
  }
  ~GameRun() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
  }
  GameRun(const GameRun&) = delete;
  GameRun& operator=(const GameRun&) = delete;

  // Waits until the file (the log, or the output) holds the text; false, with a failure,
  // when it did not within the limit or the game ended first.
  bool Await(const std::string& path, const std::string& text) {
    const auto until = Clock::now() + kLimit;
    while (apptest::ReadFile(path).find(text) == std::string::npos) {
      if (Clock::now() > until || Ended()) {
        ADD_FAILURE() << "the game never wrote \"" << text << "\"; its log:\n"
                      << Log() << "\nits output:\n"
                      << apptest::ReadFile(Output());
        return false;
      }
      usleep(50 * 1000);
    }
    return true;
  }
  bool AwaitLog(const std::string& text) { return Await(LogPath(), text); }

  void Signal(int signal) const {
    if (m_pid > 0) kill(m_pid, signal);
  }

  // Sends the signal and waits until the game took it: until its output holds the line the
  // game then writes (its start) or, without one, until the signal is no longer pending.
  bool SignalAndAwait(int signal, const std::string& line) {
    Signal(signal);
    if (!line.empty()) return Await(Output(), line);
    return WaitFor([&] { return !IsPending(m_pid, signal); },
                   "the game took signal " + std::to_string(signal) + " and plays on",
                   [&] { return Ended(); });
  }

  // Waits for the game's end and answers its wait status; -1, with a failure, when it is
  // still running after the limit (it is killed then).
  int AwaitEnd() {
    const auto until = Clock::now() + kLimit;
    while (!Ended()) {
      if (Clock::now() > until) {
        ADD_FAILURE() << "the game did not end; its log:\n" << Log();
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        m_pid = 0;
        return -1;
      }
      usleep(20 * 1000);
    }
    return m_status;
  }

 private:
  // Whether the game has ended (its status is kept then).
  bool Ended() {
    if (m_pid <= 0) return true;
    if (waitpid(m_pid, &m_status, WNOHANG) != m_pid) return false;
    m_pid = 0;
    return true;
  }

  pid_t m_pid = 0;
  int m_status = -1;
};

class VantrellDisplayRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vantrell-display-run-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_root = pattern;
    m_data = m_root + "/demo";
    apptest::CopyDemo(m_data, "tests/app/display-run/DisplayRun.lua");
  }
  void TearDown() override {
    if (m_root.empty()) return;
    const std::string command = "rm -rf '" + m_root + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
  }

  std::string m_root;
  std::string m_data;
};

const char kSettingSaved[] = "Display run: OnEnd saved the settings";
const char kSettingLine[] = "number \"DisplayRunEnded\" 1";

// The game plays on its X display, with or without a window manager, whose server then
// ends (as a session's end or a crash ends it): the game ends soon after with
// the display's exit code, names the lost display in its log and on its output, runs its
// scripts' OnEnd, which saves a setting, and waits on nothing.
TEST_F(VantrellDisplayRunTest, TheGameEndsSoonWhenItsDisplayGoesAwayKeepingItsSettings) {
  if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "no Xvfb";
  const bool openbox = std::system("command -v openbox >/dev/null 2>&1") == 0;
  const struct {
    const char* name;
    int signal;  // what ends the X server
    bool windowManager;
  } cases[] = {{"the server ends", SIGTERM, false},
               {"the server crashes", SIGKILL, false},
               {"the server ends under a window manager", SIGTERM, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.windowManager && !openbox) continue;
    testing_compat::VirtualDisplay server("1024x768x24");
    ASSERT_NE(server.name(), "") << "the X server did not start";
    // The window manager runs on the display the test's environment names.
    std::unique_ptr<testing_compat::WindowManager> windowManager;
    if (c.windowManager) {
      const char* display = std::getenv("DISPLAY");
      const std::string before = display ? display : "";
      setenv("DISPLAY", server.name().c_str(), 1);
      windowManager = std::make_unique<testing_compat::WindowManager>();
      if (display) {
        setenv("DISPLAY", before.c_str(), 1);
      } else {
        unsetenv("DISPLAY");
      }
    }
    GameRun game(m_root + "/" + std::to_string(&c - cases), m_data, {"DISPLAY=" + server.name()});
    ASSERT_TRUE(game.AwaitLog("Lua : OnLoaded: "));
    EXPECT_EQ(Count(game.Log(), "No display could be opened"), 0) << "it plays on the display";
    server.End(c.signal);
    const int status = game.AwaitEnd();
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), plat::kDisplayLostExitCode);
    const std::string lost = "The display " + server.name() +
                             " was lost (the connection to its X server broke): the game ends"
                             " (exit code 4)";
    const std::string log = game.Log();
    apptest::ExpectInOrder(log, {"Lua : OnLoaded: ", lost, "Lua : OnEnd: ", kSettingSaved});
    EXPECT_EQ(Count(log, lost), 1) << log;
    EXPECT_EQ(Count(apptest::ReadFile(game.Output()), lost), 1);
    EXPECT_NE(game.Settings().find(kSettingLine), std::string::npos) << game.Settings();
    EXPECT_EQ(game.Reports(), "") << "the sanitizer's reports";
  }
}

// The display goes away while a batch of the background loader, its load finished, stands
// behind its screen: the game ends as above, and waits for the loader's thread, which the
// process would otherwise leave ended but not waited for (a sanitizer's report).
TEST_F(VantrellDisplayRunTest, TheGameEndsSoonWhenItsDisplayGoesAwayBehindALoadingScreen) {
  if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "no Xvfb";
  testing_compat::VirtualDisplay server("1024x768x24");
  ASSERT_NE(server.name(), "") << "the X server did not start";
  GameRun game(m_root + "/batch", m_data,
               {"DISPLAY=" + server.name(), "VANTRELL_DISPLAY_RUN_BATCH=1"});
  ASSERT_TRUE(game.AwaitLog("Display run: behind the batch's screen"));
  server.End(SIGTERM);
  const int status = game.AwaitEnd();
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), plat::kDisplayLostExitCode);
  apptest::ExpectInOrder(game.Log(), {"Display run: behind the batch's screen",
                                      "was lost (the connection to its X server broke)",
                                      "Lua : OnEnd: ", kSettingSaved});
  EXPECT_NE(game.Settings().find(kSettingLine), std::string::npos) << game.Settings();
  EXPECT_EQ(game.Reports(), "") << "the sanitizer's reports";
}

// A display number no server answers on: none has its socket or its lock file.
std::string DisplayWithoutServer() {
  for (int number = 400; number < 1000; ++number) {
    const std::string n = std::to_string(number);
    if (access(("/tmp/.X11-unix/X" + n).c_str(), F_OK) != 0 &&
        access(("/tmp/.X" + n + "-lock").c_str(), F_OK) != 0)
      return ":" + n;
  }
  return std::string();
}

// Started without a display (none named, or one whose server is not there), the game draws
// offscreen, plays and ends as usual, and says once, on its output and in its log, that
// nothing is shown.
TEST_F(VantrellDisplayRunTest, WithoutADisplayTheGameSaysOnceThatItDrawsOffscreen) {
  const std::string absent = DisplayWithoutServer();
  ASSERT_NE(absent, "");
  const struct {
    const char* name;
    std::vector<std::string> environment;
    std::string line;
  } cases[] = {
      {"no display named", {}, "No display could be opened (DISPLAY is not set)"},
      {"no server", {"DISPLAY=" + absent}, "No display could be opened (DISPLAY=" + absent + ")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> environment = c.environment;
    environment.push_back("VANTRELL_FRAME_LIMIT=10");
    GameRun game(m_root + "/" + std::to_string(&c - cases), m_data, environment);
    const int status = game.AwaitEnd();
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string line = c.line + ": drawing offscreen, nothing is shown";
    const std::string log = game.Log();
    apptest::ExpectInOrder(log, {line, "Frame limit 10 reached", "Lua : OnEnd: "});
    EXPECT_EQ(Count(log, line), 1) << log;
    EXPECT_EQ(Count(apptest::ReadFile(game.Output()), line), 1);
    EXPECT_EQ(game.Reports(), "") << "the sanitizer's reports";
  }
}

// A signal sent to the game, and the start of the line it writes on its output as it takes
// it (none: it writes nothing).
struct SignalStep {
  int signal;
  std::string line;
};

const char kFirstSigterm[] = "SIGTERM: the game ends; a second SIGTERM ends it at once";
const char kFirstSigint[] = "SIGINT: the game ends; a second SIGINT ends it at once";
// The terminal the game was started from closed.
const char kHangUp[] = "SIGHUP: the terminal closed; the game ends";

// One request to end closes the game's window: it ends through its shutdown (OnEnd saves its
// setting) with exit code 0. A hang-up brings one SIGHUP or more, and a SIGTERM may follow
// it: neither a second SIGHUP nor that SIGTERM, come while OnEnd runs, ends the game at once.
// Started with SIGHUP ignored (as nohup starts it), the game keeps it ignored: a SIGHUP
// neither ends it nor counts as a request to end, so the SIGTERM after it is the first
// request.
TEST_F(VantrellDisplayRunTest, ARequestToEndEndsTheGameThroughItsShutdown) {
  const struct {
    const char* name;
    std::vector<SignalStep> steps;      // in this order, each once the game took the one before
    std::vector<SignalStep> duringEnd;  // then as OnEnd runs (it waits until the game took them)
    bool hangupIgnored;
    std::vector<std::string> said;    // on its output once each
    std::vector<std::string> unsaid;  // nowhere on its output
  } runs[] = {
      {"SIGTERM", {{SIGTERM, "SIGTERM: "}}, {}, false, {kFirstSigterm}, {}},
      {"SIGINT", {{SIGINT, "SIGINT: "}}, {}, false, {kFirstSigint}, {}},
      {"SIGHUP", {{SIGHUP, "SIGHUP: "}}, {}, false, {kHangUp}, {}},
      {"two SIGHUPs", {{SIGHUP, "SIGHUP: "}}, {{SIGHUP, ""}}, false, {kHangUp}, {"A second"}},
      {"SIGHUP, then SIGTERM",
       {{SIGHUP, "SIGHUP: "}},
       {{SIGTERM, "SIGTERM: "}},
       false,
       {kHangUp, kFirstSigterm},
       {"A second"}},
      {"SIGHUP ignored, then SIGTERM",
       {{SIGHUP, ""}, {SIGTERM, "SIGTERM: "}},
       {},
       true,
       {kFirstSigterm},
       {"SIGHUP"}},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.name);
    const std::string folder = m_root + "/" + std::to_string(&run - runs);
    const std::string released = folder + "/end-released";
    std::vector<std::string> extra = {"SDL_VIDEODRIVER=offscreen"};
    if (!run.duringEnd.empty()) extra.push_back("VANTRELL_DISPLAY_RUN_HOLD_END=" + released);
    GameRun game(folder, m_data, extra, run.hangupIgnored);
    ASSERT_TRUE(game.AwaitLog("Lua : OnLoaded: "));
    // The last signal before the end is only sent: the end may come before its line is read.
    for (size_t step = 0; step < run.steps.size(); ++step) {
      if (step + 1 == run.steps.size() && run.duringEnd.empty()) {
        game.Signal(run.steps[step].signal);
      } else {
        ASSERT_TRUE(game.SignalAndAwait(run.steps[step].signal, run.steps[step].line));
      }
    }
    if (!run.duringEnd.empty()) {
      ASSERT_TRUE(game.AwaitLog("Display run: OnEnd waits"));
      for (const SignalStep& step : run.duringEnd)
        ASSERT_TRUE(game.SignalAndAwait(step.signal, step.line));
      apptest::WriteFile(released, "");
    }
    const int status = game.AwaitEnd();
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    apptest::ExpectInOrder(game.Log(), {"Lua : OnLoaded: ", "OrinWinProc() - WM_DESTROY",
                                        "Lua : OnEnd: ", kSettingSaved});
    EXPECT_EQ(Count(game.Log(), "Lua : OnEnd: "), 1) << game.Log();
    EXPECT_NE(game.Settings().find(kSettingLine), std::string::npos) << game.Settings();
    const std::string output = apptest::ReadFile(game.Output());
    for (const std::string& line : run.said) EXPECT_EQ(Count(output, line), 1) << output;
    for (const std::string& text : run.unsaid) EXPECT_EQ(Count(output, text), 0) << output;
    EXPECT_EQ(game.Reports(), "") << "the sanitizer's reports";
  }
}

// The game's main thread is in a script that never returns: the first request to end can
// not be answered, and a person's second (SIGTERM or SIGINT) ends the process by its signal.
// SIGHUPs never do, however many come: after them, it takes two SIGTERMs still.
TEST_F(VantrellDisplayRunTest, ASecondRequestToEndEndsABusyGameAtOnce) {
  const struct {
    const char* name;
    std::vector<SignalStep> steps;  // the last ends the game
    std::vector<std::string> said;  // on its output once each
  } runs[] = {
      {"SIGTERM",
       {{SIGTERM, "SIGTERM: "}, {SIGTERM, ""}},
       {kFirstSigterm, "A second SIGTERM: ending at once"}},
      {"SIGINT",
       {{SIGINT, "SIGINT: "}, {SIGINT, ""}},
       {kFirstSigint, "A second SIGINT: ending at once"}},
      {"SIGINT, then SIGTERM",
       {{SIGINT, "SIGINT: "}, {SIGTERM, ""}},
       {kFirstSigint, "A second SIGTERM: ending at once"}},
      {"SIGHUPs, then SIGTERM",
       {{SIGHUP, "SIGHUP: "}, {SIGHUP, ""}, {SIGTERM, "SIGTERM: "}, {SIGTERM, ""}},
       {kHangUp, kFirstSigterm, "A second SIGTERM: ending at once"}},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.name);
    GameRun game(m_root + "/" + std::to_string(&run - runs), m_data,
                 {"SDL_VIDEODRIVER=offscreen", "VANTRELL_DISPLAY_RUN_BUSY=1"});
    ASSERT_TRUE(game.AwaitLog("Display run: busy for ever"));
    for (size_t step = 0; step + 1 < run.steps.size(); ++step)
      ASSERT_TRUE(game.SignalAndAwait(run.steps[step].signal, run.steps[step].line));
    game.Signal(run.steps.back().signal);
    const int status = game.AwaitEnd();
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), run.steps.back().signal);
    const std::string output = apptest::ReadFile(game.Output());
    for (const std::string& line : run.said) EXPECT_EQ(Count(output, line), 1) << output;
    EXPECT_EQ(game.Log().find("Lua : OnEnd: "), std::string::npos);
    EXPECT_EQ(game.Reports(), "") << "the sanitizer's reports";
  }
}

// While it lives, the test waits for the processes its children leave behind: the game,
// once the shell that started it has ended. Those that have ended when it goes are waited
// for then.
class OrphanKeeper {
 public:
  OrphanKeeper() { EXPECT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0); }
  ~OrphanKeeper() {
    prctl(PR_SET_CHILD_SUBREAPER, 0);
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
  }
  OrphanKeeper(const OrphanKeeper&) = delete;
  OrphanKeeper& operator=(const OrphanKeeper&) = delete;
};

// An interactive shell on a new pseudo-terminal, as a terminal window runs one; the test is
// the window: it types, and reads all that the shell and its jobs write, until it closes.
class Terminal {
 public:
  Terminal(const std::vector<std::string>& shell, const std::vector<std::string>& environment) {
    // Everything the shell needs is made before the fork: after it, the child only calls
    // what is safe there.
    std::vector<std::string> arguments = shell, values = environment;
    std::vector<char*> argv, envp;
    for (std::string& argument : arguments) argv.push_back(&argument[0]);
    argv.push_back(nullptr);
    for (std::string& value : values) envp.push_back(&value[0]);
    envp.push_back(nullptr);
    winsize size{};
    size.ws_row = 24;
    size.ws_col = 80;
    m_shell = forkpty(&m_master, nullptr, nullptr, &size);
    if (m_shell == 0) {
      // The shell and its jobs get every signal as from a desktop's terminal, whatever the
      // test was started with.
      for (const int signal :
           {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU, SIGCHLD})
        std::signal(signal, SIG_DFL);
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    EXPECT_GT(m_shell, 0) << "no pseudo-terminal";
    if (m_master >= 0) fcntl(m_master, F_SETFD, FD_CLOEXEC);
  }
  ~Terminal() {
    Close();
    if (m_shell > 0 && !ShellEnded()) {
      kill(m_shell, SIGKILL);
      waitpid(m_shell, nullptr, 0);
    }
  }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  void Type(const std::string& keys) {
    ASSERT_EQ(write(m_master, keys.data(), keys.size()), ssize_t(keys.size()));
  }

  // Reads what comes until `ready` answers true; false, with a failure naming `what`, when
  // it did not within the limit or the shell ended first.
  bool Await(const std::function<bool()>& ready, const std::string& what) {
    const auto until = Clock::now() + kLimit;
    while (!ready()) {
      if (Clock::now() > until || ShellEnded()) {
        ADD_FAILURE() << "never came: " << what << "; the terminal showed:\n" << m_screen;
        return false;
      }
      pollfd readable{m_master, POLLIN, 0};
      if (poll(&readable, 1, 50) > 0) {
        char buffer[4096];
        const ssize_t got = read(m_master, buffer, sizeof buffer);
        if (got > 0) m_screen.append(buffer, size_t(got));
      }
    }
    return true;
  }

  // The window closes: the terminal hangs up.
  void Close() {
    if (m_master >= 0) close(m_master);
    m_master = -1;
  }

  // Whether the shell has ended (it is waited for then).
  bool ShellEnded() {
    if (m_shell <= 0) return true;
    if (waitpid(m_shell, nullptr, WNOHANG) != m_shell) return false;
    m_shell = 0;
    return true;
  }

 private:
  int m_master = -1;
  pid_t m_shell = 0;
  std::string m_screen;
};

// A game that a shell started: the test waits for it once the shell has ended (see
// OrphanKeeper); one that ended before may have been waited for by the shell, its status
// unseen. It is killed when it is still there at the end of the test.
class AdoptedGame {
 public:
  explicit AdoptedGame(pid_t pid) : m_pid(pid) {}
  ~AdoptedGame() {
    if (!Ended()) kill(m_pid, SIGKILL);
  }
  AdoptedGame(const AdoptedGame&) = delete;
  AdoptedGame& operator=(const AdoptedGame&) = delete;

  bool Ended() {
    if (m_ended) return true;
    if (waitpid(m_pid, &m_status, WNOHANG) == m_pid) {
      m_seen = m_ended = true;
    } else if (kill(m_pid, 0) != 0 && errno == ESRCH) {
      m_ended = true;
    }
    return m_ended;
  }
  // Whether it ended with exit code 0 (or its status went unseen).
  bool ExitedWithZero() const {
    return !m_seen || (WIFEXITED(m_status) && WEXITSTATUS(m_status) == 0);
  }
  int Status() const { return m_status; }

 private:
  pid_t m_pid;
  int m_status = -1;
  bool m_seen = false;
  bool m_ended = false;
};

// Writes an empty file at its end.
class FileAtEnd {
 public:
  explicit FileAtEnd(const std::string& path) : m_path(path) {}
  ~FileAtEnd() { apptest::WriteFile(m_path, ""); }
  FileAtEnd(const FileAtEnd&) = delete;
  FileAtEnd& operator=(const FileAtEnd&) = delete;

 private:
  std::string m_path;
};

// The path of the program, found as a shell finds it (empty when there is none).
std::string ProgramPath(const std::string& name) {
  for (const char* folder : {"/usr/bin/", "/bin/", "/usr/local/bin/"}) {
    const std::string path = folder + name;
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return std::string();
}

// The state letter of the process in /proc ('T' stopped), or 0.
char ProcessState(pid_t pid) {
  const std::string stat = apptest::ReadFile("/proc/" + std::to_string(pid) + "/stat");
  const size_t name = stat.rfind(") ");
  return name == std::string::npos || name + 2 >= stat.size() ? 0 : stat[name + 2];
}

// The game is started from an interactive shell on a terminal, in the foreground (its output
// on the terminal, or through a pipe to a program that writes it there), as a person types
// its command, and the terminal closes under it (its window closed, a remote session
// dropped). Whatever the shell brings (bash passes a SIGHUP to each of its jobs as it ends,
// and the system sends one more to the terminal's foreground group as bash's end ends the
// session; the two come at the same moment or the second later, as bash's end takes its
// time; dash passes none on), with a SIGCONT when the game was stopped, and though its
// writes to the closed terminal fail, the game ends through its shutdown: OnEnd runs once
// and keeps its setting. OnEnd waits until the shell has ended and the game has taken every
// SIGHUP, so that they all come while the game ends.
TEST_F(VantrellDisplayRunTest, ClosingTheTerminalItWasStartedFromEndsTheGameThroughItsShutdown) {
  // What bash does as it ends, after passing its SIGHUP on: waits until the game took it.
  const std::string slowEnd =
      "trap 'while grep -qs \"^ShdPnd:.*[13579bdf]$\" /proc/$(cat game.pid)/status; do sleep "
      "0.01; done' EXIT\n";
  const struct {
    const char* name;
    const char* shell;
    std::string before;  // typed before the game's command
    const char* after;   // what the command line adds after the game
    bool stopped;        // stopped (^Z) when the terminal closes
  } cases[] = {
      {"bash, in the foreground", "bash", "", "", false},
      {"bash, in the foreground, ending after the game took its SIGHUP", "bash", slowEnd, "",
       false},
      {"bash, stopped", "bash", "", "", true},
      {"bash, its output through a pipe", "bash", "", " 2>&1 | cat", false},
      {"dash, in the foreground", "dash", "", "", false},
  };
  const OrphanKeeper keeper;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string shell = ProgramPath(c.shell);
    if (shell.empty()) {
      std::printf("no %s: \"%s\" left out\n", c.shell, c.name);
      continue;
    }
    const RunFolder run(m_root + "/terminal-" + std::to_string(&c - cases));
    // OnEnd waits until this file is there; it is there at the latest when the run ends.
    const std::string released = run.Folder() + "/end-released";
    const FileAtEnd release(released);
    std::vector<std::string> arguments = {shell};
    if (std::string(c.shell) == "bash")
      arguments.insert(arguments.end(), {"--norc", "--noprofile"});
    arguments.push_back("-i");
    Terminal terminal(arguments, apptest::GameEnvironment(
                                     run.Values({"SDL_VIDEODRIVER=offscreen", "TERM=dumb", "PS1=$ ",
                                                 "ENV", "HISTFILE=" + run.Folder() + "/history",
                                                 "VANTRELL_DISPLAY_RUN_HOLD_END=" + released})));
    // The game's process id, written by the command before it becomes the game.
    const std::string pidFile = run.Folder() + "/game.pid";
    terminal.Type("cd '" + run.Folder() + "'\n" + c.before);
    terminal.Type("(cd '" + m_data +
                  "' && exec sh -c 'echo $$ > \"$1.new\" && mv \"$1.new\" \"$1\" && exec \"$0\" "
                  "-r 640x480' '" +
                  vantrelltest::GameProgram() + "' '" + pidFile + "')" + c.after + "\n");
    ASSERT_TRUE(
        terminal.Await([&] { return run.Log().find("Lua : OnLoaded: ") != std::string::npos; },
                       "the game's first screen"));
    const pid_t game = std::atoi(apptest::ReadFile(pidFile).c_str());
    ASSERT_GT(game, 0);
    AdoptedGame adopted(game);
    if (c.stopped) {
      terminal.Type("\x1a");
      ASSERT_TRUE(terminal.Await([&] { return ProcessState(game) == 'T'; }, "the game stopped"));
    }
    terminal.Close();
    // Once its shell has ended, every signal of the hang-up has been sent, and the game is
    // the test's to wait for. It ends once they are all taken.
    ASSERT_TRUE(WaitFor([&] { return terminal.ShellEnded(); }, "the shell's end"));
    ASSERT_TRUE(
        WaitFor([&] { return run.Log().find("Display run: OnEnd waits") != std::string::npos; },
                "OnEnd", [&] { return adopted.Ended(); }));
    ASSERT_TRUE(WaitFor([&] { return !IsPending(game, SIGHUP); }, "the SIGHUPs taken",
                        [&] { return adopted.Ended(); }));
    apptest::WriteFile(released, "");
    ASSERT_TRUE(WaitFor([&] { return adopted.Ended(); }, "the game's end"));
    EXPECT_TRUE(adopted.ExitedWithZero()) << "status " << adopted.Status();
    const std::string log = run.Log();
    apptest::ExpectInOrder(
        log, {"Lua : OnLoaded: ", "OrinWinProc() - WM_DESTROY", "Lua : OnEnd: ", kSettingSaved});
    EXPECT_EQ(Count(log, "Lua : OnEnd: "), 1) << log;
    EXPECT_NE(run.Settings().find(kSettingLine), std::string::npos) << run.Settings();
    EXPECT_EQ(run.Reports(), "") << "the sanitizer's reports";
  }
}

}  // namespace
