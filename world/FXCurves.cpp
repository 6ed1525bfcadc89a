#include "world/FXCurves.h"

#include <cmath>

#include "foundation/CheckedMath.h"

using namespace FXContainer;

namespace {

const double kPi = double(3.1415927f);
const double kHalfPi = double(1.5707964f);

// The share of the way from start to end that the curve gives at the fraction; false
// for an unknown curve (and for the overshoot, which the callers split).
bool CurveShare(std::int32_t curve, float fraction, double& share) {
  const double f = fraction;
  switch (curve) {
    case CURVE_STEP:
      share = 1.0;
      return true;
    case CURVE_LINEAR:
      share = f;
      return true;
    case CURVE_EASE_IN_OUT:
      share = (std::sin(kPi * f - kHalfPi) + 1.0) / 2.0;
      return true;
    case CURVE_EASE_IN:
      share = std::sin((f - 1.0) * kHalfPi) + 1.0;
      return true;
    case CURVE_EASE_OUT:
      share = std::sin(f * kHalfPi);
      return true;
    default:
      return false;
  }
}

// End plus or minus the overshoot; integer positions saturate at their limits.
std::int32_t Plus(std::int32_t a, std::int32_t b) { return checked::SaturatingAdd(a, b); }
std::int32_t Minus(std::int32_t a, std::int32_t b) { return checked::SaturatingSubtract(a, b); }
float Plus(float a, float b) { return a + b; }
float Minus(float a, float b) { return a - b; }

// The overshoot's three phases: ease in past the end by o, swing back to end - o, settle.
template <class T, class Curve>
T Overshoot(T s, T e, float fraction, T o, Curve curve) {
  if (fraction < 0.8f)
    return curve(s, Plus(e, o), CURVE_EASE_IN, float(double(fraction) / double(0.8f)));
  if (double(fraction) < 0.9)
    return curve(Plus(e, o), Minus(e, o), CURVE_EASE_IN_OUT,
                 float((double(fraction) - double(0.8f)) / double(0.1f)));
  return curve(Minus(e, o), e, CURVE_EASE_IN_OUT,
               float((double(fraction) - double(0.9f)) / double(0.1f)));
}

}  // namespace

bool FXKeyMatchesChannel(std::int32_t keyType, std::int32_t channel) {
  if (keyType == channel || keyType == KEY_ALL || channel == KEY_ALL) return true;
  const auto xy = [](std::int32_t k) { return k == KEY_X || k == KEY_Y; };
  return (keyType == KEY_POSITION && xy(channel)) || (channel == KEY_POSITION && xy(keyType));
}

std::int32_t FXInterpolateInt(std::int32_t s, std::int32_t e, std::int32_t curve, float fraction) {
  if (s == e) return e;
  if (fraction == 0.0f) return s;
  // Key values come from scripts: the difference of two of them needs 33 bits.
  const float difference = float(std::int64_t(e) - std::int64_t(s));
  if (curve == CURVE_OVERSHOOT) {
    const std::int32_t o = checked::FloatToInt32(double(0.025f) * double(difference));
    return Overshoot<std::int32_t>(s, e, fraction, o, FXInterpolateInt);
  }
  double share = 0.0;
  if (!CurveShare(curve, fraction, share)) return 0;
  return checked::ClampToInt32(std::int64_t(s) + checked::FloatToInt64(double(difference) * share));
}

float FXInterpolateFloat(float s, float e, std::int32_t curve, float fraction) {
  if (s == e) return e;
  if (fraction == 0.0f) return s;
  if (curve == CURVE_OVERSHOOT) {
    const float o = float(std::trunc(double(0.025f) * (double(e) - double(s))));
    return Overshoot<float>(s, e, fraction, o, FXInterpolateFloat);
  }
  double share = 0.0;
  if (!CurveShare(curve, fraction, share)) return 0.0f;
  return float(double(s) + (double(e) - double(s)) * share);
}
