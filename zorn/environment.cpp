/*
 * Sets up the scene's lights, ambient colour and camera, and keeps the two shadow effects in one
 * process-wide holder. Light indices are checked before use, so a bad one is reported instead of
 * reaching the array. The shadow getters give empty pointers until load_shadow_effects has run.
 */
#include "zorn/environment.h"

#include "foundation/Debug.h"
#include "zorn/camera.h"
#include "zorn/shader.h"

namespace zorn {

namespace {

struct shadow_effects {
  boost::shared_ptr<shader> rigid;
  boost::shared_ptr<shader> skinned;
};

// Held until exit, like the shader cache that made them.
shadow_effects& effects() {
  static shadow_effects* held = new shadow_effects();
  return *held;
}

bool valid_slot(unsigned index) {
  if (index < MAX_LIGHTS) return true;
  // The index is unsigned, so a caller's -1 arrives as 4294967295, fails the range test and is
  // printed as -1 again by the cast.
  xAssertFailedF("index < light_count", "light %d does not exist!", static_cast<int>(index));
  return false;
}

}  // namespace

abstract_environment::abstract_environment() {
  for (light_slot& slot : m_lights) {
    // Each slot gets its own light up front, and light() hands out that same object, so a field
    // changed through it is seen by whoever reads lights().
    slot.light.reset(new abstract_light());
    slot.enabled = false;
  }
  m_global_ambient = orin::math::vector4f(0.0f, 0.0f, 0.0f, 0.0f);
  m_camera = create_camera(orin::math::vector3f(0.0f, 150.0f, -870.0f),
                           orin::math::vector3f(0.0f, -40.0f, 0.0f),
                           orin::math::vector3f(0.0f, 1.0f, 0.0f), 600.0f, 1500.0f, true);
}

abstract_environment::~abstract_environment() = default;

boost::shared_ptr<abstract_light> abstract_environment::light(unsigned index) const {
  if (!valid_slot(index)) return boost::shared_ptr<abstract_light>();
  return m_lights[index].light;
}

void abstract_environment::set_light_enabled(unsigned index, bool enabled) {
  if (valid_slot(index)) m_lights[index].enabled = enabled;
}

void abstract_environment::set_global_ambient(float red, float green, float blue, float alpha) {
  m_global_ambient = orin::math::vector4f(red, green, blue, alpha);
}

const boost::shared_ptr<shader>& rigid_shadow_effect() { return effects().rigid; }
const boost::shared_ptr<shader>& skinned_shadow_effect() { return effects().skinned; }

void load_shadow_effects() {
  effects().rigid = get_shader(u"Assets/Shaders/Shared/shadowmap.fx");
  effects().skinned = get_shader(u"Assets/Shaders/Shared/shadowmap_skinned.fx");
}

}  // namespace zorn
