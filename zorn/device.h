#pragma once
// zorn::device: the drawing interface of the zorn layer over the Direct3D device. Every
// drawing subsystem reaches it through zorn::get_device(0): it opens and closes scenes,
// keeps a small table of render targets by id, binds geometry, switches render and
// depth-stencil targets, copies a target into a texture and draws. On device loss and
// reset it tears its targets down and rebuilds them and runs the resource sweeps.
//
// Render-target ids: 0 the back buffer; 1 the current target (the back buffer after a
// reset, then whatever set_render_target made current); 2 the 1024 x 1024 r32f shadow
// map; 4 an r32f target of the back buffer's size. Between a loss and a reset the table
// is empty. Main thread only.

#include <boost/enable_shared_from_this.hpp>
#include <boost/shared_ptr.hpp>
#include <map>

#include "compat/d3d9/D3D9.h"
#include "zorn/render_target.h"

namespace zorn {

class abstract_environment;
class abstract_texture;
namespace geometry {
class abstract_geometry;
}

namespace render_target_id {
enum : int { back_buffer = 0, current = 1, shadow_map = 2, screen = 4 };
}

class abstract_device {
 public:
  // Makes the environment and loads the two shadow-map effects.
  abstract_device();
  virtual ~abstract_device();
  abstract_device(const abstract_device&) = delete;
  abstract_device& operator=(const abstract_device&) = delete;

  virtual bool begin_scene() = 0;
  virtual void end_scene() = 0;
  virtual void on_device_lost() = 0;
  virtual void on_device_reset() = 0;
  virtual void set_geometry(const boost::shared_ptr<geometry::abstract_geometry>& geometry) = 0;
  virtual void set_render_target(const boost::shared_ptr<abstract_render_target>& target) = 0;
  virtual void copy_render_target_to_texture(
      const boost::shared_ptr<abstract_render_target>& target,
      const boost::shared_ptr<abstract_texture>& texture) = 0;
  virtual boost::shared_ptr<abstract_render_target> render_target(int id) = 0;
  virtual void set_depthstencil(const boost::shared_ptr<abstract_render_target>& target) = 0;
  virtual bool draw(int start, int count) = 0;

  const boost::shared_ptr<abstract_environment>& current_environment() const {
    return m_environment;
  }

 private:
  boost::shared_ptr<abstract_environment> m_environment;
};

class device : public abstract_device, public boost::enable_shared_from_this<device> {
 public:
  // Global ambient (0.1, 0.1, 0.1, 0.1), then the targets of a reset.
  device();
  ~device() override;

  bool begin_scene() override;
  // Drops the frame's post-process effects, then ends the scene.
  void end_scene() override;
  void on_device_lost() override;
  void on_device_reset() override;
  // Binds the declaration and, stream by stream in element order, the slots' buffers;
  // a slot without buffer is reported and not bound.
  void set_geometry(const boost::shared_ptr<geometry::abstract_geometry>& geometry) override;
  // An empty handle sets render target 0 to none and leaves id 1 alone.
  void set_render_target(const boost::shared_ptr<abstract_render_target>& target) override;
  void copy_render_target_to_texture(const boost::shared_ptr<abstract_render_target>& target,
                                     const boost::shared_ptr<abstract_texture>& texture) override;
  // An id without target reports once and gives an empty handle.
  boost::shared_ptr<abstract_render_target> render_target(int id) override;
  // d24s8 targets only; an empty handle removes the depth-stencil surface.
  void set_depthstencil(const boost::shared_ptr<abstract_render_target>& target) override;
  // count / 3 triangles (count / 2 lines for line geometry) from the start vertex.
  bool draw(int start, int count) override;

 private:
  std::map<int, boost::shared_ptr<abstract_render_target>> render_targets_;
  D3DPRIMITIVETYPE m_primitive_type = D3DPT_TRIANGLELIST;
};

// The device table: an id not yet present is entered with an empty handle.
boost::shared_ptr<abstract_device>& get_device(int id);

// The shadow pass's 1024 x 1024 D24S8 depth-stencil surface (null while the device is
// lost); not add-ref'd.
IDirect3DSurface9* get_shadow_depthstencil();

}  // namespace zorn
