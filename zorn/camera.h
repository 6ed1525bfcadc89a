#pragma once
// zorn::camera: a view and projection for 3D drawing. What the graphics facade needs
// until the camera arrives: the default camera of the sky box, created once with its
// position, target, up vector, clip planes and projection kind.

#include <boost/shared_ptr.hpp>

#include "foundation/Vector.h"
#include "zorn/resource_holder.h"

namespace zorn {

class camera : public resource_holder {
 public:
  camera(const orin::math::vector3f& position, const orin::math::vector3f& target,
         const orin::math::vector3f& up, float nearPlane, float farPlane, bool perspective);
  ~camera() override;

  void destroy_device() override {}
  void create_device() override {}
  bool recreate_on_reset() override { return true; }

  const orin::math::vector3f& position() const { return position_; }
  const orin::math::vector3f& target() const { return target_; }
  float near_plane() const { return near_; }
  float far_plane() const { return far_; }
  bool perspective() const { return perspective_; }

 private:
  orin::math::vector3f position_;
  orin::math::vector3f target_;
  orin::math::vector3f up_;
  float near_;
  float far_;
  bool perspective_;
};

boost::shared_ptr<camera> create_camera(const orin::math::vector3f& position,
                                        const orin::math::vector3f& target,
                                        const orin::math::vector3f& up, float nearPlane,
                                        float farPlane, bool perspective);

}  // namespace zorn
