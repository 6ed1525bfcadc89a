#include "zorn/camera.h"

namespace zorn {

camera::camera(const orin::math::vector3f& position, const orin::math::vector3f& target,
               const orin::math::vector3f& up, float nearPlane, float farPlane, bool perspective)
    : position_(position),
      target_(target),
      up_(up),
      near_(nearPlane),
      far_(farPlane),
      perspective_(perspective) {}

camera::~camera() { release(); }

boost::shared_ptr<camera> create_camera(const orin::math::vector3f& position,
                                        const orin::math::vector3f& target,
                                        const orin::math::vector3f& up, float nearPlane,
                                        float farPlane, bool perspective) {
  return boost::shared_ptr<camera>(
      new camera(position, target, up, nearPlane, farPlane, perspective));
}

}  // namespace zorn
