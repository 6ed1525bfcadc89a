/*
 * Checks what a freshly made environment holds and how it treats light numbers outside its bank.
 * Each test builds its environments on the stack and reads them through the slots from lights(),
 * where a slot pairs a shared light with an enabled flag. Refused calls are recognised by the text
 * they send to the debug output.
 */
#include "zorn/environment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "foundation/Debug.h"
#include "tests/zorn/ZornTestSupport.h"
#include "zorn/camera.h"

namespace {

TEST(EnvironmentTest, NewEnvironmentHasThirtyTwoDarkLightsAndTheDefaultCamera) {
  zorntest::PublishedFacts facts(11);
  zorn::abstract_environment environment;
  ASSERT_EQ(environment.lights().size(), 32u);
  for (const zorn::light_slot& slot : environment.lights()) {
    // Stops the test on an empty slot, since the checks below dereference the light.
    ASSERT_TRUE(slot.light);
    EXPECT_FALSE(slot.enabled);
    EXPECT_EQ(slot.light->m_type, zorn::abstract_light::not_set);
    EXPECT_EQ(slot.light->m_beam_angle, 1.0f);
    EXPECT_EQ(slot.light->m_color, orin::math::vector4f(0, 0, 0, 0));
    EXPECT_EQ(slot.light->m_position, orin::math::vector3f(0, 0, 0));
    EXPECT_EQ(slot.light->m_direction, orin::math::vector3f(0, 0, 0));
  }
  EXPECT_EQ(environment.global_ambient(), orin::math::vector4f(0, 0, 0, 0));
  const boost::shared_ptr<zorn::camera>& camera = environment.camera();
  ASSERT_TRUE(camera);
  EXPECT_EQ(camera->position(), orin::math::vector3f(0, 150, -870));
  EXPECT_EQ(camera->target(), orin::math::vector3f(0, -40, 0));
  EXPECT_TRUE(camera->is_perspective());
  // near 600 and far 1500: far / (far - near) and -near * far / (far - near).
  EXPECT_NEAR(camera->projection_matrix().m[2][2], 1500.0f / 900.0f, 1e-5f);
  // The value is -600 * 1500 / 900 = -1000. Floats near 1000 lie about 6e-5 apart, so the 1e-5
  // used for the other entries would be too tight here.
  EXPECT_NEAR(camera->projection_matrix().m[3][2], -1000.0f, 1e-3f);
  EXPECT_NEAR(camera->projection_matrix().m[1][1], 1.0f / std::tan(0.5f), 1e-5f);
}

TEST(EnvironmentTest, SlotsOutsideTheBankAreReportedAndChangeNothing) {
  zorn::abstract_environment environment;
  EXPECT_EQ(environment.light(31), environment.lights()[31].light);
  cDebugOutputCapture capture;
  // Index 31 is the last slot and 32 the first outside, so the two calls pin the bound from both
  // sides. The refused one returns an empty pointer.
  EXPECT_FALSE(environment.light(32));
  EXPECT_TRUE(capture.Contains("ASSERT FAILED: index < light_count"));
  EXPECT_TRUE(capture.Contains("light 32 does not exist!"));
  capture.Clear();
  environment.set_light_enabled(40, true);
  EXPECT_TRUE(capture.Contains("light 40 does not exist!"));
  for (const zorn::light_slot& slot : environment.lights()) EXPECT_FALSE(slot.enabled);
  // Shows that the setter does work for a valid slot; otherwise the loop above would also pass
  // with a setter that did nothing.
  environment.set_light_enabled(0, true);
  EXPECT_TRUE(environment.lights()[0].enabled);
}

TEST(EnvironmentTest, EveryEnvironmentMakesItsOwnLights) {
  zorn::abstract_environment first;
  zorn::abstract_environment second;
  // The set drops repeated addresses, so 2 * 32 = 64 entries means that no light is shared. Both
  // environments stay alive while it is filled, so no address can be reused.
  std::set<const zorn::abstract_light*> lights;
  for (const zorn::abstract_environment* environment : {&first, &second})
    for (const zorn::light_slot& slot : environment->lights()) lights.insert(slot.light.get());
  EXPECT_EQ(lights.size(), 64u);
}

}  // namespace
