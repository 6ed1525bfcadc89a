#pragma once
// zorn::camera: turns world coordinates into screen coordinates for everything drawn in
// 3D (skeletal models, particles, the scripted world). It keeps an eye position, a
// target and an up vector, and from them a left-handed look-at view matrix; and a field
// of view, the virtual screen size and the clip distances, and from them a left-handed
// perspective or orthographic projection. Every setter rebuilds the matrix it affects.
// Matrices are row-major for row vectors (a point p becomes p x M).
//
// A camera is a device resource only to hear about resets: a reset re-reads the virtual
// screen size from the platform's published facts and rebuilds the projection. It also
// collects the particle systems to be drawn with it during a frame and hands them, in
// one go, to the particle renderer that the 2D layer installs. Nothing is checked:
// callers keep the eye off the target and the near plane off the far one. Main thread.

#include <boost/enable_shared_from_this.hpp>
#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <vector>

#include "compat/d3dx9/D3DX9.h"
#include "foundation/Vector.h"
#include "zorn/resource_holder.h"

class ParticleSystem;

namespace zorn {

class camera : public resource_holder, public boost::enable_shared_from_this<camera> {
 public:
  using particle_queue = std::vector<boost::weak_ptr<ParticleSystem>>;

  // Field of view 1.0 radian, the virtual screen size, not the shadow camera.
  camera(const orin::math::vector3f& position, const orin::math::vector3f& target,
         const orin::math::vector3f& up, float near_clip, float far_clip, bool perspective);
  ~camera() override;

  void destroy_device() override {}
  // Re-reads the virtual screen size and rebuilds the projection.
  void create_device() override;
  bool recreate_on_reset() override { return true; }

  virtual void update_view();
  virtual void update_projection();

  void set_position(const orin::math::vector3f& position);
  void set_target(const orin::math::vector3f& target);
  void set_up(const orin::math::vector3f& up);
  // Writing through these does not rebuild the view.
  orin::math::vector3f& position() { return position_; }
  orin::math::vector3f& target() { return target_; }
  orin::math::vector3f& up() { return up_; }
  // Moves the eye and the target together.
  void move(const orin::math::vector3f& offset);
  void set_clip_planes(float near_clip, float far_clip);
  void set_perspective(bool perspective);
  void set_fov(float radians);

  const D3DXMATRIX& view_matrix() const { return view_; }
  const D3DXMATRIX& projection_matrix() const { return projection_; }
  bool is_perspective() const { return perspective_; }
  bool is_shadow_camera() const { return shadow_camera_; }
  void set_shadow_camera(bool shadow) { shadow_camera_ = shadow; }
  // The virtual screen size the projection was built for.
  float width() const { return width_; }
  float height() const { return height_; }

  void queue_particle_system(const boost::weak_ptr<ParticleSystem>& system);
  // Drops the queued systems that no longer exist, hands the rest to the particle
  // renderer with this camera, then empties the queue.
  void render_particles();
  const particle_queue& queued_particle_systems() const { return queue_; }

 private:
  void read_screen_size();

  orin::math::vector3f position_;
  orin::math::vector3f target_;
  orin::math::vector3f up_;
  D3DXMATRIX view_{};
  D3DXMATRIX projection_{};
  float width_ = 0.0f;
  float height_ = 0.0f;
  float near_;
  float far_;
  float fov_ = 1.0f;
  bool perspective_;
  bool shadow_camera_ = false;
  particle_queue queue_;
};

// Cameras are always made here, so that shared_from_this works.
boost::shared_ptr<camera> create_camera(const orin::math::vector3f& position,
                                        const orin::math::vector3f& target,
                                        const orin::math::vector3f& up, float near_clip,
                                        float far_clip, bool perspective);

// The particle renderer's drawing of a camera's queue, installed by the 2D layer when
// the renderer is made; without one, render_particles only empties the queue.
using particle_renderer =
    boost::function<void(camera::particle_queue& queue, const boost::shared_ptr<camera>& with)>;
void set_particle_renderer(const particle_renderer& renderer);

}  // namespace zorn
