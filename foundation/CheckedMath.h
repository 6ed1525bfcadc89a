#pragma once
// Checked and saturating integer arithmetic for numbers that come from outside the
// engine (script arguments, data files, peers). Such a number is checked once where it
// enters: a sum or product saturates at the type's limits instead of overflowing, a
// narrowing either proves the value fits or says it does not, and a floating value
// becomes an integer without the undefined conversion of NaN, the infinities or values
// beyond the target's range. Used by the script converters and by every engine site
// that turns an outside number into arithmetic or a narrower type.
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace checked {

namespace detail {
template <class T>
constexpr bool IsNegative(T value) {
  if constexpr (std::is_signed<T>::value)
    return value < T(0);
  else
    return false;
}
}  // namespace detail

// a + b, held at the type's minimum or maximum where the exact sum lies beyond it.
template <class T>
T SaturatingAdd(T a, T b) {
  static_assert(std::is_integral<T>::value, "integers only");
  T sum;
  if (__builtin_add_overflow(a, b, &sum))
    return detail::IsNegative(b) ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
  return sum;
}

// a - b, held at the type's limits like SaturatingAdd.
template <class T>
T SaturatingSubtract(T a, T b) {
  static_assert(std::is_integral<T>::value, "integers only");
  T difference;
  if (__builtin_sub_overflow(a, b, &difference))
    return detail::IsNegative(b) ? std::numeric_limits<T>::max() : std::numeric_limits<T>::min();
  return difference;
}

// a * b, held at the type's minimum or maximum where the exact product lies beyond it.
template <class T>
T SaturatingMultiply(T a, T b) {
  static_assert(std::is_integral<T>::value, "integers only");
  T product;
  if (__builtin_mul_overflow(a, b, &product))
    return detail::IsNegative(a) != detail::IsNegative(b) ? std::numeric_limits<T>::min()
                                                          : std::numeric_limits<T>::max();
  return product;
}

// Stores value in out and returns true when it fits Target exactly; otherwise returns
// false and leaves out alone. Works for any pair of integer types, signed or not.
template <class Target, class Source>
bool Narrow(Source value, Target& out) {
  static_assert(std::is_integral<Target>::value && std::is_integral<Source>::value,
                "integers only");
  const Target narrowed = static_cast<Target>(value);
  if (static_cast<Source>(narrowed) != value) return false;
  if (detail::IsNegative(value) != detail::IsNegative(narrowed)) return false;
  out = narrowed;
  return true;
}

inline bool NarrowToInt16(std::int64_t value, std::int16_t& out) { return Narrow(value, out); }
inline bool NarrowToInt32(std::int64_t value, std::int32_t& out) { return Narrow(value, out); }
inline bool NarrowToInt64(std::uint64_t value, std::int64_t& out) { return Narrow(value, out); }

// value held inside Target's range.
template <class Target, class Source>
Target Clamp(Source value) {
  Target narrowed;
  if (Narrow(value, narrowed)) return narrowed;
  return detail::IsNegative(value) ? std::numeric_limits<Target>::min()
                                   : std::numeric_limits<Target>::max();
}

inline std::int16_t ClampToInt16(std::int64_t value) { return Clamp<std::int16_t>(value); }
inline std::int32_t ClampToInt32(std::int64_t value) { return Clamp<std::int32_t>(value); }

namespace detail {
// The smallest value of T as a double (exact: zero or a negative power of two).
template <class T>
constexpr double Lowest() {
  return static_cast<double>(std::numeric_limits<T>::min());
}
// The maximum of T plus one as a double (exact: a power of two), so that the test
// "value < Beyond" holds for every double that truncates into T.
template <class T>
constexpr double Beyond() {
  return static_cast<double>(std::numeric_limits<T>::max() / 2 + 1) * 2.0;
}
}  // namespace detail

// A floating value (float, double or long double) cut toward zero into Target: true when
// the cut value fits; false (out left alone) for NaN, the infinities and values beyond
// Target's range.
template <class Target, class Source>
bool TruncateToInteger(Source value, Target& out) {
  static_assert(std::is_integral<Target>::value && !std::is_same<Target, bool>::value,
                "integers only");
  static_assert(std::is_floating_point<Source>::value, "floating values only");
  const Source truncated = std::trunc(value);
  if (!(truncated >= Source(detail::Lowest<Target>()) &&
        truncated < Source(detail::Beyond<Target>())))
    return false;
  out = static_cast<Target>(truncated);
  return true;
}

// A floating value cut toward zero into Target, never undefined: NaN becomes 0, and
// the infinities and finite values beyond the range become Target's limits.
template <class Target, class Source>
Target FloatToInteger(Source value) {
  static_assert(std::is_integral<Target>::value && !std::is_same<Target, bool>::value,
                "integers only");
  if (std::isnan(value)) return Target(0);
  Target result;
  if (TruncateToInteger(value, result)) return result;
  return value < Source(0) ? std::numeric_limits<Target>::min()
                           : std::numeric_limits<Target>::max();
}

std::int16_t FloatToInt16(double value);
std::int32_t FloatToInt32(double value);
std::int64_t FloatToInt64(double value);

// A floating value held inside [low, high]; NaN becomes fallback.
double ClampFloat(double value, double low, double high, double fallback);

// The ranges the engine computes with. A number from outside that stands for a position
// in pixels or for a time in milliseconds is held inside its range where it enters, not
// at its type's limits, so that the sums and differences that follow (a position plus a
// width or an offset, one time minus another) stay inside 32 bits.
// Positions: a few million pixels either way of the origin.
constexpr std::int32_t kCoordinateLimit = std::int32_t(1) << 22;
// Times: about eleven days of milliseconds either way.
constexpr std::int32_t kTimeLimit = 1000000000;
static_assert(std::int64_t(kTimeLimit) * 2 <= std::numeric_limits<std::int32_t>::max(),
              "one held time minus another fits");
static_assert(std::int64_t(kCoordinateLimit) * 4 + 65535 <=
                  std::numeric_limits<std::int32_t>::max(),
              "sums of a few held positions and a 16-bit size fit");

// An integer position held inside [-kCoordinateLimit, kCoordinateLimit].
std::int32_t ClampToCoordinate(std::int64_t value);
// A floating position held inside the same range; NaN becomes 0.
float ClampFloatToCoordinate(double value);
// A time held inside [-kTimeLimit, kTimeLimit].
std::int32_t ClampToTime(std::int64_t value);

// Floats from outside. A float that a data file (or a script) gives is checked once where
// it is read: NaN and the infinities are refused, and a finite value is held inside the
// range of what it stands for, so that what the engine computes from it (a position plus
// an offset, a size times a scale, a conversion to an integer) stays finite and in range.
// The range for a float that stands for nothing narrower (positions, sizes, distances,
// speeds, angles, factors): that of positions, far beyond any value a data file has
// reason to give.
constexpr double kFloatLimit = double(kCoordinateLimit);

// value as a float held inside [low, high]: true, and out = value (as a float), when the
// value is finite and inside; otherwise false, and out = fallback for NaN and the
// infinities, or the nearer end for a finite value beyond the range. The caller reports a
// false answer. low and high are finite with low <= high; fallback lies between them.
bool HoldFloat(double value, double low, double high, float fallback, float& out);
// The same inside [-kFloatLimit, kFloatLimit].
inline bool HoldFloat(double value, float fallback, float& out) {
  return HoldFloat(value, -kFloatLimit, kFloatLimit, fallback, out);
}

}  // namespace checked
