// Runs the game executable headless on a copy of the demo data through its start-up load,
// the world's first load and two batches of the background loader (the second cancelled),
// while the main thread draws, plays and unloads sounds and runs the scripts: the loading
// screen's worker and the main thread at work together. Built on the thread configuration,
// the game runs under ThreadSanitizer and every report fails the test; the races inside the
// libraries the game loads that are not built with the sanitizer (the GL driver, the audio
// library) are left out by tests/thread-libraries.tsan.supp, which names the libraries only.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "AppTestSupport.h"
#include "GameProcess.h"
#include "tests/support/Paths.h"

namespace {

class VantrellThreadRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vantrell-thread-run-XXXXXX";
    m_root = mkdtemp(pattern);
    m_data = m_root + "/demo";
    // The batches and the sounds played meanwhile, at the end of the start-up script.
    apptest::CopyDemo(m_data, "tests/app/thread-run/ThreadRun.lua");
  }
  void TearDown() override {
    const std::string command = "rm -rf '" + m_root + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
  }

  // Runs the game once; answers its exit code. The sanitizer's reports go to files
  // "tsan.<pid>" of the run's folder.
  int Run(const std::string& run, const std::string& environment) {
    const std::string folder = m_root + "/" + run;
    std::filesystem::create_directories(folder);
    const std::string command =
        "cd '" + m_data + "' && " + environment +
        " SDL_VIDEODRIVER=offscreen VANTRELL_DOCUMENTS_DIR='" + folder +
        "/docs' XDG_CONFIG_HOME='" + folder + "/config' XDG_RUNTIME_DIR='" + folder +
        "' TSAN_OPTIONS='" + apptest::ThreadSanitizerOptions(folder) + "' timeout " +
        std::to_string(apptest::kGameWaitSeconds) + " '" + vantrelltest::GameProgram() + "' > '" +
        folder + "/output.txt' 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Log(const std::string& run) const {
    return apptest::ReadFile(m_root + "/" + run + "/docs/Vantrell/Debug Logs/Vantrell.txt");
  }
  // The sanitizer's reports of the run, empty when it made none.
  std::string Reports(const std::string& run) const {
    return apptest::ThreadSanitizerReports(m_root + "/" + run);
  }

  std::string m_root;
  std::string m_data;
};

TEST_F(VantrellThreadRunTest, TheLoadsRunBesideTheMainThreadWithoutARace) {
  // A race shows in some starts only: each case starts the game twice.
  const struct {
    const char* run;
    const char* environment;
    const char* opened;
  } cases[] = {
      {"world-1", "VANTRELL_DEMO=world", "Lua : World demo opened"},
      {"world-2", "VANTRELL_DEMO=world", "Lua : World demo opened"},
      {"menu-1", "", "OnLoaded: "},
      {"menu-2", "", "OnLoaded: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.run);
    const int code = Run(c.run, c.environment);
    const std::string reports = Reports(c.run);
    EXPECT_EQ(reports, "") << "the sanitizer's reports";
    EXPECT_EQ(code, 0) << apptest::ReadFile(m_root + "/" + c.run + "/output.txt");
    const std::string log = Log(c.run);
    apptest::ExpectInOrder(
        log,
        {"Begin load", " precaching assets took", " loading particles took", "Loading result 0",
         c.opened, "Lua : Thread run: first batch", "Lua : Thread run: batch 1 done with 12",
         "Lua : Thread run: batch 2 done with 12", "Lua : Thread run: ending", "OnEnd: "});
    EXPECT_EQ(log.find("Lua Error"), std::string::npos) << log;
  }
}

}  // namespace
