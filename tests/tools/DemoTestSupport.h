#pragma once
// The demo folder's committed files, for the tests that compare them with what the
// generators make.

#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/Paths.h"

namespace demotest {

// The bytes of demo/<path> in the source tree; empty when there is no such file.
inline std::string CommittedDemoFile(const std::string& path) {
  std::ifstream in(std::string(vantrelltest::SourceDir()) + "/demo/" + path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace demotest
