#pragma once
// The floats a hostile data file (or script) gives: the infinities, NaN, values beyond a
// float's range and far beyond the engine's, values just beyond the range of positions,
// integers too large for 32 and 64 bits, and denormals. Each comes as the text a reader
// meets and the number that text stands for. The tests of every reader of floats walk
// this one table, and check what was read with Sound (and, where the reader reports,
// that exactly the Refused values were reported).

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "foundation/CheckedMath.h"

namespace hostile {

struct Float {
  const char* text;
  double value;
};

inline const std::vector<Float>& Floats() {
  constexpr double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  static const std::vector<Float> table = {
      {"inf", inf},
      {"-inf", -inf},
      {"INFINITY", inf},
      {"nan", nan},
      {"-nan", nan},
      {"1e38", 1e38},
      {"-1e38", -1e38},
      {"3.5e38", 3.5e38},
      {"1e400", inf},
      {"-1e400", -inf},
      {"1e-400", 0.0},
      {"1e-45", 1e-45},
      {"-1.4e-45", -1.4e-45},
      {"4194305", 4194305.0},
      {"-4194305", -4194305.0},
      {"2147483648", 2147483648.0},
      {"-2147483649", -2147483649.0},
      {"9223372036854775808", 9223372036854775808.0},
      {"18446744073709551616", 18446744073709551616.0},
  };
  return table;
}

// Whether a reader holding [-limit, limit] refuses (and reports) the value.
inline bool Refused(double value, double limit = checked::kFloatLimit) {
  return !std::isfinite(value) || std::fabs(value) > limit;
}

// Whether what a reader keeps is a number the engine computes with.
inline bool Sound(double value, double limit = checked::kFloatLimit) {
  return std::isfinite(value) && std::fabs(value) <= limit;
}

// How many held values a reader reported in the debug output: its lines "Data file <name>"
// (any file's when the name is empty).
inline int Reports(const std::string& output, const std::string& file = std::string()) {
  const std::string line = "Data file " + file;
  int reports = 0;
  for (size_t at = output.find(line); at != std::string::npos; at = output.find(line, at + 1))
    ++reports;
  return reports;
}

}  // namespace hostile
