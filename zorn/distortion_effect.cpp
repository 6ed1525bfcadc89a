#include "zorn/distortion_effect.h"

#include "zorn/GraphicsGlobals.h"
#include "zorn/PlatformFacts.h"
#include "zorn/shader.h"

namespace zorn::postprocess {

namespace {

// A virtual-screen point as normalised device coordinates, y flipped.
orin::math::vector2f to_device(const orin::math::vector2f& point) {
  const OrinPlatformFacts* facts = xGetPlatformFacts();
  const double width = facts->GetVirtualWidth();
  const double height = facts->GetVirtualHeight();
  return orin::math::vector2f(static_cast<float>(point.x / width * 2.0 - 1.0),
                              static_cast<float>(1.0 - point.y / height * 2.0));
}

}  // namespace

distortion_effect::distortion_effect()
    : effect_(get_shader(u"Assets/Shaders/Shared/distortion_postprocess_effect.fx")) {}

distortion_effect::~distortion_effect() = default;

void distortion_effect::set_points(const orin::math::vector2f& first,
                                   const orin::math::vector2f& second) {
  first_ = to_device(first);
  second_ = to_device(second);
}

void distortion_effect::render() {
  IDirect3DDevice9* d3d = get_d3d_device();
  if (!d3d || FAILED(d3d->BeginScene())) return;
  detail::set_quad_rect(first_, second_);
  detail::bind_quad(d3d);
  if (!effect_) {
    d3d->EndScene();
    return;
  }
  // A parameter the file does not have is not set; drawing goes on.
  effect_->set_float(effect_->parameter_by_name(shader_handle(), "controller_distance"), distance_);
  effect_->set_float(effect_->parameter_by_name(shader_handle(), "controller_width"), width_);
  effect_->set_float(effect_->parameter_by_name(shader_handle(), "controller_strength"), strength_);
  detail::draw_quad(d3d, *effect_);
  d3d->EndScene();
}

boost::shared_ptr<abstract_effect> create_effect(const cString& name, const cString&) {
  if (name != cString(u"distortion")) return boost::shared_ptr<abstract_effect>();
  return boost::shared_ptr<distortion_effect>(new distortion_effect());
}

}  // namespace zorn::postprocess
