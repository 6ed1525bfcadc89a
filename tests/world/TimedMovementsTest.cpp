/*
 * Checks the movements whose place follows from the time since they started: Linear, Smooth,
 * Gravity and Jitter. Attaching one stamps its start time from the game clock; after that a test
 * moves the clock with Wait and calls Frame, or calls the movement's Update itself to see its
 * result. The static helpers Travelled and Ease are also checked on their own, with numbers that
 * would overflow or fall outside the duration.
 */
#include "world/TimedMovements.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "foundation/CheckedMath.h"
#include "foundation/Debug.h"

#include "tests/world/MovementTestSupport.h"

namespace {

using worldtest::MovementFixture;

class TimedMovementsTest : public MovementFixture {};

// Each movement's numbers at chosen times, ending with one "MovementFinished" that names it.
TEST_F(TimedMovementsTest, TheStraightLineKindsPlaceTheObjectByElapsedTime) {
  struct Step {
    uint32_t wait;
    float x, y;
    bool moving;
  };
  struct Case {
    const char* type;
    std::initializer_list<std::pair<const char*, int>> attributes;
    std::vector<Step> steps;
  };
  // The way from (0, 0) to (300, 400) is 500 units long. At speed 100 it takes 5000 ms, so 2500 ms
  // give half of it. Falling at 100 units/s^2 it takes sqrt(2 * 500 / 100) = 3.162 s; at 3162 ms
  // 499 whole units are done, which puts x at 300 * 499 / 500 = 299.4.
  const Case cases[] = {
      {"Linear", {{"Duration", 0}, {"Speed", 0}, {"EndX", 30}, {"EndY", 40}}, {{0, 30, 40, false}}},
      {"Linear",
       {{"Speed", 100}, {"EndX", 300}, {"EndY", 400}},
       {{2500, 150, 200, true}, {2499, 299.94f, 399.92f, true}, {1, 300, 400, false}}},
      {"Linear",
       {{"Duration", 1000}, {"StartX", 100}, {"EndX", 200}},
       {{250, 125, 0, true}, {750, 200, 0, false}}},
      {"Linear", {{"Duration", -5}, {"EndX", 7}}, {{0, 7, 0, false}}},
      {"Smooth",
       {{"Duration", 1000}, {"EndX", 100}},
       {{250, 14.644661f, 0, true}, {250, 50, 0, true}, {500, 100, 0, false}}},
      {"Smooth", {{"Duration", -1000}, {"EndX", 100}}, {{0, 100, 0, false}}},
      {"Gravity",
       {{"Accel", 100}, {"EndX", 300}, {"EndY", 400}},
       {{3162, 299.4f, 399.2f, true}, {1, 300, 400, false}}},
      {"Gravity", {{"Accel", 100}, {"StartX", 5}, {"EndX", 5}}, {{0, 5, 0, false}}},
      {"Gravity",
       {{"Accel", 0}, {"StartX", 9}, {"EndX", 50}},
       {{5000, 9, 0, true}, {5000, 9, 0, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // Far from every start point in the table, so a right position shows that the movement works
    // from its start attributes and not from where the object stood.
    boost::intrusive_ptr<worldtest::Owner> object = worldtest::MakeOwner(-77, -77);
    boost::shared_ptr<GameObjectMovement> movement = Attach(*object, c.type, c.attributes);
    EXPECT_EQ(Get(*movement, "StartTime"), int(GameTime()));
    for (const Step& step : c.steps) {
      Wait(step.wait);
      Frame(*object);
      EXPECT_NEAR(object->GetX(), step.x, 0.01f);
      EXPECT_NEAR(object->GetY(), step.y, 0.01f);
      EXPECT_EQ(object->HasMovementController(), step.moving);
    }
    // Gravity with Accel 0 and a target elsewhere never arrives, so its row ends while moving and
    // expects no event.
    const bool finished = !c.steps.back().moving;
    ASSERT_EQ(object->m_events.size(), finished ? 1u : 0u);
    if (finished) {
      EXPECT_EQ(object->m_events[0], std::string("MovementFinished ") + c.type);
    }
    Frame(*object);
    EXPECT_EQ(object->m_events.size(), finished ? 1u : 0u) << "the event is raised once";
  }
}

// Every call that moves the object, the last one included, first sets the previous
// position to where the object stood.
TEST_F(TimedMovementsTest, EachStepKeepsThePositionBeforeIt) {
  boost::intrusive_ptr<worldtest::Owner> object = worldtest::MakeOwner(-5, 6);
  auto movement = Attach(*object, "Linear", {{"Duration", 100}, {"EndX", 100}});
  Wait(50);
  // Update answers true while the movement goes on and false on the call that reaches the end,
  // which still places the object.
  EXPECT_TRUE(movement->Update(object.get(), GameTime()));
  EXPECT_EQ(object->GetPrevX(), -5.0f);
  EXPECT_EQ(object->GetPrevY(), 6.0f);
  EXPECT_EQ(object->GetX(), 50.0f);
  Wait(50);
  EXPECT_FALSE(movement->Update(object.get(), GameTime()));
  EXPECT_EQ(object->GetPrevX(), 50.0f);
  EXPECT_EQ(object->GetX(), 100.0f);
}

TEST_F(TimedMovementsTest, GravityPublishesItsDurationAndFinishesOneMillisecondAfterIt) {
  boost::intrusive_ptr<worldtest::Owner> object = worldtest::MakeOwner(0, 0);
  auto movement = Attach(*object, "Gravity", {{"Accel", 100}, {"EndX", 300}, {"EndY", 400}});
  // sqrt(2 * 500 / 100) s is 3162.28 ms, cut to 3162. By then half a * t^2 is 499.9, counted as
  // 499 units, so the fall ends a millisecond later, at 500.2.
  EXPECT_EQ(Get(*movement, "Duration"), 3162);
  EXPECT_EQ(GravityMovement::Travelled(100, 3162), 499u);
  EXPECT_EQ(GravityMovement::Travelled(100, 3163), 500u);
  // The new target is 1000 units away, so the 500 units travelled reach only halfway. The end is
  // decided by this distance and not by the published Duration, which has already passed.
  Set(*movement, "EndX", 0);
  Set(*movement, "EndY", 1000);
  Wait(3163);
  Frame(*object);
  EXPECT_TRUE(object->HasMovementController()) << "the target moved away while falling";
  EXPECT_EQ(object->GetY(), 500.0f) << "whole units travelled";
  auto zero = Attach(*object, "Gravity", {{"Accel", 0}, {"EndX", 10}});
  EXPECT_EQ(Get(*zero, "Duration"), 0);
}

// The product a * t^2 passes 2^32 after 6,553 ms at 100 units/s^2; a long fall goes on
// down instead of jumping back towards its start.
TEST_F(TimedMovementsTest, ALongFallNeverJumpsBack) {
  boost::intrusive_ptr<worldtest::Owner> object = worldtest::MakeOwner(0, 0);
  Attach(*object, "Gravity", {{"Accel", 100}, {"StartY", -30000}, {"EndY", 30000}});
  float last = -30000;
  for (int step = 0; step < 100; ++step) {
    Wait(100);
    Frame(*object);
    ASSERT_GE(object->GetY(), last) << "at " << (step + 1) * 100 << " ms";
    last = object->GetY();
  }
  EXPECT_NEAR(last, -30000 + 5000, 0.5f) << "half a * t^2 after 10 s";
  EXPECT_EQ(GravityMovement::Travelled(100, 7000), 2450u);
  EXPECT_EQ(GravityMovement::Travelled(-1, 0xFFFFFFFFu), 0xFFFFFFFFFFFFFFFFull)
      << "saturates instead of wrapping";
}

TEST_F(TimedMovementsTest, SmoothEasesAlongTheSineOfTheElapsedFraction) {
  // The last argument is the change and not the end value: halfway gives 10 + 100 / 2 = 60.
  EXPECT_FLOAT_EQ(SmoothMovement::Ease(500, 1000, 10, 100), 60.0f);
  // A quarter of the time gives (1 - cos(45 degrees)) / 2 = 0.1464 of the change, and three
  // quarters mirror it.
  EXPECT_NEAR(SmoothMovement::Ease(250, 1000, 0, 100), 14.6447f, 1e-3);
  EXPECT_NEAR(SmoothMovement::Ease(750, 1000, 0, 100), 85.3553f, 1e-3);
  cDebugOutputCapture capture;
  SmoothMovement::Ease(2, 1, 0, 1);
  EXPECT_TRUE(capture.Contains("ASSERT FAILED: t<=d")) << "t past d is reported";
}

TEST_F(TimedMovementsTest, JitterShakesWithinItsStrengthAndTakesTheLastShakeBack) {
  boost::intrusive_ptr<worldtest::Owner> object = worldtest::MakeOwner(100, 200);
  Attach(*object, "Jitter", {{"Duration", 1000}, {"Strength", 5}});
  for (int step = 0; step < 50; ++step) {
    Wait(10);
    Frame(*object);
    // The bound holds over 50 steps because each step takes the previous shake back before adding
    // its own; otherwise the shakes would add up.
    EXPECT_LE(std::fabs(object->GetX() - 100), 5.0f);
    EXPECT_LE(std::fabs(object->GetY() - 200), 5.0f);
  }
  // The 500 ms so far and these 600 pass the duration of 1000, so this frame ends the movement and
  // leaves the exact base.
  Wait(600);
  Frame(*object);
  EXPECT_EQ(object->GetX(), 100);
  EXPECT_EQ(object->GetY(), 200);
  EXPECT_EQ(object->m_events, std::vector<std::string>{"MovementFinished Jitter"});

  boost::intrusive_ptr<worldtest::Owner> still = worldtest::MakeOwner(10.75f, -3.5f);
  Attach(*still, "Jitter", {{"Duration", 1000}, {"Strength", 0}});
  Wait(10);
  Frame(*still);
  EXPECT_EQ(still->GetX(), 10) << "strength 0 truncates toward zero";
  EXPECT_EQ(still->GetY(), -3);
  boost::intrusive_ptr<worldtest::Owner> none = worldtest::MakeOwner(4.5f, 1);
  Attach(*none, "Jitter", {{"Duration", 0}, {"Strength", 9}});
  // A duration of 0 ends the movement before it shakes, so the fraction of 4.5 survives, unlike
  // the 10.75 above.
  Frame(*none);
  EXPECT_EQ(none->GetX(), 4.5f);
  EXPECT_FALSE(none->HasMovementController());
}

// A strength at the int limits shakes no further than the engine's positions reach: the
// base plus a full shake of 2147483647 overflowed where the object was placed.
TEST_F(TimedMovementsTest, JitterOfAnyStrengthShakesWithinThePositionRange) {
  const double limit = checked::kCoordinateLimit;
  // The lowest int is written as a subtraction because 2147483648 does not fit an int, so its
  // negation would have a wider type.
  for (int strength : {2147483647, -2147483647 - 1}) {
    SCOPED_TRACE(strength);
    boost::intrusive_ptr<worldtest::Owner> object = worldtest::MakeOwner(30000, -30000);
    cDebugOutputCapture capture;
    Attach(*object, "Jitter", {{"Duration", 1000000}, {"Strength", strength}});
    EXPECT_TRUE(capture.Contains("held at 4194304") || capture.Contains("held at -4194304"))
        << capture.GetText();
    double widest = 0;
    for (int step = 0; step < 2000; ++step) {
      Wait(1);
      Frame(*object);
      const double dx = std::fabs(double(object->GetX()) - 30000);
      const double dy = std::fabs(double(object->GetY()) + 30000);
      ASSERT_LE(dx, limit + 512) << "step " << step;
      ASSERT_LE(dy, limit + 512) << "step " << step;
      widest = std::max(widest, std::max(dx, dy));
    }
    // Without this check a jitter that hardly moved the object would pass the two bounds above.
    EXPECT_GT(widest, limit / 2) << "the shake keeps its held strength";
  }
}

}  // namespace
