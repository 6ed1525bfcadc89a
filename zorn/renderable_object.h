#pragma once
// The draw batches of a model. A batch is one non-indexed triangle list with its own
// palette of at most 40 nodes, its material and its geometry (five float4 streams). To
// draw, it sets fixed render states, fills the effect's parameters by name (matrices,
// camera, material, textures, the environment's lights, the skin transforms), issues one
// draw per effect pass and resets the device state it touched. The same code serves the
// shadow-map pass: with the shadow camera every batch draws with the device's skinned
// shadow-map effect, a model that casts no shadow is skipped, and no light is set.
//
// Lights: the environment's enabled slots that the model lets in, directional lights
// first, then point lights and spotlights nearest first (by the batch origin); at most
// the effect's "num_lights" of them. A spotlight that reaches a batch which receives
// shadows also sets the light's view-projection (the environment camera's) and the
// shadow map (render target 2).
//
// The effect's begin and end are the caller's: the model brackets runs of batches that
// share an effect (skeletal_model::render), and so does the sky box. Main thread, inside
// the device's scene.

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <vector>

#include "compat/d3dx9/D3DX9.h"
#include "zorn/skeletal_model_backend.h"

namespace zorn {

class abstract_device;
class abstract_shader;
class camera;
class geometry_impl;
class skeletal_model;

class abstract_renderable_object {
 public:
  abstract_renderable_object() = default;
  virtual ~abstract_renderable_object() = default;
  abstract_renderable_object(const abstract_renderable_object&) = delete;
  abstract_renderable_object& operator=(const abstract_renderable_object&) = delete;

  virtual void render(const boost::shared_ptr<abstract_device>& device,
                      const boost::shared_ptr<camera>& camera);
  virtual bool is_light_enabled(int32_t id) const;
  virtual bool casts_shadow() const;
  virtual bool receives_shadow() const;

  // A copy of the model description's material.
  detail::skeletal_model::material m_material;
};

namespace detail::skeletal_model {

// The effect parameter of each texture role (zorn::texture_map_type).
extern const char* const texture_parameter_names[7];

// The file of the default effect of materials that name none.
extern const char16_t* const default_effect;

constexpr size_t palette_limit = 40;

// What a batch draws that no pose changes: the mesh it was cut from, its palette and its
// geometry (five float4 streams of the mesh's vertices). The shapes of a file are made
// once for the device and shared by every model made from that file while one of them
// lives (skinning runs on the device, so a pose is the model's node matrices alone).
struct batch_shape {
  int32_t mesh_index = 0;
  std::vector<int32_t> palette;  // node indices, in order of first use
  boost::shared_ptr<geometry_impl> geometry;
};

// Every batch shape of one file, in batch order, and the device they were made on.
struct batch_shapes {
  uint64_t device_generation = 0;
  std::vector<boost::shared_ptr<const batch_shape>> shapes;
};

class renderable_object : public abstract_renderable_object {
 public:
  // The model owns its batches; it lets go of them (detach_model) when it dies, so a
  // batch that outlives it draws without skin transforms and answers as without model.
  renderable_object(zorn::skeletal_model* model, const boost::shared_ptr<const batch_shape>& shape);

  void render(const boost::shared_ptr<abstract_device>& device,
              const boost::shared_ptr<camera>& camera) override;
  bool is_light_enabled(int32_t id) const override;
  bool casts_shadow() const override;
  bool receives_shadow() const override;

  // One draw per pass of the effect (its begin and end are the caller's).
  void render_to_device(const boost::shared_ptr<abstract_shader>& effect,
                        const boost::shared_ptr<geometry_impl>& geometry);

  void detach_model() { m_model = nullptr; }
  int32_t mesh_index() const { return m_shape->mesh_index; }
  const std::vector<int32_t>& palette() const { return m_shape->palette; }
  const boost::shared_ptr<geometry_impl>& geometry() const { return m_shape->geometry; }
  const boost::shared_ptr<const batch_shape>& shape() const { return m_shape; }

  D3DXMATRIX m_world_matrix;  // the model's world transform x its parent transform

 private:
  void set_lights(abstract_shader& effect, const boost::shared_ptr<abstract_device>& device);

  zorn::skeletal_model* m_model;
  boost::shared_ptr<const batch_shape> m_shape;
};

// The device's skinned shadow-map effect for the shadow camera, else the batch
// material's effect.
boost::shared_ptr<abstract_shader> select_shader(const boost::shared_ptr<camera>& camera,
                                                 const abstract_renderable_object& batch);

// Draws batches in order, bracketing each run of batches that share an effect with the
// effect's begin and end (the model's own drawing and the sky box's).
void render_batches(const std::vector<boost::shared_ptr<abstract_renderable_object>>& batches,
                    const boost::shared_ptr<abstract_device>& device,
                    const boost::shared_ptr<camera>& camera);

}  // namespace detail::skeletal_model

}  // namespace zorn
