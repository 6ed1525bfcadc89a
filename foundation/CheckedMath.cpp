/*
 * Brings numbers into range first and narrows them after, so a cast to a smaller type gets a value
 * already held at a limit.
 */
#include "foundation/CheckedMath.h"

namespace checked {

std::int16_t FloatToInt16(double value) { return FloatToInteger<std::int16_t>(value); }
std::int32_t FloatToInt32(double value) { return FloatToInteger<std::int32_t>(value); }
std::int64_t FloatToInt64(double value) { return FloatToInteger<std::int64_t>(value); }

double ClampFloat(double value, double low, double high, double fallback) {
  // NaN fails both comparisons below and would otherwise come back unchanged.
  if (std::isnan(value)) return fallback;
  if (value < low) return low;
  if (value > high) return high;
  return value;
}

std::int32_t ClampToCoordinate(std::int64_t value) {
  // Both comparisons run at 64 bits, before the cast: 4294967297 becomes 4194304, where casting
  // first would give 1.
  return std::int32_t(value < -kCoordinateLimit  ? -kCoordinateLimit
                      : value > kCoordinateLimit ? kCoordinateLimit
                                                 : value);
}

float ClampFloatToCoordinate(double value) {
  return float(ClampFloat(value, -double(kCoordinateLimit), double(kCoordinateLimit), 0.0));
}

std::int32_t ClampToTime(std::int64_t value) {
  return std::int32_t(value < -kTimeLimit ? -kTimeLimit : value > kTimeLimit ? kTimeLimit : value);
}

bool HoldFloat(double value, double low, double high, float fallback, float& out) {
  // The infinities take the fallback, not the nearer end, so this test must come before the range
  // test.
  if (!std::isfinite(value)) {
    out = fallback;
    return false;
  }
  if (value < low || value > high) {
    out = float(value < low ? low : high);
    return false;
  }
  out = float(value);
  return true;
}

}  // namespace checked
