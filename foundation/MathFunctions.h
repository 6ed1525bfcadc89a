#pragma once
// Single-precision maths wrappers: each computes in double precision and rounds the
// result to single precision, so results are the same on every machine.

namespace orin {
namespace math {

float sqrt(float x);
// 1 / sqrt(x), the square root rounded to single precision first.
float rsqrt(float x);
float abs(float x);
float sin(float radians);
float cos(float radians);
float tan(float radians);
float asin(float x);
float acos(float x);
float atan(float x);
// 3.4028235e38.
float max_float();
// The smallest normal float, 1.1754944e-38.
float min_float();
// The quiet NaN with the bit pattern 0x7FFFFFFF.
float quiet_nan();
// abs(x) <= max_float(); false for NaN and the infinities.
bool is_finite(float x);

}  // namespace math
}  // namespace orin
