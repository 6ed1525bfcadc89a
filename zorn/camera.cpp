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

vector3f normalize(const vector3f& v) {
  const float length = std::sqrt(dot(v, v));
  return vector3f(v.x / length, v.y / length, v.z / length);
}

D3DXMATRIX identity() {
  D3DXMATRIX m{};
  for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
  return m;
}

particle_renderer& installed_renderer() {
  static particle_renderer* renderer = new particle_renderer();
  return *renderer;
}

}  // namespace

camera::camera(const vector3f& position, const vector3f& target, const vector3f& up,
               float near_clip, float far_clip, bool perspective)
    : position_(position),
      target_(target),
      up_(up),
      view_(identity()),
      projection_(identity()),
      near_(near_clip),
      far_(far_clip),
      perspective_(perspective) {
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
  width_ = static_cast<float>(facts->GetVirtualWidth());
  height_ = static_cast<float>(facts->GetVirtualHeight());
}

void camera::update_view() {
  const vector3f z = normalize(target_ - position_);
  const vector3f x = normalize(cross(up_, z));
  const vector3f y = cross(z, x);
  view_ = D3DXMATRIX{};
  view_.m[0][0] = x.x;
  view_.m[0][1] = y.x;
  view_.m[0][2] = z.x;
  view_.m[1][0] = x.y;
  view_.m[1][1] = y.y;
  view_.m[1][2] = z.y;
  view_.m[2][0] = x.z;
  view_.m[2][1] = y.z;
  view_.m[2][2] = z.z;
  view_.m[3][0] = -dot(x, position_);
  view_.m[3][1] = -dot(y, position_);
  view_.m[3][2] = -dot(z, position_);
  view_.m[3][3] = 1.0f;
}

void camera::update_projection() {
  projection_ = D3DXMATRIX{};
  if (perspective_) {
    const float y_scale = 1.0f / std::tan(fov_ / 2.0f);
    const float x_scale = y_scale / (width_ / height_);
    projection_.m[0][0] = x_scale;
    projection_.m[1][1] = y_scale;
    projection_.m[2][2] = far_ / (far_ - near_);
    projection_.m[2][3] = 1.0f;
    projection_.m[3][2] = -near_ * far_ / (far_ - near_);
  } else {
    projection_.m[0][0] = 2.0f / width_;
    projection_.m[1][1] = 2.0f / height_;
    projection_.m[2][2] = 1.0f / (far_ - near_);
    projection_.m[3][2] = near_ / (near_ - far_);
    projection_.m[3][3] = 1.0f;
  }
}

void camera::set_position(const vector3f& position) {
  position_ = position;
  update_view();
}

void camera::set_target(const vector3f& target) {
  target_ = target;
  update_view();
}

void camera::set_up(const vector3f& up) {
  up_ = up;
  update_view();
}

void camera::move(const vector3f& offset) {
  position_ = position_ + offset;
  target_ = target_ + offset;
  update_view();
}

void camera::set_clip_planes(float near_clip, float far_clip) {
  near_ = near_clip;
  far_ = far_clip;
  update_projection();
}

void camera::set_perspective(bool perspective) {
  perspective_ = perspective;
  update_projection();
}

void camera::set_fov(float radians) {
  fov_ = radians;
  update_projection();
}

void camera::queue_particle_system(const boost::weak_ptr<ParticleSystem>& system) {
  queue_.push_back(system);
}

void camera::render_particles() {
  queue_.erase(std::remove_if(
                   queue_.begin(), queue_.end(),
                   [](const boost::weak_ptr<ParticleSystem>& system) { return system.expired(); }),
               queue_.end());
  const particle_renderer& renderer = installed_renderer();
  if (renderer) renderer(queue_, shared_from_this());
  queue_.clear();
}

boost::shared_ptr<camera> create_camera(const vector3f& position, const vector3f& target,
                                        const vector3f& up, float near_clip, float far_clip,
                                        bool perspective) {
  return boost::shared_ptr<camera>(
      new camera(position, target, up, near_clip, far_clip, perspective));
}

void set_particle_renderer(const particle_renderer& renderer) { installed_renderer() = renderer; }

}  // namespace zorn
