#pragma once
// zorn::device: the drawing interface of the zorn layer over the Direct3D device. Every
// drawing subsystem reaches it through zorn::get_device(0): it opens and closes scenes
// and keeps a small table of render targets by id (0 the back buffer, 1 the current
// target, 2 the 1024 x 1024 shadow map, 4 a screen-size float target). On device loss
// and reset it tears its targets down and rebuilds them and runs the resource sweeps.
//
// Geometry binding, drawing, target copies and the post-process queue join this
// object with the geometry and effect code.

#include <boost/enable_shared_from_this.hpp>
#include <boost/shared_ptr.hpp>
#include <map>

#include "compat/d3d9/D3D9.h"
#include "zorn/render_target.h"

namespace zorn {

class abstract_device {
 public:
  virtual ~abstract_device() = default;
  virtual bool begin_scene() = 0;
  virtual void end_scene() = 0;
  virtual void on_device_lost() = 0;
  virtual void on_device_reset() = 0;
  virtual void set_render_target(const boost::shared_ptr<abstract_render_target>& target) = 0;
  virtual boost::shared_ptr<abstract_render_target> render_target(int id) = 0;
  virtual void set_depthstencil(const boost::shared_ptr<abstract_render_target>& target) = 0;
};

class device : public abstract_device, public boost::enable_shared_from_this<device> {
 public:
  device();
  ~device() override;

  bool begin_scene() override;
  void end_scene() override;
  void on_device_lost() override;
  void on_device_reset() override;
  void set_render_target(const boost::shared_ptr<abstract_render_target>& target) override;
  boost::shared_ptr<abstract_render_target> render_target(int id) override;
  void set_depthstencil(const boost::shared_ptr<abstract_render_target>& target) override;

 private:
  std::map<int, boost::shared_ptr<abstract_render_target>> render_targets_;
};

// The device table: an id not yet present is entered with an empty handle.
boost::shared_ptr<abstract_device>& get_device(int id);

// The shadow pass's 1024 x 1024 D24S8 depth-stencil surface (null while the device is
// lost).
IDirect3DSurface9* get_shadow_depthstencil();

}  // namespace zorn
