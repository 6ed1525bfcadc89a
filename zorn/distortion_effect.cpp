/*
 * Draws a screen rectangle through the distortion shader. set_points turns two virtual-screen
 * points into device corners and stores them, so render only passes the corners to the shared quad
 * helpers, sets three shader parameters and draws, all between BeginScene and EndScene. The shader
 * is fetched once, in the constructor; without it render opens and closes the scene and draws
 * nothing.
 */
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
  // On a 1280 by 720 virtual screen the point (960, 180) becomes (0.5, 0.5): 960 / 1280 * 2 - 1
  // and 1 - 180 / 720 * 2.
  return orin::math::vector2f(static_cast<float>(point.x / width * 2.0 - 1.0),
                              static_cast<float>(1.0 - point.y / height * 2.0));
}

}  // namespace

distortion_effect::distortion_effect()
    : m_effect(get_shader(u"Assets/Shaders/Shared/distortion_postprocess_effect.fx")) {}

distortion_effect::~distortion_effect() = default;

void distortion_effect::set_points(const orin::math::vector2f& first,
                                   const orin::math::vector2f& second) {
  m_first = to_device(first);
  m_second = to_device(second);
}

void distortion_effect::render() {
  IDirect3DDevice9* d3d = get_d3d_device();
  if (!d3d || FAILED(d3d->BeginScene())) return;
  detail::set_quad_rect(m_first, m_second);
  detail::bind_quad(d3d);
  // The scene is already open here, so this exit has to close it; a scene left open would make the
  // next BeginScene fail.
  if (!m_effect) {
    d3d->EndScene();
    return;
  }
  // A parameter the file does not have is not set; drawing goes on.
  m_effect->set_float(m_effect->parameter_by_name(shader_handle(), "controller_distance"),
                      m_distance);
  m_effect->set_float(m_effect->parameter_by_name(shader_handle(), "controller_width"), m_width);
  m_effect->set_float(m_effect->parameter_by_name(shader_handle(), "controller_strength"),
                      m_strength);
  detail::draw_quad(d3d, *m_effect);
  d3d->EndScene();
}

boost::shared_ptr<abstract_effect> create_effect(const cString& name, const cString&) {
  if (name != cString(u"distortion")) return boost::shared_ptr<abstract_effect>();
  return boost::shared_ptr<distortion_effect>(new distortion_effect());
}

}  // namespace zorn::postprocess
