/*
 * Keeps two matrices ready for readers: setters that change the eye, target or up vector rebuild
 * the view, and those that change the lens or clip distances rebuild the projection. A device
 * reset rebuilds the projection too, reading the screen size first because the projection divides
 * by it. Particle systems take a separate path: they wait in a queue of weak pointers until one
 * call hands them to a callback shared by every camera.
 */
#include "zorn/camera.h"

#include <algorithm>
#include <cmath>

#include "zorn/PlatformFacts.h"

namespace zorn {

namespace {

using orin::math::vector3f;

vector3f cross(const vector3f& a, const vector3f& b) {
  return vector3f(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

float dot(const vector3f& a, const vector3f& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Does not test for a zero length: a zero vector divides zero by zero and gives NaN components.
vector3f normalize(const vector3f& v) {
  const float length = std::sqrt(dot(v, v));
  return vector3f(v.x / length, v.y / length, v.z / length);
}

D3DXMATRIX identity() {
  D3DXMATRIX m{};
  for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
  return m;
}

// The callback lives on the heap and is never deleted, so it stays usable while other static
// objects are destroyed at exit.
particle_renderer& installed_renderer() {
  static particle_renderer* renderer = new particle_renderer();
  return *renderer;
}

}  // namespace

camera::camera(const vector3f& position, const vector3f& target, const vector3f& up,
               float near_clip, float far_clip, bool perspective)
    : m_position(position),
      m_target(target),
      m_up(up),
      m_view(identity()),
      m_projection(identity()),
      m_near(near_clip),
      m_far(far_clip),
      m_perspective(perspective) {
  // The size must be read first, since both members still hold zero here and update_projection
  // divides by them.
  read_screen_size();
  update_view();
  update_projection();
}

camera::~camera() { release(); }

void camera::create_device() {
  read_screen_size();
  update_projection();
}

void camera::read_screen_size() {
  const OrinPlatformFacts* facts = xGetPlatformFacts();
  m_width = static_cast<float>(facts->GetVirtualWidth());
  m_height = static_cast<float>(facts->GetVirtualHeight());
}

// The axes are the rows of the eye's frame, written as columns. With the eye at (0, 0, -5), the
// target at the origin and up (0, 1, 0), z is (0, 0, 1), x is (1, 0, 0), y is (0, 1, 0) and
// m[3][2] is 5, so the target lands 5 units ahead. An up vector parallel to the view direction
// makes the first cross product zero and the matrix NaN.
void camera::update_view() {
  const vector3f z = normalize(m_target - m_position);
  const vector3f x = normalize(cross(m_up, z));
  // Needs no normalize: z and x are already unit vectors at right angles.
  const vector3f y = cross(z, x);
  m_view = D3DXMATRIX{};
  m_view.m[0][0] = x.x;
  m_view.m[0][1] = y.x;
  m_view.m[0][2] = z.x;
  m_view.m[1][0] = x.y;
  m_view.m[1][1] = y.y;
  m_view.m[1][2] = z.y;
  m_view.m[2][0] = x.z;
  m_view.m[2][1] = y.z;
  m_view.m[2][2] = z.z;
  m_view.m[3][0] = -dot(x, m_position);
  m_view.m[3][1] = -dot(y, m_position);
  m_view.m[3][2] = -dot(z, m_position);
  m_view.m[3][3] = 1.0f;
}

void camera::update_projection() {
  m_projection = D3DXMATRIX{};
  if (m_perspective) {
    const float y_scale = 1.0f / std::tan(m_fov / 2.0f);
    const float x_scale = y_scale / (m_width / m_height);
    m_projection.m[0][0] = x_scale;
    m_projection.m[1][1] = y_scale;
    // Maps the near plane to depth 0 and the far plane to 1 after the divide by w, which m[2][3]
    // sets to the view depth. With near 1 and far 101 the terms are 1.01 and -1.01: depth 1 gives
    // 0, depth 101 gives 101 / 101.
    m_projection.m[2][2] = m_far / (m_far - m_near);
    m_projection.m[2][3] = 1.0f;
    m_projection.m[3][2] = -m_near * m_far / (m_far - m_near);
  } else {
    m_projection.m[0][0] = 2.0f / m_width;
    m_projection.m[1][1] = 2.0f / m_height;
    m_projection.m[2][2] = 1.0f / (m_far - m_near);
    m_projection.m[3][2] = m_near / (m_near - m_far);
    m_projection.m[3][3] = 1.0f;
  }
}

void camera::set_position(const vector3f& position) {
  m_position = position;
  update_view();
}

void camera::set_target(const vector3f& target) {
  m_target = target;
  update_view();
}

void camera::set_up(const vector3f& up) {
  m_up = up;
  update_view();
}

void camera::move(const vector3f& offset) {
  m_position = m_position + offset;
  m_target = m_target + offset;
  update_view();
}

void camera::set_clip_planes(float near_clip, float far_clip) {
  m_near = near_clip;
  m_far = far_clip;
  update_projection();
}

void camera::set_perspective(bool perspective) {
  m_perspective = perspective;
  update_projection();
}

void camera::set_fov(float radians) {
  m_fov = radians;
  update_projection();
}

void camera::queue_particle_system(const boost::weak_ptr<ParticleSystem>& system) {
  m_queue.push_back(system);
}

void camera::render_particles() {
  m_queue.erase(std::remove_if(
                    m_queue.begin(), m_queue.end(),
                    [](const boost::weak_ptr<ParticleSystem>& system) { return system.expired(); }),
                m_queue.end());
  const particle_renderer& renderer = installed_renderer();
  // shared_from_this throws unless a shared_ptr already owns the camera, so a camera on the stack
  // can not draw particles.
  if (renderer) renderer(m_queue, shared_from_this());
  m_queue.clear();
}

boost::shared_ptr<camera> create_camera(const vector3f& position, const vector3f& target,
                                        const vector3f& up, float near_clip, float far_clip,
                                        bool perspective) {
  return boost::shared_ptr<camera>(
      new listed<camera>(position, target, up, near_clip, far_clip, perspective));
}

void set_particle_renderer(const particle_renderer& renderer) { installed_renderer() = renderer; }

}  // namespace zorn
