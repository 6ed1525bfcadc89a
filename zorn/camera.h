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
  orin::math::vector3f& position() { return m_position; }
  orin::math::vector3f& target() { return m_target; }
  orin::math::vector3f& up() { return m_up; }
  // Moves the eye and the target together.
  void move(const orin::math::vector3f& offset);
  void set_clip_planes(float near_clip, float far_clip);
  void set_perspective(bool perspective);
  void set_fov(float radians);

  const D3DXMATRIX& view_matrix() const { return m_view; }
  const D3DXMATRIX& projection_matrix() const { return m_projection; }
  bool is_perspective() const { return m_perspective; }
  bool is_shadow_camera() const { return m_shadow_camera; }
  void set_shadow_camera(bool shadow) { m_shadow_camera = shadow; }
  // The virtual screen size the projection was built for.
  float width() const { return m_width; }
  float height() const { return m_height; }

  void queue_particle_system(const boost::weak_ptr<ParticleSystem>& system);
  // Drops the queued systems that no longer exist, hands the rest to the particle
  // renderer with this camera, then empties the queue.
  void render_particles();
  const particle_queue& queued_particle_systems() const { return m_queue; }

 private:
  void read_screen_size();

  orin::math::vector3f m_position;
  orin::math::vector3f m_target;
  orin::math::vector3f m_up;
  D3DXMATRIX m_view{};
  D3DXMATRIX m_projection{};
  float m_width = 0.0f;
  float m_height = 0.0f;
  float m_near;
  float m_far;
  float m_fov = 1.0f;
  bool m_perspective;
  bool m_shadow_camera = false;
  particle_queue m_queue;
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
