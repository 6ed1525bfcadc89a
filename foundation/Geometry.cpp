/*
 * Clips segments and rectangles, bounds rotated rectangles and truncates floating-point values to
 * 32-bit integers. The functions share no state, and both clippers write their results back
 * through reference arguments. The segment clipper computes in float and converts back only for an
 * end that moves, so an unclipped end keeps its exact value.
 */
#include "foundation/Geometry.h"

#include <cmath>

#include "foundation/CheckedMath.h"
#include "foundation/Rotation2D.h"

int32_t xTruncateToInt32(double value) {
  int32_t result = 0;
  return checked::TruncateToInteger(value, result) ? result : INT32_MIN;
}

bool xClipSegmentToRect(const FloatRect& rect, orin::math::vector2s& a, orin::math::vector2s& b) {
  const float dx = static_cast<float>(b.x - a.x);
  const float dy = static_cast<float>(b.y - a.y);
  const float ax = static_cast<float>(a.x);
  const float ay = static_cast<float>(a.y);
  float t0 = 0.0f;
  float t1 = 1.0f;
  // A point at parameter t is inside an edge when t * p <= q, so a negative p enters there and a
  // positive one leaves. For a rectangle from x 0 to 10 and a segment from x -5 to 15, t0 becomes
  // -5 / -20 = 0.25 and t1 15 / 20 = 0.75.
  const float p[4] = {-dx, dx, -dy, dy};
  const float q[4] = {ax - rect.x, rect.x + rect.width - ax, ay - rect.y,
                      rect.y + rect.height - ay};
  for (int edge = 0; edge < 4; ++edge) {
    // Parallel to this edge, so there is nothing to divide by; lying exactly on it (q of 0) counts
    // as inside.
    if (p[edge] == 0.0f) {
      if (q[edge] < 0.0f) {
        return false;
      }
      continue;
    }
    const float r = q[edge] / p[edge];
    if (p[edge] < 0.0f) {
      if (r > t1) {
        return false;
      }
      if (r > t0) {
        t0 = r;
      }
    } else {
      if (r < t0) {
        return false;
      }
      if (r < t1) {
        t1 = r;
      }
    }
  }
  const orin::math::vector2s start = a;
  if (t1 < 1.0f) {
    b.x = checked::FloatToInt16(static_cast<float>(start.x) + t1 * dx);
    b.y = checked::FloatToInt16(static_cast<float>(start.y) + t1 * dy);
  }
  if (t0 > 0.0f) {
    a.x = static_cast<int16_t>(start.x + checked::FloatToInt32(t0 * dx));
    a.y = static_cast<int16_t>(start.y + checked::FloatToInt32(t0 * dy));
  }
  return true;
}

FloatRect xTransformedRectBounds(const FloatRect& rect, const orin::math::vector2f& pivot,
                                 float angle) {
  const float px = pivot.x;
  const float py = pivot.y;
  const float w = rect.width;
  const float h = rect.height;
  const orin::math::vector2f corners[4] = {
      {-px, -py}, {-px, h - py}, {w - px, -py}, {w - px, h - py}};
  const Rotation2D rotation(angle);
  const orin::math::vector2f first = rotation.Rotate(corners[0].x, corners[0].y);
  FloatRect box(first.x, first.y, 0.0f, 0.0f);
  for (int i = 1; i < 4; ++i) {
    const orin::math::vector2f point = rotation.Rotate(corners[i].x, corners[i].y);
    if (point.x < box.x) {
      // The width must grow before x moves, to hold the right edge: x 0, width 4 and a point at -3
      // give width 7, x -3.
      box.width += box.x - point.x;
      box.x = point.x;
    } else if (point.x > box.x + box.width) {
      box.width = point.x - box.x;
    }
    if (point.y < box.y) {
      box.height += box.y - point.y;
      box.y = point.y;
    } else if (point.y > box.y + box.height) {
      box.height = point.y - box.y;
    }
  }
  return FloatRect(rect.x + px + box.x, rect.y + py + box.y, box.width, box.height);
}

bool xClipRectToRect(FloatRect& a, const FloatRect& b) {
  if (b.x > a.x + a.width) return false;
  // Uses a.x before the left trim moves it: 0 to 10 against 2 to 7 gives width 7 here and 5 after
  // that trim.
  if (a.x + a.width > b.x + b.width) a.width = b.x + b.width - a.x;
  if (b.y > a.y + a.height) return false;
  if (a.y + a.height > b.y + b.height) a.height = b.y + b.height - a.y;
  if (a.x > b.x + b.width) return false;
  if (a.x < b.x) {
    a.width -= b.x - a.x;
    a.x = b.x;
  }
  if (a.y > b.y + b.height) return false;
  if (a.y < b.y) {
    a.height -= b.y - a.y;
    a.y = b.y;
  }
  return true;
}
