// Script family: lights: the functions of the table "zorn" that set the 32 light slots
// of the graphics device's environment (ids 1 to 32 address slots 0 to 31), the class
// "zorn.light_type" of the three light types, and zorn.clear_caches.
#include <luabind/luabind.hpp>

#include "foundation/Debug.h"
#include "scriptapi/ScriptApiRegistrations.h"
#include "zorn/device.h"
#include "zorn/environment.h"
#include "zorn/models.h"
#include "zorn/texture_cache.h"

namespace {

// The constants of "zorn.light_type".
struct LightTypes {};

// The environment of device 0; null without a device.
zorn::abstract_environment* Environment() {
  const boost::shared_ptr<zorn::abstract_device>& device = zorn::get_device(0);
  return device ? device->current_environment().get() : nullptr;
}

// The slot of a light id; false, after the report, for an id outside 1 .. 32, which
// then changes nothing.
bool SlotOf(int32_t id, unsigned* slot) {
  if (id > 0 && id <= int32_t(zorn::MAX_LIGHTS)) {
    *slot = unsigned(id - 1);
    return true;
  }
  xAssertFailed("light_id > 0 && light_id <= zorn::MAX_LIGHTS", "Invalid light id");
  return false;
}

// The light of the slot; empty for a bad id, without an environment or in an empty slot.
boost::shared_ptr<zorn::abstract_light> LightOf(int32_t id) {
  unsigned slot = 0;
  zorn::abstract_environment* environment = Environment();
  if (!SlotOf(id, &slot) || !environment) return boost::shared_ptr<zorn::abstract_light>();
  return environment->light(slot);
}

void SetLightEnabled(int32_t id, bool enabled) {
  unsigned slot = 0;
  zorn::abstract_environment* environment = Environment();
  if (SlotOf(id, &slot) && environment) environment->set_light_enabled(slot, enabled);
}

void SetLightType(int32_t id, int32_t type) {
  unsigned slot = 0;
  if (!SlotOf(id, &slot) || !Environment()) return;
  const boost::shared_ptr<zorn::abstract_light> light = Environment()->light(slot);
  if (!light) {
    xDebugPrintf("Not a valid light (%d)\n", int(id));
    return;
  }
  switch (type) {
    case zorn::abstract_light::directional:
    case zorn::abstract_light::point:
    case zorn::abstract_light::spotlight:
      light->m_type = type;
      break;
    default:
      xAssertFailed("0", "set_light_type: unknown light type!");
  }
}

void SetLightColor(int32_t id, float red, float green, float blue, float alpha) {
  if (const boost::shared_ptr<zorn::abstract_light> light = LightOf(id))
    light->m_color = orin::math::vector4f(red, green, blue, alpha);
}

void SetLightDirection(int32_t id, float x, float y, float z) {
  if (const boost::shared_ptr<zorn::abstract_light> light = LightOf(id))
    light->m_direction = orin::math::vector3f(x, y, z);
}

void SetLightPosition(int32_t id, float x, float y, float z) {
  if (const boost::shared_ptr<zorn::abstract_light> light = LightOf(id))
    light->m_position = orin::math::vector3f(x, y, z);
}

void SetLightBeamAngle(int32_t id, float angle) {
  if (const boost::shared_ptr<zorn::abstract_light> light = LightOf(id))
    light->m_beam_angle = angle;
}

void ClearCaches() {
  zorn::caching::clear_texture_cache();
  zorn::models::clear_model_cache();
}

}  // namespace

void RegisterLightScriptApi(lua_State* L) {
  using namespace luabind;
  module(
      L,
      "zorn")[class_<LightTypes>("light_type")
                  .enum_("constants")[value("directional", zorn::abstract_light::directional),
                                      value("point", zorn::abstract_light::point),
                                      value("spotlight", zorn::abstract_light::spotlight)],
              def("set_light_enabled", &SetLightEnabled), def("set_light_type", &SetLightType),
              def("set_light_color", &SetLightColor),
              def("set_light_direction", &SetLightDirection),
              def("set_light_position", &SetLightPosition),
              def("set_light_beam_angle", &SetLightBeamAngle), def("clear_caches", &ClearCaches)];
}
