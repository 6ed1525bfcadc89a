#pragma once
// The game executable as a user starts it, in a process of its own, for the tests that run
// it: a copy of the demo data to run it on, its start, and ThreadSanitizer's reports of a
// run (the thread configuration builds the game with it).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "tests/support/Paths.h"

extern char** environ;

namespace apptest {

// Copies the demo's data to the folder; the script file named (under the source folder)
// is added at the end of its start-up script.
inline void CopyDemo(const std::string& data, const std::string& addedScript = std::string()) {
  const std::string source = vantrelltest::SourceDir();
  const std::string copy = "cp -r '" + source + "/demo' '" + data + "'";
  ASSERT_EQ(std::system(copy.c_str()), 0);
  if (addedScript.empty()) return;
  const std::string script = data + "/Assets/Scripts/Startup.lua";
  WriteFile(script, ReadFile(script) + "\n" + ReadFile(source + "/" + addedScript));
}

// ThreadSanitizer's options for a run of the game whose reports go to files "tsan.<pid>" of
// the folder; the libraries not built with it are left out (by name only).
inline std::string ThreadSanitizerOptions(const std::string& folder) {
  return "suppressions=" + std::string(vantrelltest::SourceDir()) +
         "/tests/thread-libraries.tsan.supp second_deadlock_stack=1 log_path=" + folder + "/tsan";
}

// The reports in the folder (see ThreadSanitizerOptions), empty when there are none.
inline std::string ThreadSanitizerReports(const std::string& folder) {
  std::string reports;
  for (const auto& file : std::filesystem::directory_iterator(folder)) {
    if (file.path().filename().string().rfind("tsan", 0) == 0)
      reports += ReadFile(file.path().string());
  }
  return reports;
}

// The test's environment but for the values given ("NAME=value" replaces NAME, "NAME" alone
// takes it away).
inline std::vector<std::string> GameEnvironment(const std::vector<std::string>& values) {
  std::vector<std::string> environment;
  for (char** variable = environ; *variable; ++variable) {
    const std::string kept = *variable;
    bool replaced = false;
    for (const std::string& value : values) {
      const std::string name = value.substr(0, value.find('='));
      replaced = replaced || kept.rfind(name + "=", 0) == 0;
    }
    if (!replaced) environment.push_back(kept);
  }
  for (const std::string& value : values)
    if (value.find('=') != std::string::npos) environment.push_back(value);
  return environment;
}

// Starts the game with "-r 640x480" in the data folder, with the environment of
// GameEnvironment(values), its standard output and error into the file. The game dies with
// the test, even a killed one, and gets the requests to end (SIGINT, SIGTERM, SIGHUP) as
// from a desktop, whatever the test was started with; or, with `hangupIgnored`, with SIGHUP
// ignored, as nohup starts it. Answers the game's process id (-1 when it could not start).
inline pid_t StartGame(const std::string& data, const std::vector<std::string>& values,
                       const std::string& output, bool hangupIgnored = false) {
  // Everything the child needs is made before the fork: after it, the child only calls what
  // is safe there.
  std::vector<std::string> environment = GameEnvironment(values);
  std::vector<char*> envp;
  for (std::string& value : environment) envp.push_back(&value[0]);
  envp.push_back(nullptr);
  std::string program = vantrelltest::GameProgram(), resolution = "-r", size = "640x480";
  char* argv[] = {&program[0], &resolution[0], &size[0], nullptr};
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    signal(SIGHUP, hangupIgnored ? SIG_IGN : SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
    }
    if (chdir(data.c_str()) == 0) execve(argv[0], argv, envp.data());
    _exit(127);
  }
  return pid;
}

}  // namespace apptest
