// The light family from Lua: ids 1 to 32 set the environment's slots 0 to 31 of the
// graphics device, bad ids and unknown types are reported and change nothing, and
// zorn.clear_caches empties the texture and model caches.

#include <gtest/gtest.h>

#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "scriptapi/ScriptApiRegistrations.h"
#include "tests/scriptapi/ZornLuaSupport.h"
#include "tests/zorn/ZornTestSupport.h"
#include "zorn/device.h"
#include "zorn/environment.h"
#include "zorn/models.h"
#include "zorn/resource_holder.h"
#include "zorn/texture_cache.h"

namespace {

using orin::math::vector3f;
using orin::math::vector4f;

// Lets scripts set lights and reads the result straight from the current environment of device 0.
// Script ids start at 1 and slots at 0, so id 1 is Light(0) and id 32 is Light(31). The capture
// counts reported asserts, which tells a refused call from an accepted one.
class LightScriptApiTest : public ZornLuaTest {
 protected:
  void SetUp() override {
    ZornLuaTest::SetUp();
    RegisterLightScriptApi(m_L);
    // Whatever the set-up reported is dropped, so the tests count only the asserts of their own
    // scripts.
    m_capture->Clear();
  }
  void TearDown() override {
    // The cache is global state that a test may have filled, so it is emptied before the base
    // fixture ends.
    zorn::caching::clear_texture_cache();
    ZornLuaTest::TearDown();
  }
  static const zorn::abstract_environment& Environment() {
    // Dereferences without a check: it needs a device with a current environment, so it cannot be
    // used once a test has reset the device.
    return *zorn::get_device(0)->current_environment();
  }
  static const zorn::abstract_light& Light(unsigned slot) { return *Environment().light(slot); }
};

TEST_F(LightScriptApiTest, ScriptsSetTheSlotsOfTheirIds) {
  Run("zorn.set_light_type(1, zorn.light_type.directional)"
      " zorn.set_light_color(1, 1, 0.5, 0.25, 1)"
      " zorn.set_light_direction(1, 0, -1, 0.5)"
      " zorn.set_light_enabled(1, true)"
      " zorn.set_light_type(32, zorn.light_type.spotlight)"
      " zorn.set_light_position(32, 10, 20, 30)"
      " zorn.set_light_beam_angle(32, 0.75)"
      " zorn.set_light_type(2, zorn.light_type.point)");
  // The first argument of each call is the id, so (1, 1, 0.5, 0.25, 1) is id 1 with the colour (1,
  // 0.5, 0.25, 1). The fractions are exact in binary, which is why plain equality works here.
  EXPECT_EQ(Light(0).m_type, zorn::abstract_light::directional);
  EXPECT_EQ(Light(0).m_color, vector4f(1, 0.5f, 0.25f, 1));
  EXPECT_EQ(Light(0).m_direction, vector3f(0, -1, 0.5f));
  EXPECT_TRUE(Environment().lights()[0].enabled);
  EXPECT_EQ(Light(31).m_type, zorn::abstract_light::spotlight);
  EXPECT_EQ(Light(31).m_position, vector3f(10, 20, 30));
  EXPECT_EQ(Light(31).m_beam_angle, 0.75f);
  // Setting type, position and angle does not switch a light on; slot 31 was never enabled by the
  // script.
  EXPECT_FALSE(Environment().lights()[31].enabled);
  EXPECT_EQ(Light(1).m_type, zorn::abstract_light::point);
  Run("zorn.set_light_enabled(1, false)");
  EXPECT_FALSE(Environment().lights()[0].enabled);
  EXPECT_EQ(m_capture->CountAsserts(), 0) << m_capture->GetText();
}

TEST_F(LightScriptApiTest, BadIdsAndUnknownTypesAreReportedAndChangeNothing) {
  // Gives slot 0 a known type and colour, so that a refused call that still wrote something would
  // show up below.
  Run("zorn.set_light_type(1, zorn.light_type.point) zorn.set_light_color(1, 1, 1, 1, 1)");
  m_capture->Clear();
  // The bad values sit right beside the valid ranges: types 0 and 4 around 1 to 3, ids 0 and 33
  // around 1 to 32.
  const struct {
    const char* code;
    const char* report;
  } cases[] = {
      {"zorn.set_light_type(1, 4)", "set_light_type: unknown light type!"},
      {"zorn.set_light_type(1, 0)", "set_light_type: unknown light type!"},
      {"zorn.set_light_type(0, 1)", "Invalid light id"},
      {"zorn.set_light_type(33, 1)", "Invalid light id"},
      {"zorn.set_light_enabled(-1, true)", "Invalid light id"},
      {"zorn.set_light_enabled(33, true)", "Invalid light id"},
      {"zorn.set_light_color(0, 0, 0, 0, 0)", "Invalid light id"},
      {"zorn.set_light_direction(40, 1, 1, 1)", "Invalid light id"},
      {"zorn.set_light_position(33, 1, 1, 1)", "Invalid light id"},
      {"zorn.set_light_beam_angle(0, 2)", "Invalid light id"},
  };
  for (const auto& c : cases) {
    // Cleared for each case, so the count of one and the text belong to this call alone.
    m_capture->Clear();
    Run(c.code);
    EXPECT_EQ(m_capture->CountAsserts(), 1) << c.code << ": " << m_capture->GetText();
    EXPECT_TRUE(m_capture->Contains(c.report)) << c.code << ": " << m_capture->GetText();
  }
  EXPECT_EQ(Light(0).m_type, zorn::abstract_light::point);
  EXPECT_EQ(Light(0).m_color, vector4f(1, 1, 1, 1));
  // Slot 0 was set on purpose and is checked above; all the other slots must still hold their
  // defaults, including the beam angle of 1 despite the call with 2.
  for (unsigned slot = 1; slot < zorn::MAX_LIGHTS; ++slot) {
    EXPECT_EQ(Light(slot).m_type, zorn::abstract_light::not_set) << slot;
    EXPECT_FALSE(Environment().lights()[slot].enabled) << slot;
    EXPECT_EQ(Light(slot).m_beam_angle, 1.0f) << slot;
  }
  EXPECT_EQ(std::string("1 2 3"), [this] {
    Run("types__ = zorn.light_type.directional .. ' ' .. zorn.light_type.point .. ' ' .."
        " zorn.light_type.spotlight");
    lua_getglobal(m_L, "types__");
    // Copied into a std::string before the pop, since Lua may free its own string once it is off
    // the stack.
    const std::string text = lua_tostring(m_L, -1);
    lua_pop(m_L, 1);
    return text;
  }());
}

TEST_F(LightScriptApiTest, WithoutADeviceNothingHappens) {
  // Empties the device slot itself; the light calls must then return quietly, without even the
  // assert a bad id brings.
  zorn::get_device(0).reset();
  Run("zorn.set_light_type(1, 1) zorn.set_light_enabled(1, true) zorn.set_light_color(1, 1, 1,"
      " 1, 1)");
  EXPECT_EQ(m_capture->CountAsserts(), 0) << m_capture->GetText();
}

TEST_F(LightScriptApiTest, ClearCachesEmptiesTheTextureAndModelCaches) {
  CopyDemoModels();
  zorntest::WriteFile("Textures/plain.png", zorntest::Png(4, 4));
  zorn::resource_holder::recreate_all();
  ASSERT_TRUE(zorn::caching::load_texture(u"Textures/plain.png", zorn::texture_kind::plain));
  ASSERT_TRUE(zorn::models::fetch(u"Beacon_smf"));
  // Both entries are confirmed as cached first, otherwise the two negative checks at the end would
  // pass without clear_caches doing anything.
  ASSERT_TRUE(zorn::caching::is_texture_cached(u"Textures/plain.png", zorn::texture_kind::plain));
  ASSERT_TRUE(zorn::models::is_model_cached(u"Beacon_smf"));
  Run("zorn.clear_caches()");
  EXPECT_FALSE(zorn::caching::is_texture_cached(u"Textures/plain.png", zorn::texture_kind::plain));
  EXPECT_FALSE(zorn::models::is_model_cached(u"Beacon_smf"));
}

}  // namespace
