/*
 * Drives WinMain and ParseEngineCommandLine inside the test process, on a scratch world, a fresh
 * platform and a sound system that only records. WinMain's tests set the session's state first,
 * then check the exit code, the calls the fake application noted and the log file. The fake
 * application asks to quit from its own Initialize, which is what lets WinMain return. The option
 * tests call the parser directly and check the state it leaves in the platform, the interface, the
 * script host and the logger.
 */
#include "app/WinMain.h"

#include <gtest/gtest.h>

#include "app/OrinApplication.h"
#include "app/OrinPlatform.h"
#include "audio/SoundSystem.h"
#include "foundation/Debug.h"
#include "foundation/Logger.h"
#include "script/LuaHost.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/FreshPlatform.h"
#include "tests/audio/RecordingSoundSystem.h"
#include "tests/foundation/SingletonDouble.h"
#include "ui/OrinInterface.h"

using apptest::Arguments;

namespace {

// Records the slots WinMain calls; quits the main loop at once.
class StartupApplication : public OrinApplication {
 public:
  // WinMain is handed no application, so this object has to exist before RunWinMain is called.
  StartupApplication() : OrinApplication(ApplicationSettings(cString(u"Vantrell"))) {}
  int Initialize(void*, int argc, const char16_t** argv) override {
    m_calls.push_back("Initialize");
    // Copied into strings of its own, so the tests can still compare them after WinMain has
    // returned.
    for (int i = 0; i < argc; ++i) m_arguments.emplace_back(argv[i]);
    xGetPlatform()->Quit(0);
    return m_initializeResult;
  }
  int Shutdown() override {
    m_calls.push_back("Shutdown");
    return 0;
  }
  std::vector<std::string> m_calls;
  std::vector<std::u16string> m_arguments;
  int m_initializeResult = 0;
};

// No null pointer follows the last argument, so the count alone marks the end of the array.
int RunWinMain(std::initializer_list<const char*> arguments) {
  std::vector<const char*> argv(arguments);
  return WinMain(nullptr, static_cast<int>(argv.size()), argv.data());
}

class WinMainTest : public ::testing::Test {
 protected:
  apptest::ScratchWorld m_world;
  apptest::FreshPlatform m_platform;
  // Declared before m_sound, which is given its address, so the list is built first and destroyed
  // last.
  std::vector<std::string> m_soundCalls;
  testdouble::SingletonDouble<SoundSystem, RecordingSoundSystem> m_sound{&m_soundCalls};
  StartupApplication m_application;
};

}  // namespace

TEST_F(WinMainTest, StartsTheServicesAndHandsTheReorderedArgumentsOn) {
  EXPECT_EQ(RunWinMain({"vantrell", "-l", "French", "-showfps"}), 0);
  EXPECT_EQ(m_application.m_calls, (std::vector<std::string>{"Initialize", "Shutdown"}));
  // The program name stays first and the loose word moves behind the options: "French" no longer
  // follows "-l" but comes after "-showfps".
  EXPECT_EQ(m_application.m_arguments,
            (std::vector<std::u16string>{u"vantrell", u"-l", u"-showfps", u"French"}));
  ASSERT_FALSE(m_soundCalls.empty());
  EXPECT_EQ(m_soundCalls.front(), "init 1024 32 16384 0");
  EXPECT_EQ(m_world.session().m_componentModelStopped, 1);
  const std::string log = apptest::ReadFile(m_world.logPath());
  // Searching backwards from position 0 can match only at the start, so the log must open with 80
  // dashes.
  EXPECT_EQ(log.rfind(std::string(80, '-'), 0), 0u);
  EXPECT_NE(log.find("found assets at " + m_world.data()), std::string::npos);
}

TEST_F(WinMainTest, RefusedSecondInstanceLeavesTheRunningGamesLogUntouched) {
  apptest::WriteFile(m_world.logPath(), "the running game's log");
  m_world.session().m_instanceLock = plat::InstanceLock::AlreadyRunning;
  EXPECT_EQ(RunWinMain({"vantrell", "-log", "Vantrell.txt"}), 0);
  EXPECT_TRUE(m_application.m_calls.empty());
  EXPECT_EQ(apptest::ReadFile(m_world.logPath()), "the running game's log");
}

// A refusal returns 0 just as a normal run does, so the empty call list is what proves it. Each
// condition is undone before the next is set, except parental access, which stays denied: the
// remote session message shows that it does not count once the games explorer is off.
TEST_F(WinMainTest, RefusedStartsEndWithExitCodeZeroBeforeTheApplication) {
  m_world.session().m_instanceLock = plat::InstanceLock::AlreadyRunning;
  EXPECT_EQ(RunWinMain({"vantrell"}), 0);
  m_world.session().m_instanceLock = plat::InstanceLock::Acquired;
  m_world.session().m_gamesExplorer = true;
  m_world.session().m_parentalAccess = false;
  EXPECT_EQ(RunWinMain({"vantrell"}), 0);
  m_world.session().m_gamesExplorer = false;
  m_world.session().m_remoteSession = true;
  cDebugOutputCapture capture;
  EXPECT_EQ(RunWinMain({"vantrell"}), 0);
  EXPECT_TRUE(capture.Contains("Cannot run Vantrell in remote session"));
  EXPECT_TRUE(m_application.m_calls.empty());
}

TEST_F(WinMainTest, InitializeFailureIsTheExitCodeWithoutShutdown) {
  // Initialize also asks to quit with 0, so getting 23 back shows that its own result wins.
  m_application.m_initializeResult = 23;
  EXPECT_EQ(RunWinMain({"vantrell"}), 23);
  EXPECT_EQ(m_application.m_calls, (std::vector<std::string>{"Initialize"}));
}

TEST(WinMainDataTest, FolderWithoutTheDataIsRefusedWithItsLogLineAndAFailedExit) {
  apptest::ScratchWorld world(false);
  apptest::FreshPlatform platform;
  StartupApplication application;
  EXPECT_EQ(RunWinMain({"vantrell"}), 1);
  EXPECT_TRUE(application.m_calls.empty());
  EXPECT_NE(
      apptest::ReadFile(world.logPath()).find("Error: Couldnt find assets at " + world.data()),
      std::string::npos);
}

TEST_F(WinMainTest, EngineOptions) {
  Arguments arguments{u"vantrell", u"-platform", u"xbox-narrow", u"/til"};
  ParseEngineCommandLine(arguments.argc(), arguments.argv());
  EXPECT_EQ(xGetPlatform()->GetPlatformName(), cString(u"xbox360"));
  EXPECT_EQ(xGetPlatformName(), cString(u"xbox360"));
  EXPECT_FALSE(OrinInterface::IsMouseActive());
  EXPECT_TRUE(OrinInterface::IsGamepadActive());
  EXPECT_TRUE(LuaHost::IsDebuggerRequested());

  // The request outlives a parse, so it is cleared here; otherwise the last check could not show
  // that "-TILDE" leaves it unset.
  LuaHost::SetDebuggerRequested(false);
  Arguments other{u"vantrell", u"-p", u"wii", u"-TILDE", u"-p", u"nintendo"};
  ParseEngineCommandLine(other.argc(), other.argv());
  EXPECT_EQ(xGetPlatform()->GetPlatformName(), cString(u"wii"));
  EXPECT_TRUE(OrinInterface::IsMouseActive());
  EXPECT_FALSE(LuaHost::IsDebuggerRequested());
}

TEST_F(WinMainTest, LogOptionKeepsTheLogInsideDebugLogs) {
  // The name is what follows the last slash, backslash or colon, so "C:evil.txt" gives "evil.txt";
  // "logs/" has nothing left and ".." is dropped, so both give an empty name.
  struct Case {
    const char* argument;
    const char* name;
  } cases[] = {{"run.txt", "run.txt"},
               {"../../escape.txt", "escape.txt"},
               {"/tmp/elsewhere.txt", "elsewhere.txt"},
               {"..\\..\\back.txt", "back.txt"},
               {"C:evil.txt", "evil.txt"},
               {"..", ""},
               {"logs/", ""}};
  for (const Case& c : cases) {
    EXPECT_EQ(xDebugLogNameFromArgument(cString(c.argument)), cString(c.name)) << c.argument;
  }
  xGetLogger().Open(cString(u"Vantrell.txt"), 3, true);
  Arguments arguments{u"vantrell", u"-log", u"../../escape.txt"};
  ParseEngineCommandLine(arguments.argc(), arguments.argv());
  EXPECT_EQ(xGetLogger().GetFileName(), cString(m_world.logPath("escape.txt")));
  EXPECT_FALSE(apptest::ReadFile(m_world.logPath("escape.txt")).empty());

  // With no name after it, "-log" leaves the current log open.
  Arguments missing{u"vantrell", u"-log"};
  ParseEngineCommandLine(missing.argc(), missing.argv());
  EXPECT_EQ(xGetLogger().GetFileName(), cString(m_world.logPath("escape.txt")));
}
