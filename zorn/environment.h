#pragma once
// The environment: the lighting set-up of the 3D scene, owned by the device as its
// current environment. A camera, a fixed bank of 32 lights that can each be switched
// on or off, and a global ambient colour. Model renderables read it every time they
// draw; scripts number the lights from 1 to 32 and change their fields. Main thread.

#include <array>
#include <boost/shared_ptr.hpp>
#include <cstdint>

#include "foundation/Vector.h"

namespace zorn {

class camera;
class shader;

constexpr unsigned MAX_LIGHTS = 32;

namespace detail {

class moveable_object {
 public:
  virtual ~moveable_object() = default;
  orin::math::vector3f m_position;
};

class directable_object {
 public:
  virtual ~directable_object() = default;
  orin::math::vector3f m_direction;
};

}  // namespace detail

// A directional light uses its direction, a point light its position, a spotlight both
// (its direction field holds the point it aims at, for the shadow camera).
class abstract_light : public detail::moveable_object, public detail::directable_object {
 public:
  enum light_type : int32_t { not_set = 0, directional = 1, point = 2, spotlight = 3 };

  int32_t m_type = not_set;
  orin::math::vector4f m_color;  // the diffuse colour (red, green, blue, alpha)
  float m_beam_angle = 1.0f;     // a spotlight's cone, radians
};

struct light_slot {
  boost::shared_ptr<abstract_light> light;
  bool enabled = false;
};

class abstract_environment {
 public:
  using light_array = std::array<light_slot, MAX_LIGHTS>;

  // 32 disabled lights of type 0, no ambient, and a perspective camera at
  // (0, 150, -870) looking at (0, -40, 0), near 600, far 1500.
  abstract_environment();
  virtual ~abstract_environment();

  // A slot of 32 or more reports and gives an empty light.
  boost::shared_ptr<abstract_light> light(unsigned index) const;
  // A slot of 32 or more reports and changes nothing.
  void set_light_enabled(unsigned index, bool enabled);
  const light_array& lights() const { return m_lights; }

  void set_global_ambient(float red, float green, float blue, float alpha);
  const orin::math::vector4f& global_ambient() const { return m_global_ambient; }

  const boost::shared_ptr<zorn::camera>& camera() const { return m_camera; }

 private:
  boost::shared_ptr<zorn::camera> m_camera;
  light_array m_lights;
  orin::math::vector4f m_global_ambient;
};

// The shadow-map effects the device loads when it is made and holds until exit: the
// rigid one ("shadowmap.fx", loaded only) and the skinned one ("shadowmap_skinned.fx",
// which the model renderables draw with in the shadow pass).
const boost::shared_ptr<shader>& rigid_shadow_effect();
const boost::shared_ptr<shader>& skinned_shadow_effect();
void load_shadow_effects();

}  // namespace zorn
