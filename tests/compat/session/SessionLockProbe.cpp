/*
 * Puts the lock's outcome for the named application into its exit code, and with "hold" keeps the
 * lock until its input ends.
 */
#include "compat/session/Session.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc < 2) return 3;
  const plat::InstanceLock lock = plat::AcquireSingleInstance(argv[1]);
  if (lock == plat::InstanceLock::AlreadyRunning) return 1;
  if (lock == plat::InstanceLock::Unavailable) return 2;
  if (argc > 2 && std::strcmp(argv[2], "hold") == 0) {
    std::puts("held");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
  }
  return 0;
}
