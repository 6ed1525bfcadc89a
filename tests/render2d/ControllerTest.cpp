/*
 * Checks the controllers that turn a time into a number, point or colour: straight lines, Bezier
 * curves, circles and spirals. Each is built from a start and end time plus its shape, then asked
 * through Evaluate. Times outside the interval give the value at its nearer end, and the expected
 * values are worked out by hand.
 */
#include "render2d/Controller.h"

#include <gtest/gtest.h>

#include <cmath>

using orin::math::vector3f;
using orin::math::vector4f;

namespace {

// Allows a small difference per component, as float rounding on a turn can leave a tiny remainder
// where the exact value is 0.
void ExpectNear(const vector3f& actual, const vector3f& expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-4f);
  EXPECT_NEAR(actual.y, expected.y, 1e-4f);
  EXPECT_NEAR(actual.z, expected.z, 1e-4f);
}

TEST(ControllerTest, AnEndNotAfterTheStartLastsOneThousand) {
  struct Case {
    uint32_t start, end, expectedEnd;
  } cases[] = {{100, 100, 1100}, {100, 50, 1100}, {0, 0, 1000}, {100, 101, 101}};
  // The replaced end counts from the start: 100 to 50 ends at 1100, not 1050. An end only one
  // later, 101, is kept.
  for (const Case& c : cases) {
    cLinearController1D controller(c.start, c.end, 0.0f, 1.0f);
    EXPECT_EQ(controller.GetEnd(), c.expectedEnd) << c.start << " " << c.end;
    EXPECT_EQ(controller.GetDuration(), c.expectedEnd - c.start);
  }
  // Halfway through the thousand.
  EXPECT_FLOAT_EQ(cLinearController1D(100, 100, 0.0f, 10.0f).Evaluate(600), 5.0f);
}

TEST(ControllerTest, LinearAndBezierHoldTheirEndPointsOutsideTheirInterval) {
  cLinearController1D linear(100, 200, 0.0f, 10.0f);
  // The middle value 6 is a control point, which pulls the curve without lying on it: at a
  // fraction t the weights are (1-t)^2, 2t(1-t) and t^2.
  cBezierController1D bezier(100, 200, 2.0f, 6.0f, 4.0f);
  struct Case {
    uint32_t time;
    float linear, bezier;
  } cases[] = {
      {0, 0.0f, 2.0f},     {50, 0.0f, 2.0f},   {100, 0.0f, 2.0f},
      {150, 5.0f, 4.5f},    // 2 x 0.25 + 6 x 0.5 + 4 x 0.25
      {175, 7.5f, 4.625f},  // 2 x 0.0625 + 6 x 0.375 + 4 x 0.5625
      {200, 10.0f, 4.0f},  {250, 10.0f, 4.0f}, {0xFFFFFFFFu, 10.0f, 4.0f},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(linear.Evaluate(c.time), c.linear) << c.time;
    EXPECT_FLOAT_EQ(bezier.Evaluate(c.time), c.bezier) << c.time;
  }
}

TEST(ControllerTest, VectorAndColourLawsWorkPerComponent) {
  cLinearController3D linear(0, 100, vector3f(0, 10, -4), vector3f(10, 0, 4));
  // A quarter of the way: 0 + 0.25 x 10, 10 - 0.25 x 10 and -4 + 0.25 x 8.
  ExpectNear(linear.Evaluate(25), vector3f(2.5f, 7.5f, -2.0f));
  ExpectNear(linear.Evaluate(1000), vector3f(10, 0, 4));
  cBezierController3D bezier(0, 100, vector3f(0, 0, 0), vector3f(1, 2, 3), vector3f(2, 4, 0));
  ExpectNear(bezier.Evaluate(50), vector3f(1.0f, 2.0f, 1.5f));
  cLinearControllerRGBA colour(10, 20, vector4f(1, 1, 1, 1), vector4f(0, 0.5f, 1, 0));
  const vector4f half = colour.Evaluate(15);
  EXPECT_FLOAT_EQ(half.x, 0.5f);
  EXPECT_FLOAT_EQ(half.y, 0.75f);
  EXPECT_FLOAT_EQ(half.z, 1.0f);
  EXPECT_FLOAT_EQ(half.w, 0.5f);
  EXPECT_EQ(colour.Evaluate(5), vector4f(1, 1, 1, 1));
  EXPECT_EQ(colour.Evaluate(20), vector4f(0, 0.5f, 1, 0));
}

TEST(ControllerTest, CircleTurnsFromXTowardsZAndClampsItsTime) {
  const vector3f centre(1, 2, 3);
  // Radius 2 and one whole turn, starting at centre + 2 along x; y stays at the centre's.
  cCircleController3D whole(100, 200, centre, 2.0f, 1.0f);
  ExpectNear(whole.Evaluate(100), vector3f(3, 2, 3));
  ExpectNear(whole.Evaluate(125), vector3f(1, 2, 5));  // a quarter turn: +z
  ExpectNear(whole.Evaluate(200), whole.Evaluate(100));
  ExpectNear(whole.Evaluate(0), whole.Evaluate(100));
  cCircleController3D half(100, 200, centre, 2.0f, 0.5f);
  ExpectNear(half.Evaluate(200), vector3f(-1, 2, 3));  // opposite its start
  ExpectNear(half.Evaluate(5000), vector3f(-1, 2, 3));
}

TEST(ControllerTest, SpiralClimbsAndWidensContinuously) {
  // Climbs 10 while the radius grows from 1 to 3 over two turns, so both ends lie on the x side of
  // the axis.
  cSpiralController3D spiral(0, 1000, vector3f(0, 0, 0), 10.0f, 1.0f, 3.0f, 2.0f);
  ExpectNear(spiral.Evaluate(0), vector3f(1, 0, 0));
  // Halfway: one full turn, half the height, the mean radius.
  ExpectNear(spiral.Evaluate(500), vector3f(2, 5, 0));
  ExpectNear(spiral.Evaluate(1000), vector3f(3, 10, 0));
  ExpectNear(spiral.Evaluate(2000), vector3f(3, 10, 0));
  // No jumps between neighbouring times.
  for (uint32_t t = 0; t < 1000; t += 10) {
    const vector3f a = spiral.Evaluate(t);
    const vector3f b = spiral.Evaluate(t + 10);
    const float step = std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) +
                                 (a.z - b.z) * (a.z - b.z));
    // The longest step is near the end: 3 x 4 pi / 100, about 0.38 round the axis, with 0.1 of
    // climb. That stays below 0.5, while a jump in angle or radius would exceed it.
    EXPECT_LT(step, 0.5f) << t;
  }
}

}  // namespace
