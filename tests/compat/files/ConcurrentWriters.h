#pragma once
// Writers of one file at the same moment, for the tests of everything that
// rewrites a file through a replacement file: several threads of the test's
// process and one other process.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

namespace concurrent {

// Runs write(0) .. write(threads - 1) in threads of this process and
// write(threads) in a child process, all at once. Gives what each returned,
// a count of failures (the child's as 0 or 1; 1 also when it did not end
// normally).
inline std::vector<int> WriteAtOnce(int threads, const std::function<int(int)>& write) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) _exit(write(threads) == 0 ? 0 : 1);
  std::vector<int> failures(size_t(threads) + 1, 0);
  std::vector<std::thread> running;
  for (int writer = 0; writer < threads; ++writer)
    running.emplace_back([&, writer] { failures[size_t(writer)] = write(writer); });
  for (std::thread& thread : running) thread.join();
  int status = 0;
  waitpid(child, &status, 0);
  failures.back() = WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
  return failures;
}

}  // namespace concurrent
