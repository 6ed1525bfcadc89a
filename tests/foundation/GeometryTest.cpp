#include "foundation/Geometry.h"

#include <gtest/gtest.h>

namespace {

using orin::math::vector2f;
using orin::math::vector2s;

TEST(GeometryTest, ClipSegmentToRectTable) {
  const FloatRect rect(10, 10, 100, 50);  // x 10..110, y 10..60
  struct Case {
    const char* name;
    vector2s a, b;
    bool inside;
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
  const FloatRect box =
      xTransformedRectBounds(FloatRect(0, 0, 10, 20), vector2f(5, 10), 1.5707964f);
  EXPECT_NEAR(box.x, -5.0f, 1e-4f);
  EXPECT_NEAR(box.y, 5.0f, 1e-4f);
  EXPECT_NEAR(box.width, 20.0f, 1e-4f);
  EXPECT_NEAR(box.height, 10.0f, 1e-4f);
}

TEST(GeometryTest, UnrotatedBoundsAreTheRectangle) {
  const FloatRect box = xTransformedRectBounds(FloatRect(3, 4, 10, 20), vector2f(2, 2), 0.0f);
  EXPECT_FLOAT_EQ(box.x, 3.0f);
  EXPECT_FLOAT_EQ(box.y, 4.0f);
  EXPECT_FLOAT_EQ(box.width, 10.0f);
  EXPECT_FLOAT_EQ(box.height, 20.0f);
}

}  // namespace
