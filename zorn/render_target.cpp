/*
 * Holds a surface, with or without a texture that owns it, and answers size and format from that
 * surface alone. Construction never fails outright: a missing surface is reported and the object
 * still exists, so a factory's handle being non-empty doesn't prove the target usable. For that
 * reason each getter tests the surface before it dereferences it.
 */
#include "zorn/render_target.h"

#include "foundation/Debug.h"
#include "zorn/surface.h"
#include "zorn/texture.h"

namespace zorn {

render_target::render_target(int32_t width, int32_t height, color_format format)
    : texture_(create_texture(width, height, format, texture_kind::render_target)) {
  // When the texture is missing, surface_ stays empty too, so the check below reports a second
  // time for the same cause.
  if (!texture_) {
    xAssertFailed("texture_", "ERROR: couldn't create texture for render-target");
  } else {
    surface_ = texture_->level_surface();
  }
  if (!surface_) xAssertFailed("surface_", "ERROR: bad surface for render-target");
}

render_target::render_target(const boost::shared_ptr<zorn::surface>& target_surface)
    : surface_(target_surface) {
  if (!surface_) {
    xAssertFailed("surface_", "render_target::render_target: bad surface for render-target");
  }
}

uint32_t render_target::width() const {
  if (!surface_) {
    xAssertFailed("surface_", "render_target::width: accessing a non-existant render target!");
    return 0;
  }
  return surface_->width();
}

uint32_t render_target::height() const {
  if (!surface_) {
    xAssertFailed("surface_", "render_target::height: accessing a non-existant render target!");
    return 0;
  }
  return surface_->height();
}

color_format render_target::format() const {
  if (!surface_) {
    xAssertFailed("surface_", "render_target::format: accessing a non-existant render target!");
    // A zero cast to the enum, so the returned value alone doesn't tell a caller that the surface
    // was missing.
    return static_cast<color_format>(0);
  }
  return surface_->format();
}

boost::shared_ptr<render_target> create_render_target(int32_t width, int32_t height,
                                                      color_format format) {
  return boost::shared_ptr<render_target>(new render_target(width, height, format));
}

boost::shared_ptr<render_target> create_render_target_from_surface(
    const boost::shared_ptr<surface>& target_surface) {
  return boost::shared_ptr<render_target>(new render_target(target_surface));
}

boost::shared_ptr<render_target> render_target_cast(
    const boost::shared_ptr<abstract_render_target>& target) {
  // The cast handle shares ownership with the one passed in. An empty input also gives an empty
  // result, so it is reported like a wrong type.
  boost::shared_ptr<render_target> cast = boost::dynamic_pointer_cast<render_target>(target);
  if (!cast) {
    xAssertFailed("boost::dynamic_pointer_cast<zorn::render_target>(target)",
                  "zorn::render_target_cast: not a zorn::render_target");
  }
  return cast;
}

}  // namespace zorn
