/*
 * Runs the two steering kinds, Inertia and StarmapSpaceship, against the game clock and checks
 * arrival, turning, speed and banking. Attributes carry both the settings and the published state:
 * a test fills them through Attach, moves the clock and updates with Step, then reads the results
 * back with Get. A ship also drives the model behind its view, so PlacedModel records the position
 * and rotation it is given for the tests to read.
 */
#include "world/SteeringMovements.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/world/MovementTestSupport.h"
#include "world/GameObjectModel3DView.h"
#include "zorn/abstract_model.h"

namespace {

// A model that only keeps its placement.
class PlacedModel : public zorn::abstract_model {
 public:
  PlacedModel() : abstract_model(cString("placed")) {}
  const renderable_list& renderable_objects() const override { return m_none; }
  void update() override {}
  void render(const boost::shared_ptr<zorn::camera>&) override {}
  void set_animation(const cString&) override {}
  void set_texture(const cString&, zorn::texture_map_type, const cString&) override {}
  void set_position(const orin::math::vector3f& p) override { m_position = p; }
  const orin::math::vector3f& position() const override { return m_position; }
  void set_rotation(const orin::math::vector3f& r) override { m_rotation = r; }
  const orin::math::vector3f& rotation() const override { return m_rotation; }
  void set_scale(float) override {}
  float scale() const override { return 1.0f; }
  void set_alpha(float) override {}
  float alpha() const override { return 1.0f; }
  const float* bounds() const override { return m_bounds; }
  int32_t memory_kb() const override { return 0; }

 private:
  // The getters hand out references to these members and a pointer to the bounds, so the values
  // must live as long as the model.
  renderable_list m_none;
  orin::math::vector3f m_position, m_rotation;
  float m_bounds[6] = {};
};

class SteeringMovementsTest : public worldtest::MovementFixture {
 protected:
  // A ship view over a model of its own.
  static boost::shared_ptr<GameObjectModel3DView> Ship(GameObject& object) {
    auto view = boost::make_shared<GameObjectModel3DView>(cString("ship"),
                                                          boost::make_shared<PlacedModel>());
    object.SetView(view);
    return view;
  }
  // Moves the game clock and updates the object with a time argument the kinds ignore.
  static void Step(GameObject& object, uint32_t ms) {
    // The clock has to move before the update, because the elapsed time comes from the clock and
    // not from the argument of Update.
    Wait(ms);
    object.Update(0);
    DeliverEvents();
  }
};

TEST_F(SteeringMovementsTest, AnObjectOnItsTargetAndSlowArrivesAtOnce) {
  for (const char* type : {"Inertia", "StarmapSpaceship"}) {
    SCOPED_TRACE(type);
    boost::intrusive_ptr<worldtest::Owner> object = worldtest::MakeOwner(10.25f, 20);
    // A ship without a model view reports an error, so it gets one here; Inertia works on an
    // object with no view.
    if (std::string(type) == "StarmapSpaceship") Ship(*object);
    auto movement =
        Attach(*object, type,
               {{"MaxAcceleration", 10}, {"EndX", 10}, {"EndY", 20}, {"DeltaDirection", 7}});
    EXPECT_EQ(Get(*movement, "LastUpdate"), int(GameTime()));
    Step(*object, 20);
    // Arriving places the object exactly on the target, although it started 0.25 to the right of
    // it, and clears the turn that was preset to 7.
    EXPECT_EQ(object->GetX(), 10.0f);
    EXPECT_EQ(Get(*movement, "DeltaDirection"), 0);
    EXPECT_EQ(object->m_events, std::vector<std::string>{std::string("MovementFinished ") + type});
  }
}

// theta 170 degrees, target at -170 degrees: a left turn of 20 degrees, not 340 the other way;
// with "MaxTurning" 1 and 100 ms the turn is limited to 0.1 rad (5.73 degrees, published 5).
TEST_F(SteeringMovementsTest, TurnsTheShortWayAndNoFasterThanItsLimit) {
  const float pi = 3.14159274f;
  struct Case {
    int maxTurning;
    int published;
  };
  for (const Case& c : {Case{0, 19}, Case{1, 5}}) {
    SCOPED_TRACE(c.maxTurning);
    boost::intrusive_ptr<worldtest::Owner> object = worldtest::MakeOwner(0, 0);
    object->SetView(
        boost::make_shared<GameObjectModel3DView>(cString("v"), boost::make_shared<PlacedModel>()));
    const float target = -170.0f * pi / 180.0f;
    auto movement = Attach(*object, "Inertia",
                           {{"CurrentDirection", 170},
                            {"CurrentSpeed", 10},
                            {"MaxTurning", c.maxTurning},
                            {"MaxAcceleration", 1},
                            {"EndX", int(std::lround(1000 * std::cos(target)))},
                            {"EndY", int(std::lround(1000 * std::sin(target)))}});
    Step(*object, 100);
    const int turn = Get(*movement, "DeltaDirection");
    // With MaxTurning 0 the turn is not limited and is finished in one step. The published degrees
    // are whole numbers, so a turn close to 20 is accepted as 19 or 20.
    if (c.maxTurning == 0) {
      EXPECT_GE(turn, 19);
      EXPECT_LE(turn, 20);
    } else {
      EXPECT_EQ(turn, c.published);
    }
    EXPECT_TRUE(object->HasMovementController());
  }
}

TEST_F(SteeringMovementsTest, SpeedNeverPassesTheTopSpeedAndHeadingsTruncateTowardZero) {
  boost::intrusive_ptr<worldtest::Owner> object = worldtest::MakeOwner(0, 0);
  auto movement =
      Attach(*object, "Inertia", {{"MaxSpeed", 100}, {"MaxAcceleration", 500}, {"EndX", 30000}});
  int fastest = 0;
  for (int step = 0; step < 100; ++step) {
    Step(*object, 50);
    // Taken after every step, since a look at the final speed alone would miss a brief overshoot.
    fastest = std::max(fastest, Get(*movement, "CurrentSpeed"));
  }
  EXPECT_EQ(fastest, 100);
  // At 500 units/s^2 the top speed of 100 is reached after 0.2 s, so 5 s cover 500 - 10 = 490
  // units; the tolerance allows for the 50 ms steps.
  EXPECT_NEAR(object->GetX(), 100 * 5.0f - 100 * 0.2f / 2, 15.0f);

  boost::intrusive_ptr<worldtest::Owner> drifting = worldtest::MakeOwner(0, 0);
  // The target lies just below the x axis: the heading is about -0.5 degrees.
  auto tilted = Attach(*drifting, "Inertia", {{"MaxSpeed", 100}, {"EndX", 10000}, {"EndY", -87}});
  Step(*drifting, 100);
  // -0.5 degrees truncates to 0, where rounding down would publish -1.
  EXPECT_EQ(Get(*tilted, "CurrentDirection"), 0);
}

// A ship steps at most every 10 ms, places its model and banks by the turn it applied,
// limited to its bank range and scaled by its share of the top speed.
TEST_F(SteeringMovementsTest, TheShipStepsEveryTenMillisecondsAndBanksIntoItsTurns) {
  const float pi = 3.14159274f;
  struct Case {
    float turn;  // radians, the target's angle left of the heading
    int speed;   // "CurrentSpeed" with "MaxSpeed" 100
    float bank;
  };
  // A turn of 0.9 rad is cut to the bank limit of 30 degrees, 0.5236 rad, and keeps its sign. A
  // turn of 0.2 at half the top speed gives 0.2 * 50 / 100 = 0.1. MaxTurning stays 0, so the whole
  // turn is applied in one step.
  for (const Case& c : {Case{0.0f, 100, 0.0f}, Case{0.9f, 100, 0.5236f}, Case{-0.9f, 100, -0.5236f},
                        Case{0.2f, 50, 0.1f}}) {
    SCOPED_TRACE(c.turn);
    boost::intrusive_ptr<worldtest::Owner> object = worldtest::MakeOwner(0, 0);
    auto ship = Ship(*object);
    auto movement = Attach(*object, "StarmapSpaceship",
                           {{"CurrentSpeed", c.speed},
                            {"MaxSpeed", 100},
                            {"MaxAcceleration", 1},
                            {"BankLow", -30},
                            {"BankHigh", 30},
                            {"EndX", int(std::lround(10000 * std::cos(c.turn)))},
                            {"EndY", int(std::lround(10000 * std::sin(c.turn)))}});
    Step(*object, 9);
    EXPECT_EQ(object->GetX(), 0.0f) << "less than 10 ms after the start changes nothing";
    EXPECT_EQ(Get(*movement, "CurrentSpeed"), c.speed);
    // The skipped update must not restart the interval: 9 ms plus this 1 ms make the 10 ms that
    // let the ship step.
    Step(*object, 1);
    const orin::math::vector3f rotation = ship->GetModel()->rotation();
    EXPECT_NEAR(rotation.y, c.bank, 0.002f);
    // The model stands a quarter turn behind the view's direction, so a ship heading along +x has
    // z = -pi/2.
    EXPECT_NEAR(rotation.z, ship->GetDir() - pi / 2, 1e-5f);
    EXPECT_EQ(ship->GetModel()->position().x, object->GetX());
    EXPECT_EQ(ship->GetModel()->position().y, object->GetY());
    EXPECT_GT(object->GetX(), 0.0f);
  }
  (void)pi;
}

TEST_F(SteeringMovementsTest, AShipWithoutAModelViewIsReportedAndStillSteers) {
  boost::intrusive_ptr<worldtest::Owner> object = worldtest::MakeOwner(0, 0);
  Attach(*object, "StarmapSpaceship", {{"MaxSpeed", 100}, {"EndX", 500}});
  cDebugOutputCapture capture;
  Step(*object, 100);
  EXPECT_TRUE(capture.Contains("You must ONLY use the StarmapSpaceshipMovement controller"));
  EXPECT_GT(object->GetX(), 0.0f);
}

}  // namespace
