#pragma once
// The distortion post-process effect: a full-screen-quad effect restricted to a screen
// rectangle that draws "Assets/Shaders/Shared/distortion_postprocess_effect.fx" with
// three controller values (distance, width, strength). Listed in the frame's effect
// list, it adds its output into the screen-size float target, which the compose step
// reads as a displacement. Effects are made by name through create_effect.

#include <boost/shared_ptr.hpp>

#include "foundation/String.h"
#include "zorn/postprocess.h"

namespace zorn {

class abstract_shader;

namespace postprocess {

class distortion_effect final : public abstract_effect {
 public:
  // The whole target, distance 0.2, width 0.5, strength 1.0.
  distortion_effect();
  ~distortion_effect();

  // Virtual-screen pixels, row 0 at the top: (0, 0) and (W, H) cover the whole target,
  // (W/2, H/2) and (W, H) its lower-right quarter.
  void set_points(const orin::math::vector2f& first, const orin::math::vector2f& second) override;
  void set_distance(const float& distance) override { m_distance = distance; }
  void set_width(const float& width) override { m_width = width; }
  void set_strength(const float& strength) override { m_strength = strength; }
  // In a scene of its own; nothing when the device refuses the scene.
  void render() override;

  // The corners in normalised device coordinates (y grows upwards).
  const orin::math::vector2f& first_corner() const { return m_first; }
  const orin::math::vector2f& second_corner() const { return m_second; }
  float distance() const { return m_distance; }
  float width() const { return m_width; }
  float strength() const { return m_strength; }

 private:
  boost::shared_ptr<abstract_shader> m_effect;
  orin::math::vector2f m_first{-1.0f, 1.0f};
  orin::math::vector2f m_second{1.0f, -1.0f};
  float m_distance = 0.2f;
  float m_width = 0.5f;
  float m_strength = 1.0f;
};

// "distortion" (exactly) makes a distortion effect; any other name an empty pointer.
// The kind is not used.
boost::shared_ptr<abstract_effect> create_effect(const cString& name, const cString& kind);

}  // namespace postprocess
}  // namespace zorn
