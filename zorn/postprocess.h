#pragma once
// The post-process framework as the device reaches it: the frame's list of effects,
// emptied at the end of every scene; the null effect that composes the final image,
// loaded when the device is made and after every reset; the set-up of the full-screen
// quad and the release of its device objects on a lost device. The pass that draws the
// listed effects is not built yet: until it is, the set-up and the release have
// nothing to do.

#include <boost/shared_ptr.hpp>
#include <vector>

#include "foundation/Vector.h"

namespace zorn {

class shader;

namespace postprocess {

// A full-screen effect. Effects are made into a boost::shared_ptr of their own type,
// which destroys them.
class abstract_effect {
 public:
  // Two screen points, in virtual-screen pixels.
  virtual void set_points(const orin::math::vector2f& first,
                          const orin::math::vector2f& second) = 0;
  virtual void set_distance(const float& distance) = 0;
  virtual void set_width(const float& width) = 0;
  virtual void set_strength(const float& strength) = 0;
  // Draws the effect into the current render target.
  virtual void render() = 0;

 protected:
  ~abstract_effect() = default;
};

// The effects of this frame, in the order they run. Main thread.
extern std::vector<boost::shared_ptr<abstract_effect>> effects;

// Loads "Assets/Shaders/Shared/null_postprocess.fx", keeps it, then sets up.
void load_null_effect();
const boost::shared_ptr<shader>& null_effect();
void release_device_objects();

namespace detail {
void setup_impl();
}  // namespace detail

}  // namespace postprocess
}  // namespace zorn
