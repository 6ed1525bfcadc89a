#pragma once
// zorn::abstract_model: what the rest of the engine sees of a 3D model: the 3D model
// view owns one, updates it every frame and draws it with a camera; the sky box draws
// the batches of its model itself; scripts reach animation, textures, shadow flags,
// light ids, placement and attachments through the view. zorn::skeletal_model is the
// one implementation; the model loader makes them (zorn::models::load).
//
// zorn::abstract_attachment: something fixed to a node of a model (another model, a
// particle system): the model hands it the node's transform at each update and lets
// it draw after the model itself.

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <vector>

#include "compat/d3dx9/D3DX9.h"
#include "foundation/String.h"
#include "foundation/Vector.h"
#include "zorn/shader.h"

namespace zorn {

class camera;
class abstract_renderable_object;

class abstract_attachment {
 public:
  virtual ~abstract_attachment() = default;
  // The attachment's new transform; false when it wants to be removed.
  virtual bool update(const D3DXMATRIX& transform) = 0;
  virtual void render(const boost::shared_ptr<camera>& camera) = 0;
};

class abstract_model {
 public:
  using renderable_list = std::vector<boost::shared_ptr<abstract_renderable_object>>;
  using finished_callback = boost::function<void(const cString& animation)>;

  // Casts and receives shadows, lit by all 32 light ids, identity transforms; the unique
  // name is the name followed by a reading of a monotonic counter.
  explicit abstract_model(const cString& name);
  virtual ~abstract_model();
  abstract_model(const abstract_model&) = delete;
  abstract_model& operator=(const abstract_model&) = delete;

  // The draw batches, in drawing order.
  virtual const renderable_list& renderable_objects() const = 0;
  virtual void update() = 0;
  virtual void render(const boost::shared_ptr<camera>& camera) = 0;
  virtual void pre_draw(const boost::shared_ptr<camera>& camera);
  virtual void render_attachments(const boost::shared_ptr<camera>& camera);
  virtual void set_animation(const cString& name) = 0;
  virtual void set_texture(const cString& material, texture_map_type slot, const cString& file) = 0;
  virtual void set_casts_shadow(bool casts) { m_casts_shadow = casts; }
  virtual bool casts_shadow() const { return m_casts_shadow; }
  virtual void set_receives_shadow(bool receives) { m_receives_shadow = receives; }
  virtual bool receives_shadow() const { return m_receives_shadow; }
  // Ids 0..31; another id is reported and its low five bits are used.
  virtual void set_light_enabled(int32_t id, bool on);
  virtual bool is_light_enabled(int32_t id) const;
  virtual void set_position(const orin::math::vector3f& position) = 0;
  virtual void translate(const orin::math::vector3f& offset);
  virtual const orin::math::vector3f& position() const = 0;
  // Euler angles in radians about x, y and z.
  virtual void set_rotation(const orin::math::vector3f& rotation) = 0;
  virtual void rotate(const orin::math::vector3f& angles);
  virtual const orin::math::vector3f& rotation() const = 0;
  virtual void set_scale(float scale) = 0;
  virtual void scale_by(float factor);
  virtual float scale() const = 0;
  virtual void set_alpha(float alpha) = 0;
  virtual float alpha() const = 0;
  virtual void attach(const cString& node,
                      const boost::shared_ptr<abstract_attachment>& attachment);
  virtual void detach_all();
  virtual void detach(const cString& node);
  // Four floats.
  virtual const float* bounds() const = 0;
  virtual int32_t memory_kb() const = 0;

  const cString& name() const { return m_name; }
  const cString& unique_name() const { return m_unique_name; }
  // Called with the animation's name when it reaches its end (the 3D model view raises
  // an event from it).
  void set_animation_finished_callback(const finished_callback& callback) { m_finished = callback; }
  // Set by whoever hangs this model on another model's node, before update.
  D3DXMATRIX& parent_transform() { return m_parent_transform; }
  const D3DXMATRIX& parent_transform() const { return m_parent_transform; }
  // Scale, rotation, then position; recomputed by update.
  const D3DXMATRIX& world_transform() const { return m_world_transform; }

 protected:
  const finished_callback& animation_finished_callback() const { return m_finished; }
  D3DXMATRIX m_world_transform;

 private:
  cString m_name;
  cString m_unique_name;
  bool m_casts_shadow = true;
  bool m_receives_shadow = true;
  uint32_t m_light_mask = 0xFFFFFFFFu;
  finished_callback m_finished;
  D3DXMATRIX m_parent_transform;
};

}  // namespace zorn
