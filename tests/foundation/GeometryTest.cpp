/*
 * Pins exact results for clipping a segment and a rectangle to a rectangle, for the bounds of a
 * rotated rectangle and for turning doubles into integers. The two clipping functions change their
 * arguments in place and answer whether anything is left, so their tests copy each table row
 * before the call and compare the copies afterwards.
 */
#include "foundation/Geometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using orin::math::vector2f;
using orin::math::vector2s;

TEST(GeometryTest, ClipSegmentToRectTable) {
  const FloatRect rect(10, 10, 100, 50);  // x 10..110, y 10..60
  struct Case {
    const char* name;
    vector2s a, b;
    bool inside;
    // Where inside is false the ends must come back unchanged, so those rows repeat their input
    // here.
    vector2s clippedA, clippedB;
  };
  const Case cases[] = {
      {"wholly inside", {20, 20}, {100, 50}, true, {20, 20}, {100, 50}},
      {"wholly outside", {0, 0}, {5, 100}, false, {0, 0}, {5, 100}},
      {"crossing both sides", {0, 30}, {200, 30}, true, {10, 30}, {110, 30}},
      {"crossing backwards", {200, 30}, {0, 30}, true, {110, 30}, {10, 30}},
      {"vertical left of it", {5, 0}, {5, 100}, false, {5, 0}, {5, 100}},
      {"vertical through it", {50, 0}, {50, 100}, true, {50, 10}, {50, 60}},
      {"horizontal below it", {0, 70}, {200, 70}, false, {0, 70}, {200, 70}},
      {"one end inside", {50, 30}, {50, 200}, true, {50, 30}, {50, 60}},
  };
  for (const Case& c : cases) {
    vector2s a = c.a;
    vector2s b = c.b;
    EXPECT_EQ(xClipSegmentToRect(rect, a, b), c.inside) << c.name;
    EXPECT_EQ(a, c.clippedA) << c.name;
    EXPECT_EQ(b, c.clippedB) << c.name;
  }
}

TEST(GeometryTest, RotatedRectBoundsAboutTheCentre) {
  // A quarter turn about the centre (5, 10) swaps the half extents 5 and 10: x runs from 5 - 10 =
  // -5 to 15 and y from 10 - 5 = 5 to 15. The float angle is only close to a quarter turn, hence
  // the tolerance.
  const FloatRect box =
      xTransformedRectBounds(FloatRect(0, 0, 10, 20), vector2f(5, 10), 1.5707964f);
  EXPECT_NEAR(box.x, -5.0f, 1e-4f);
  EXPECT_NEAR(box.y, 5.0f, 1e-4f);
  EXPECT_NEAR(box.width, 20.0f, 1e-4f);
  EXPECT_NEAR(box.height, 10.0f, 1e-4f);
}

TEST(GeometryTest, UnrotatedBoundsAreTheRectangle) {
  // The pivot (2, 2) is not the centre: with no rotation it must have no effect.
  const FloatRect box = xTransformedRectBounds(FloatRect(3, 4, 10, 20), vector2f(2, 2), 0.0f);
  EXPECT_FLOAT_EQ(box.x, 3.0f);
  EXPECT_FLOAT_EQ(box.y, 4.0f);
  EXPECT_FLOAT_EQ(box.width, 10.0f);
  EXPECT_FLOAT_EQ(box.height, 20.0f);
}

TEST(GeometryTest, ClipRectToRectTable) {
  const FloatRect clip(10, 10, 100, 50);  // x 10..110, y 10..60
  struct Case {
    const char* name;
    FloatRect a;
    bool overlaps;
    FloatRect clipped;
  };
  // Edges count as overlap: a rectangle starting at x 110 is kept with width 0, while one starting
  // at 111 is rejected.
  const Case cases[] = {
      {"inside", {20, 20, 10, 10}, true, {20, 20, 10, 10}},
      {"over the right and bottom edges", {100, 50, 30, 30}, true, {100, 50, 10, 10}},
      {"over the left and top edges", {0, 0, 30, 30}, true, {10, 10, 20, 20}},
      {"covering it", {0, 0, 200, 200}, true, {10, 10, 100, 50}},
      {"touching the right edge", {110, 20, 5, 5}, true, {110, 20, 0, 5}},
      {"touching the left edge", {5, 20, 5, 5}, true, {10, 20, 0, 5}},
      {"left of it", {0, 20, 5, 5}, false, {}},
      {"right of it", {111, 20, 5, 5}, false, {}},
      {"above it", {20, 0, 5, 5}, false, {}},
      {"below it", {20, 61, 5, 5}, false, {}},
  };
  for (const Case& c : cases) {
    FloatRect a = c.a;
    ASSERT_EQ(xClipRectToRect(a, clip), c.overlaps) << c.name;
    // After a miss the contents of the rectangle are not checked, so the empty clipped values in
    // the table are never compared.
    if (!c.overlaps) continue;
    EXPECT_EQ(a.x, c.clipped.x) << c.name;
    EXPECT_EQ(a.y, c.clipped.y) << c.name;
    EXPECT_EQ(a.width, c.clipped.width) << c.name;
    EXPECT_EQ(a.height, c.clipped.height) << c.name;
  }
}

// Fractions are dropped toward zero, and NaN or a value outside the 32-bit range gives INT32_MIN.
// A plain C++ cast has no defined result for those.
TEST(GeometryTest, TruncationToIntegersAsTheProcessorConverts) {
  const double nan = std::nan("");
  struct Case {
    double value;
    int32_t to32;
    // The low 16 bits of the 32-bit result, not a clamped value: 70000 - 65536 = 4464, and -32769
    // wraps to 32767.
    int16_t to16;
  } cases[] = {
      {-10.7, -10, -10},
      {4.9, 4, 4},
      {70000.5, 70000, 4464},
      {-32769.0, -32769, 32767},
      {2147483647.0, 2147483647, -1},
      {2147483648.0, INT32_MIN, 0},
      {-2147483649.0, INT32_MIN, 0},
      {nan, INT32_MIN, 0},
      {1e300, INT32_MIN, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(xTruncateToInt32(c.value), c.to32) << c.value;
    EXPECT_EQ(xTruncateToInt16(c.value), c.to16) << c.value;
  }
}

}  // namespace
