// Polysprite evaluation on data made in code: the direction that faces an angle, the
// wrapping of looping times, the key frame and interpolated destination of a group, the
// curves, the trigger window, and the cases that leave the result as it was.

#include "render2d/Polysprite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using polysprite::animation;
using polysprite::animation_data;
using polysprite::direction;
using polysprite::evaluation;
using polysprite::event_trigger;
using polysprite::frame;
using polysprite::frame_group;
using polysprite::interpolation;

constexpr float kPi = 3.14159265358979f;

frame Key(uint32_t duration, float offset_x, float source_x = 0.0f) {
  frame f;
  f.duration = duration;
  f.offset_x = offset_x;
  f.source_x = source_x;
  f.alpha = offset_x / 10.0f;
  return f;
}

frame_group Group(uint32_t start, interpolation kind, std::vector<frame> frames) {
  frame_group group;
  group.start_time = start;
  group.end_time = start;
  for (const frame& f : frames) group.end_time += f.duration;
  group.kind = kind;
  group.frames = std::move(frames);
  return group;
}

// A clock group: from 0 to 1000 its destination x (and the time inside its first key
// frame) is the time it is evaluated at.
frame_group Clock() { return Group(0, interpolation::linear, {Key(1000, 0), Key(0, 1000)}); }

event_trigger Trigger(uint32_t time, const char* name) {
  event_trigger t;
  t.time = time;
  t.name = cString(name);
  return t;
}

direction Facing(int32_t index, std::vector<frame_group> groups,
                 std::vector<event_trigger> triggers = {}) {
  direction d;
  d.index = index;
  for (const frame_group& g : groups) d.length = std::max(d.length, g.end_time);
  d.frame_groups = std::move(groups);
  d.event_triggers = std::move(triggers);
  return d;
}

animation_data Data(std::vector<direction> directions, bool looping = true,
                    const char* name = "walk") {
  animation a;
  a.name = cString(name);
  a.looping = looping;
  a.directions = std::move(directions);
  animation_data data;
  data.name = cString(u"Assets/Polysprites/test.xml");
  data.animations.push_back(a);
  return data;
}

std::string Names(const std::vector<event_trigger>& triggers) {
  std::string names;
  for (const event_trigger& t : triggers) names += t.name.ToUTF8();
  return names;
}

TEST(PolyspriteTest, TheDirectionThatFacesTheAngle) {
  std::vector<direction> four;
  for (int i = 0; i < 4; ++i)
    four.push_back(Facing(i, {Group(0, interpolation::discrete, {Key(100, 0, float(i))})}));
  const animation_data data = Data(four);
  const struct {
    float angle;
    float direction;
  } cases[] = {
      {0.0f, 0},
      {std::nextafter(kPi / 2, 0.0f), 0},
      {kPi / 2, 1},
      {3 * kPi / 2, 3},
      {2 * kPi, 0},
      {-kPi / 2, 3},
      {5 * kPi / 2, 1},
      {-0.0f, 0},
      // Rounding leaves this a hair below 0: it lies just short of a full turn.
      {std::nextafter(6 * kPi, 0.0f), 3},
  };
  for (const auto& c : cases) {
    evaluation result;
    data.Evaluate(result, cString("walk"), c.angle, 0, 50);
    ASSERT_EQ(result.frames.size(), 1u) << c.angle;
    EXPECT_EQ(result.frames[0].source_x, c.direction) << c.angle;
    EXPECT_FALSE(result.single_direction);
  }
  // Angles of any size pick one of the directions.
  for (float angle : {1e30f, -1e30f, std::numeric_limits<float>::max(),
                      std::numeric_limits<float>::lowest(), 1e-40f}) {
    evaluation result;
    data.Evaluate(result, cString("walk"), angle, 0, 50);
    EXPECT_EQ(result.frames.size(), 1u) << angle;
  }
  const animation_data one = Data({Facing(0, {Clock()})});
  for (float angle : {0.0f, 1.0f, 4.0f, -2.0f}) {
    evaluation result;
    one.Evaluate(result, cString("walk"), angle, 0, 50);
    EXPECT_TRUE(result.single_direction) << angle;
    EXPECT_EQ(result.frames.size(), 1u);
  }
}

// A looping direction of length 1000 and triggers at the times named: the times the
// groups are evaluated at, and the triggers that fire.
TEST(PolyspriteTest, LoopingTimesWrapOnlyOncePastTheLength) {
  const std::vector<event_trigger> triggers = {
      Trigger(10, "a"),   Trigger(200, "b"),  Trigger(499, "c"), Trigger(500, "d"),
      Trigger(599, "e"),  Trigger(600, "f"),  Trigger(950, "g"), Trigger(990, "h"),
      Trigger(1049, "i"), Trigger(1050, "j"), Trigger(1550, "k")};
  const struct {
    bool looping;
    uint32_t previous, current;
    int evaluatedAt;  // -1: no group active
    const char* fired;
  } cases[] = {
      {true, 1500, 1600, 600, "de"},
      {true, 1200, 2500, 500, "bc"},  // a whole loop in one update: reported, then wrapped
      {true, 950, 1050, -1, "ghi"},   // no wrap while the previous time is within the length
      {true, 1990, 2010, 10, ""},
      {true, 0, 200, 200, "a"},
      {true, 500, 600, 600, "de"},   // at the previous time fires, at the current does not
      {false, 1500, 1600, -1, "k"},  // never wrapped
      {false, 100, 700, 700, "bcdef"},
  };
  for (const auto& c : cases) {
    const animation_data data = Data({Facing(0, {Clock()}, triggers)}, c.looping);
    evaluation result;
    data.Evaluate(result, cString("walk"), 0.0f, c.previous, c.current);
    const std::string what = std::to_string(c.previous) + " -> " + std::to_string(c.current);
    if (c.evaluatedAt < 0) {
      EXPECT_TRUE(result.frames.empty()) << what;
    } else {
      ASSERT_EQ(result.frames.size(), 1u) << what;
      EXPECT_FLOAT_EQ(result.frames[0].offset_x, float(c.evaluatedAt)) << what;
      EXPECT_EQ(result.frames[0].duration, uint32_t(c.evaluatedAt)) << what;
    }
    EXPECT_EQ(Names(result.triggers), c.fired) << what;
  }
}

// A group starting at 100 with key frames A (100 ms) and B (50 ms), linear.
TEST(PolyspriteTest, TheKeyFrameAndTheTimeInsideIt) {
  frame a = Key(100, 0, 1.0f);
  a.width = 10;
  a.rotation = 1.0f;
  a.rotation_centre_x = 4;
  frame b = Key(50, 10, 2.0f);
  b.width = 30;
  b.rotation = 2.0f;
  b.rotation_centre_x = 8;
  b.reflect_x = true;
  const frame_group group = Group(100, interpolation::linear, {a, b});
  EXPECT_EQ(group.end_time, 250u);
  const struct {
    uint32_t time;
    bool active;
    float source, inside, offset, width, rotation, centre;
  } cases[] = {
      {99, false, 0, 0, 0, 0, 0, 0},      {100, true, 1, 0, 0, 10, 1, 4},
      {150, true, 1, 50, 5, 20, 1.5f, 6}, {200, true, 2, 0, 10, 30, 2, 8},
      {250, true, 2, 50, 10, 30, 2, 8},   {251, false, 0, 0, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    frame out;
    EXPECT_EQ(group.Evaluate(c.time, out), c.active) << c.time;
    if (!c.active) continue;
    EXPECT_EQ(out.source_x, c.source) << c.time;
    EXPECT_EQ(out.duration, uint32_t(c.inside)) << c.time;
    EXPECT_FLOAT_EQ(out.offset_x, c.offset) << c.time;
    EXPECT_FLOAT_EQ(out.width, c.width) << c.time;
    EXPECT_FLOAT_EQ(out.rotation, c.rotation) << c.time;
    EXPECT_FLOAT_EQ(out.rotation_centre_x, c.centre) << c.time;
    EXPECT_FLOAT_EQ(out.alpha, c.offset / 10.0f) << c.time;
    EXPECT_EQ(out.reflect_x, c.source == 2) << c.time;
  }
  // A key frame of 0 ms is current only when it is the last.
  const frame_group skips =
      Group(0, interpolation::linear, {Key(0, 5, 1), Key(10, 0, 2), Key(0, 9, 3)});
  frame out;
  ASSERT_TRUE(skips.Evaluate(0, out));
  EXPECT_EQ(out.source_x, 2.0f);
  ASSERT_TRUE(skips.Evaluate(10, out));
  EXPECT_EQ(out.source_x, 3.0f);
  EXPECT_EQ(out.offset_x, 9.0f);
}

TEST(PolyspriteTest, TheCurves) {
  const struct {
    interpolation kind;
    float a, b, f, expected;
  } cases[] = {
      {interpolation::discrete, 0, 10, 0.5f, 0},
      {interpolation::unknown, 3, 10, 0.9f, 3},
      {interpolation(17), 3, 10, 0.9f, 3},
      {interpolation::linear, 0, 10, 0.5f, 5},
      {interpolation::linear, 10, 0, 0.25f, 7.5f},
      {interpolation::smooth, 0, 10, 0.5f, 5},
      {interpolation::smooth, 0, 10, 0.0f, 0},
      {interpolation::punch_in, 0, 10, 0.5f, 10 * (1 - std::cos(kPi / 4))},
      {interpolation::punch_out, 0, 10, 0.5f, 10 * std::sin(kPi / 4)},
      {interpolation::bounce, 0, 100, 0.0f, 0},
      {interpolation::bounce, 0, 100, 0.8f, 102.5f},
      {interpolation::bounce, 0, 100, 0.85f, 100.0f},
      {interpolation::bounce, 0, 100, 0.9f, 97.5f},
      {interpolation::bounce, 0, 100, 0.9999f, 100.0f},
      {interpolation::bounce, 100, 0, 0.8f, -2.5f},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(polysprite::Interpolate(c.kind, c.a, c.b, c.f), c.expected, 1e-3f)
        << int(c.kind) << " at " << c.f;
  }
  // Every component follows the same curve.
  const orin::math::vector4f rect =
      polysprite::Interpolate(interpolation::linear, orin::math::vector4f(0, 10, 20, 30),
                              orin::math::vector4f(10, 30, 20, 0), 0.5f);
  EXPECT_EQ(rect, orin::math::vector4f(5, 20, 20, 15));
  EXPECT_EQ(polysprite::Interpolate(interpolation::punch_out, orin::math::vector2f(0, 0),
                                    orin::math::vector2f(0, 0), 0.3f),
            orin::math::vector2f(0, 0));
}

// The result record of the previous update stays when there is nothing to evaluate: an
// unknown name, no directions, a frame group without frames active at the time, a looping
// direction of length 0 past its start, an angle that is no finite number.
TEST(PolyspriteTest, WhatCanNotBeEvaluatedLeavesTheResultAsItWas) {
  const struct {
    const char* what;
    animation_data data;
    const char* name;
    float angle;
    uint32_t previous, current;
  } cases[] = {
      {"unknown name", Data({Facing(0, {Clock()})}), "run", 0.0f, 0, 10},
      {"no directions", Data({}), "walk", 0.0f, 0, 10},
      {"empty group", Data({Facing(0, {Group(5, interpolation::linear, {})})}), "walk", 0.0f, 0, 5},
      {"length 0", Data({Facing(0, {Group(0, interpolation::linear, {Key(0, 1)})})}), "walk", 0.0f,
       1, 2},
      {"nan", Data({Facing(0, {Clock()})}), "walk", std::nanf(""), 0, 10},
      {"infinity", Data({Facing(0, {Clock()})}), "walk", std::numeric_limits<float>::infinity(), 0,
       10},
      {"minus infinity", Data({Facing(0, {Clock()}), Facing(1, {Clock()})}), "walk",
       -std::numeric_limits<float>::infinity(), 0, 10},
  };
  for (const auto& c : cases) {
    evaluation result;
    result.single_direction = true;
    result.frames.push_back(Key(1, 42));
    result.triggers.push_back(Trigger(7, "kept"));
    c.data.Evaluate(result, cString(c.name), c.angle, c.previous, c.current);
    EXPECT_TRUE(result.single_direction) << c.what;
    ASSERT_EQ(result.frames.size(), 1u) << c.what;
    EXPECT_EQ(result.frames[0].offset_x, 42.0f) << c.what;
    EXPECT_EQ(Names(result.triggers), "kept") << c.what;
  }
  // An empty group that is not active at the time is passed over.
  const animation_data data = Data({Facing(0, {Group(500, interpolation::linear, {}), Clock()})});
  evaluation result;
  data.Evaluate(result, cString("walk"), 0.0f, 0, 10);
  ASSERT_EQ(result.frames.size(), 1u);
  EXPECT_EQ(result.frames[0].offset_x, 10.0f);
}

TEST(PolyspriteTest, AnimationsAreFoundByName) {
  animation_data data;
  for (const char* name : {"walk", "run", "idle", "attack"}) {
    animation a;
    a.name = cString(name);
    a.directions.push_back(Facing(0, {Group(0, interpolation::discrete, {Key(10, 0)})}));
    data.animations.push_back(a);
  }
  std::sort(data.animations.begin(), data.animations.end(),
            [](const animation& x, const animation& y) { return x.name < y.name; });
  for (const char* name : {"walk", "run", "idle", "attack"}) {
    ASSERT_NE(data.Find(cString(name)), nullptr) << name;
    EXPECT_EQ(data.Find(cString(name))->name, cString(name));
  }
  EXPECT_EQ(data.Find(cString("Walk")), nullptr);
  EXPECT_EQ(data.Find(cString()), nullptr);
}

}  // namespace
