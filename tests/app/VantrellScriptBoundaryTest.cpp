// Runs the game executable headless (SDL's offscreen driver) on a small data
// folder whose start-up script uses game objects, events and save slots as a
// game script would and keeps references to them through the whole run and
// shutdown; and on one whose script ends the game with os.exit. Each run must
// end cleanly, in the sanitizer build too, where a stale handle, a double free
// or a destructor that runs too late fails the run.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "AppTestSupport.h"
#include "tests/support/Paths.h"

namespace {

class VantrellScriptBoundaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vantrell-boundary-XXXXXX";
    m_root = mkdtemp(pattern);
    m_data = m_root + "/data";
    const std::string copy = "cp -r '" + std::string(vantrelltest::SourceDir()) +
                             "/tests/app/script-boundary' '" + m_data + "'";
    ASSERT_EQ(std::system(copy.c_str()), 0);
  }
  void TearDown() override {
    const std::string command = "rm -rf '" + m_root + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
  }

  // Runs the game on the data folder for a number of frames; answers its exit code.
  int Run(int frames) {
    std::string command = "cd '" + m_data +
                          "' && SDL_VIDEODRIVER=offscreen VANTRELL_DOCUMENTS_DIR='" + m_root +
                          "/docs' XDG_CONFIG_HOME='" + m_root + "/config' XDG_RUNTIME_DIR='" +
                          m_root + "' VANTRELL_FRAME_LIMIT=" + std::to_string(frames);
#if defined(__SANITIZE_ADDRESS__)
    // The GL driver keeps blocks of its code generator until the process ends,
    // without a frame that could be named in a suppression: leak detection is
    // off for the executable run; every other check of the sanitizers stays on.
    command += " ASAN_OPTIONS=detect_leaks=0:abort_on_error=1";
#endif
    command += " timeout " + std::to_string(apptest::kGameWaitSeconds) + " '" +
               std::string(vantrelltest::GameProgram()) + "' > '" + m_root + "/output.txt' 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Log() const {
    return apptest::ReadFile(m_root + "/docs/Vantrell/Debug Logs/Vantrell.txt");
  }
  std::string Output() const { return apptest::ReadFile(m_root + "/output.txt"); }

  std::string m_root;
  std::string m_data;
};

}  // namespace

TEST_F(VantrellScriptBoundaryTest, ObjectsKeptByTheStartupScriptSurviveTheRunAndShutdown) {
  ASSERT_EQ(Run(20), 0) << Output();
  const std::string log = Log();
  const size_t done = log.find("Lua : Boundary script done");
  ASSERT_NE(done, std::string::npos) << log;
  // The failing PreDestroy is reported with its traceback; destruction completed.
  EXPECT_NE(log.find("When calling function PreDestroy"), std::string::npos);
  EXPECT_NE(log.find("PreDestroy failed on purpose"), std::string::npos);
  EXPECT_NE(log.find("stack traceback"), std::string::npos);
  EXPECT_NE(log.find("Lua : destroyed -1 -1 nil 0"), std::string::npos) << log;
  EXPECT_NE(log.find("Lua : saved true loaded 6"), std::string::npos) << log;
  // Events sent now and for a later game time arrive during the run.
  const size_t poked = log.find("Lua : poked 0 hits 2");
  EXPECT_NE(poked, std::string::npos) << log;
  EXPECT_LT(done, poked);
  EXPECT_NE(log.find("OrinWinProc() - WM_DESTROY"), std::string::npos);
  EXPECT_EQ(Output().find("ERROR: AddressSanitizer"), std::string::npos) << Output();
}

TEST_F(VantrellScriptBoundaryTest, OsExitEndsTheGameThroughItsShutdown) {
  apptest::WriteFile(m_data + "/Assets/Scripts/Startup.lua",
                     "kept = GameObjectManager:Construct('FFXT')\n"
                     "os.exit(7)\n"
                     "LOG('ran on after os.exit')\n");
  EXPECT_EQ(Run(1000000), 7) << Output();
  const std::string log = Log();
  // The script runs on to its end; the main loop then ends at once, and the
  // shutdown frees everything before the process exits with the code.
  EXPECT_NE(log.find("Lua : ran on after os.exit"), std::string::npos) << log;
  EXPECT_EQ(Output().find("ERROR: AddressSanitizer"), std::string::npos) << Output();
}
