#pragma once
// Geometry helpers of the world views: clipping a segment to a rectangle (the line
// view) and bounding a rotated rectangle (the sprite view).

#include <cstdint>

#include "foundation/Vector.h"

struct FloatRect {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
  FloatRect() = default;
  FloatRect(float x_, float y_, float width_, float height_)
      : x(x_), y(y_), width(width_), height(height_) {}
};

// Clips the segment a-b to the rectangle (Liang-Barsky). True when part of it is
// inside, with a and b moved to the ends of that part; false, points unchanged,
// when none of it is.
bool xClipSegmentToRect(const FloatRect& rect, orin::math::vector2s& a, orin::math::vector2s& b);

// Clips rectangle a to rectangle b, in the order the views rely on: right edge, bottom
// edge, then left and top. False, a partly changed, when they do not overlap; rectangles
// that only touch overlap and give a zero-size result.
bool xClipRectToRect(FloatRect& a, const FloatRect& b);

// The axis-aligned box of the rectangle rotated by the angle (radians) about the
// pivot, which is given relative to the rectangle's corner.
FloatRect xTransformedRectBounds(const FloatRect& rect, const orin::math::vector2f& pivot,
                                 float angle);

// A float truncated toward zero to a 32-bit integer as the processor converts it: a NaN
// or a value outside the 32-bit range gives the "indefinite" integer, INT32_MIN, whose
// low 16 bits are 0. Views and drawing code take 16-bit positions as the low half.
int32_t xTruncateToInt32(double value);
inline int16_t xTruncateToInt16(double value) {
  return static_cast<int16_t>(static_cast<uint16_t>(xTruncateToInt32(value)));
}
