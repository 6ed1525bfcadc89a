#pragma once
// The keyframe curves of the special-effect containers: the key types a keyframe sets,
// the curves from one keyframe to the next, and the values those curves give between
// two keys. Pure functions; FXContainerManager's evaluation walks an element's
// keyframes with them.
#include <cstdint>

namespace FXContainer {
enum KEY_TYPE : std::int32_t {
  KEY_X = 0,
  KEY_Y = 1,
  KEY_POSITION = 2,
  KEY_SCALE = 3,
  KEY_DIRECTION = 6,
  KEY_ALPHA = 7,
  KEY_VISIBILITY = 8,
  KEY_ALL = 9,
  KEY_COLOR = 10,
  KEY_DISTORTION_WIDTH = 11,
  KEY_DISTORTION_HEIGHT = 12,
  KEY_CENTER_RADIUS = 13,
  KEY_RING_WIDTH = 14,
  KEY_DISTORTION_STRENGTH = 15,
};
enum CURVE_TYPE : std::int32_t {
  CURVE_STEP = 0,
  CURVE_LINEAR = 1,
  CURVE_OVERSHOOT = 2,
  CURVE_EASE_IN_OUT = 3,
  CURVE_EASE_IN = 4,
  CURVE_EASE_OUT = 5,
};
}  // namespace FXContainer

// Whether a keyframe of the key type takes part in the channel's evaluation.
bool FXKeyMatchesChannel(std::int32_t keyType, std::int32_t channel);
// The curves from start to end at the fraction; any other curve gives 0.
std::int32_t FXInterpolateInt(std::int32_t start, std::int32_t end, std::int32_t curve,
                              float fraction);
float FXInterpolateFloat(float start, float end, std::int32_t curve, float fraction);
