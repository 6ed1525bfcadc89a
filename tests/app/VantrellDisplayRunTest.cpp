// Runs the game executable on a copy of the demo data and ends it from outside, as the
// system would: its X display goes away (a virtual X server of its own, ended as a
// session's end and as a crash end it), it starts without any display, and it is asked
// to end (SIGTERM, SIGINT, SIGHUP) once, or twice while its main thread is busy in a script
// that never returns; started with SIGHUP ignored, a SIGHUP does not end it. Every wait
// ends as soon as what it waits for is there and allows a generous time; a game still
// running after it is killed. Built on the thread configuration, the game runs under
// ThreadSanitizer and every report fails the test (tests/thread-libraries.tsan.supp leaves
// out the libraries not built with it).

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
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

// One run of the game in a folder of its own (documents, settings, runtime folder, its
// output and the sanitizer's reports), in the data folder given, with the environment the
// test runs in but for the display, which the values given name (none without them).
class GameRun {
 public:
  GameRun(const std::string& folder, const std::string& data, const std::vector<std::string>& extra,
          bool hangupIgnored = false)
      : m_folder(folder) {
    for (const char* sub : {"/run", "/docs", "/config", "/home"})
      apptest::MakeFolders(m_folder + sub);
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
    m_pid = apptest::StartGame(data, values, Output(), hangupIgnored);
    EXPECT_GT(m_pid, 0) << "could not start the game";
  }
  ~GameRun() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
  }
  GameRun(const GameRun&) = delete;
  GameRun& operator=(const GameRun&) = delete;

  std::string Log() const {
    return apptest::ReadFile(m_folder + "/docs/Vantrell/Debug Logs/Vantrell.txt");
  }
  // What the game wrote on its standard output and error.
  std::string Output() const { return m_folder + "/output.txt"; }
  std::string Settings() const {
    return apptest::ReadFile(m_folder + "/config/Morvane/Vantrell/settings");
  }
  std::string Reports() const { return apptest::ThreadSanitizerReports(m_folder); }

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
  bool AwaitLog(const std::string& text) {
    return Await(m_folder + "/docs/Vantrell/Debug Logs/Vantrell.txt", text);
  }

  void Signal(int signal) const {
    if (m_pid > 0) kill(m_pid, signal);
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

  std::string m_folder;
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

struct SignalCase {
  const char* name;
  int signal;
  const char* first;   // what the game says at the first request
  const char* second;  // and at a second
};

const SignalCase kSignalCases[] = {
    {"SIGTERM", SIGTERM, "SIGTERM: the game ends; a second SIGTERM ends it at once",
     "A second SIGTERM: ending at once"},
    {"SIGINT", SIGINT, "SIGINT: the game ends; a second SIGINT ends it at once",
     "A second SIGINT: ending at once"},
    // The terminal the game was started from is closed.
    {"SIGHUP", SIGHUP, "SIGHUP: the game ends; a second SIGHUP ends it at once",
     "A second SIGHUP: ending at once"},
};

// One request to end closes the game's window: it ends through its shutdown (OnEnd saves its
// setting) with exit code 0. Started with SIGHUP ignored (as nohup starts it), the game
// keeps it ignored: a SIGHUP neither ends it nor counts as a request to end, so the SIGTERM
// after it is the first request.
TEST_F(VantrellDisplayRunTest, ARequestToEndEndsTheGameThroughItsShutdown) {
  struct Run {
    std::string name;
    std::vector<int> signals;  // sent in this order
    bool hangupIgnored;
    std::string said;    // on its output once
    std::string unsaid;  // nowhere on its output (when given)
  };
  std::vector<Run> runs;
  for (const SignalCase& c : kSignalCases) runs.push_back({c.name, {c.signal}, false, c.first, ""});
  runs.push_back({"SIGHUP ignored, then SIGTERM",
                  {SIGHUP, SIGTERM},
                  true,
                  "SIGTERM: the game ends; a second SIGTERM ends it at once",
                  "SIGHUP"});
  for (const Run& run : runs) {
    SCOPED_TRACE(run.name);
    GameRun game(m_root + "/" + std::to_string(&run - runs.data()), m_data,
                 {"SDL_VIDEODRIVER=offscreen"}, run.hangupIgnored);
    ASSERT_TRUE(game.AwaitLog("Lua : OnLoaded: "));
    for (const int signal : run.signals) game.Signal(signal);
    const int status = game.AwaitEnd();
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    apptest::ExpectInOrder(game.Log(), {"Lua : OnLoaded: ", "OrinWinProc() - WM_DESTROY",
                                        "Lua : OnEnd: ", kSettingSaved});
    EXPECT_NE(game.Settings().find(kSettingLine), std::string::npos) << game.Settings();
    const std::string output = apptest::ReadFile(game.Output());
    EXPECT_EQ(Count(output, run.said), 1) << output;
    if (!run.unsaid.empty()) {
      EXPECT_EQ(Count(output, run.unsaid), 0) << output;
    }
    EXPECT_EQ(game.Reports(), "") << "the sanitizer's reports";
  }
}

// The game's main thread is in a script that never returns: the first request to end can
// not be answered, and a second one ends the process by its signal.
TEST_F(VantrellDisplayRunTest, ASecondRequestToEndEndsABusyGameAtOnce) {
  for (const SignalCase& c : kSignalCases) {
    SCOPED_TRACE(c.name);
    GameRun game(m_root + "/" + c.name, m_data,
                 {"SDL_VIDEODRIVER=offscreen", "VANTRELL_DISPLAY_RUN_BUSY=1"});
    ASSERT_TRUE(game.AwaitLog("Display run: busy for ever"));
    game.Signal(c.signal);
    ASSERT_TRUE(game.Await(game.Output(), c.first));
    game.Signal(c.signal);
    const int status = game.AwaitEnd();
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), c.signal);
    EXPECT_EQ(Count(apptest::ReadFile(game.Output()), c.second), 1);
    EXPECT_EQ(game.Log().find("Lua : OnEnd: "), std::string::npos);
    EXPECT_EQ(game.Reports(), "") << "the sanitizer's reports";
  }
}

}  // namespace
