#pragma once
// The clocks the benchmarks read: the calling thread's own processor time, which other work
// on the machine hardly changes, and the wall clock, which shows waits as well.

#include <time.h>

#include <chrono>

namespace bench {

// The calling thread's processor time, in ms.
inline double ThreadMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The steady wall clock, in ms.
inline double WallMs() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace bench
