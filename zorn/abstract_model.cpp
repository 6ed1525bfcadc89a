/*
 * Supplies the parts of a model that need no geometry: its names, the light mask and relative
 * placement. The relative moves read the current value and pass the result to the derived class's
 * virtual setter, so that class sees each change.
 */
#include "zorn/abstract_model.h"

#include <chrono>
#include <string>

#include "foundation/Debug.h"
#include "zorn/model_math.h"

namespace zorn {

namespace {

uint32_t light_bit(int32_t id) {
  // The masking keeps the shift within 32 bits even where the assertion does not stop: id 33 gives
  // bit 1.
  ASSERT(id >= 0 && id < 32, "light id out of range");
  return 1u << (static_cast<uint32_t>(id) & 31u);
}

}  // namespace

abstract_model::abstract_model(const cString& name)
    : m_world_transform(identity_matrix()), m_name(name), m_parent_transform(identity_matrix()) {
  const uint64_t counter =
      static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  m_unique_name = name + cString(std::to_string(counter));
}

abstract_model::~abstract_model() = default;

void abstract_model::pre_draw(const boost::shared_ptr<camera>&) {}
void abstract_model::render_attachments(const boost::shared_ptr<camera>&) {}
void abstract_model::attach(const cString&, const boost::shared_ptr<abstract_attachment>&) {}
void abstract_model::detach_all() {}
void abstract_model::detach(const cString&) {}

void abstract_model::set_light_enabled(int32_t id, bool on) {
  // A light number outside the mask is reported and switches nothing.
  if (id < 0 || id >= 32) {
    // Called only for its assertion; the returned bit is dropped.
    light_bit(id);
    return;
  }
  const uint32_t bit = light_bit(id);
  // Switching light 3 off clears bit 8, turning 0xFFFFFFFF into 0xFFFFFFF7.
  m_light_mask = on ? (m_light_mask | bit) : (m_light_mask & ~bit);
}

bool abstract_model::is_light_enabled(int32_t id) const {
  return (m_light_mask & light_bit(id)) != 0;
}

void abstract_model::translate(const orin::math::vector3f& offset) {
  set_position(position() + offset);
}

void abstract_model::rotate(const orin::math::vector3f& angles) {
  // The angles are added axis by axis, not composed as rotations.
  set_rotation(rotation() + angles);
}

void abstract_model::scale_by(float factor) { set_scale(scale() * factor); }

}  // namespace zorn
