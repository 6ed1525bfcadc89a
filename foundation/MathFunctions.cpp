/*
 * Calls the C library's double overloads on widened arguments and narrows the results to float;
 * rsqrt and is_finite go through this namespace's own wrappers instead of calling the library
 * directly.
 */
#include "foundation/MathFunctions.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace orin {
namespace math {

float sqrt(float x) { return static_cast<float>(std::sqrt(static_cast<double>(x))); }

// Rounds twice, so the last bit can differ from a direct 1 / std::sqrt(x). For 4 the root is 2 and
// the result 0.5.
float rsqrt(float x) { return static_cast<float>(1.0 / static_cast<double>(sqrt(x))); }

float abs(float x) { return static_cast<float>(std::fabs(static_cast<double>(x))); }

float sin(float radians) { return static_cast<float>(std::sin(static_cast<double>(radians))); }
float cos(float radians) { return static_cast<float>(std::cos(static_cast<double>(radians))); }
float tan(float radians) { return static_cast<float>(std::tan(static_cast<double>(radians))); }
float asin(float x) { return static_cast<float>(std::asin(static_cast<double>(x))); }
float acos(float x) { return static_cast<float>(std::acos(static_cast<double>(x))); }
float atan(float x) { return static_cast<float>(std::atan(static_cast<double>(x))); }

float max_float() { return std::numeric_limits<float>::max(); }

float min_float() { return std::numeric_limits<float>::min(); }

// Copying the bytes keeps the exact bit pattern, which a numeric conversion would not.
float quiet_nan() {
  const uint32_t bits = 0x7FFFFFFFu;
  float value;
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}

// Any comparison with NaN is false, so one test covers it.
bool is_finite(float x) { return abs(x) <= max_float(); }

}  // namespace math
}  // namespace orin
