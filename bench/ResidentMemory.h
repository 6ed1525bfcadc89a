#pragma once
// The process's resident memory, for the benchmarks that print what content costs.

#include <cstdlib>
#include <fstream>
#include <string>

namespace bench {

// In MB; 0 when it cannot be read.
inline double ResidentMB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  }
  return 0;
}

}  // namespace bench
