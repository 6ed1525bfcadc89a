#pragma once
// zorn::render_target: what the device renders into. Either a colour texture of its
// own with that texture's level-0 surface (the shadow map, the screen-size float
// target), or a bare surface such as the back buffer. The device keeps its targets in
// a table by id and binds their surfaces; model rendering and the post-process pass
// read a target's texture through render_target_cast.

#include <boost/shared_ptr.hpp>
#include <cstdint>

#include "zorn/color_format.h"

namespace zorn {

class surface;
class texture;

class abstract_render_target {
 public:
  virtual ~abstract_render_target() = default;
  virtual uint32_t width() const = 0;
  virtual uint32_t height() const = 0;
  virtual color_format format() const = 0;
};

class render_target : public abstract_render_target {
 public:
  // A colour texture of the size and format, of the render-target kind.
  render_target(int32_t width, int32_t height, color_format format);
  // Over a bare surface; no texture.
  explicit render_target(const boost::shared_ptr<zorn::surface>& target_surface);

  // Of the surface; a target without surface reports and gives 0.
  uint32_t width() const override;
  uint32_t height() const override;
  color_format format() const override;

  // Empty for a target over a bare surface.
  const boost::shared_ptr<zorn::texture>& texture() const { return texture_; }
  // The texture's level-0 surface, or the bare surface.
  const boost::shared_ptr<zorn::surface>& surface() const { return surface_; }

 private:
  boost::shared_ptr<zorn::texture> texture_;
  boost::shared_ptr<zorn::surface> surface_;
};

boost::shared_ptr<render_target> create_render_target(int32_t width, int32_t height,
                                                      color_format format);
boost::shared_ptr<render_target> create_render_target_from_surface(
    const boost::shared_ptr<surface>& target_surface);

// The target as a zorn::render_target. Anything else (or nothing) reports and gives an
// empty handle.
boost::shared_ptr<render_target> render_target_cast(
    const boost::shared_ptr<abstract_render_target>& target);

}  // namespace zorn
