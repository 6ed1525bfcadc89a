/*
 * Draws model batches through effects whose parameters are looked up by name, so an effect
 * receives just the ones it declares. render_batches picks each batch's effect and opens it, then
 * the batch's render sets states and parameters, calls set_lights outside the shadow pass, and
 * hands over to render_to_device for the draws. Both levels choose the effect through
 * select_shader, which keeps the opened effect and the filled one the same. Parameters must be set
 * before a pass begins, and the effect must already be begun when render runs.
 */
#include "zorn/renderable_object.h"

#include <algorithm>

#include "foundation/Debug.h"
#include "zorn/GraphicsGlobals.h"
#include "zorn/camera.h"
#include "zorn/device.h"
#include "zorn/environment.h"
#include "zorn/geometry.h"
#include "zorn/model_math.h"
#include "zorn/render_target.h"
#include "zorn/shader.h"
#include "zorn/skeletal_model.h"
#include "zorn/texture.h"

namespace zorn {

void abstract_renderable_object::render(const boost::shared_ptr<abstract_device>&,
                                        const boost::shared_ptr<camera>&) {}
bool abstract_renderable_object::is_light_enabled(int32_t) const { return true; }
bool abstract_renderable_object::casts_shadow() const { return false; }
bool abstract_renderable_object::receives_shadow() const { return false; }

namespace detail::skeletal_model {

// Indexed by the numeric value of the texture role, so the order must follow that enum. Code that
// indexes it first rejects values outside 0 to 6.
const char* const texture_parameter_names[7] = {"undefined",  "diffuse_map", "specular_map",
                                                "normal_map", "mask_map",    "environment_map",
                                                "shadow_map"};

const char16_t* const default_effect = u"Assets/Shaders/Shared/diffuse_phong_skinned.fx";

namespace {

shader_handle top_level(abstract_shader& effect, const char* name) {
  // The empty parent handle makes the search start at the effect's top-level parameters.
  return effect.parameter_by_name(shader_handle(), name);
}

bool found(const shader_handle& handle) { return handle.handle != nullptr; }

void set_matrix(abstract_shader& effect, const char* name, const D3DXMATRIX& value) {
  const shader_handle handle = top_level(effect, name);
  // A parameter the effect doesn't declare is skipped without a report; this is what lets one
  // render routine serve effects with different inputs.
  if (found(handle)) effect.set_matrix(handle, &value);
}

void set_vector(abstract_shader& effect, shader_handle handle, const orin::math::vector4f& value) {
  if (!found(handle)) return;
  const D3DXVECTOR4 vector{value.x, value.y, value.z, value.w};
  effect.set_vector(handle, &vector);
}

// Element i of a top-level array; empty when the array or the element is missing.
shader_handle element(abstract_shader& effect, const shader_handle& array, unsigned index) {
  return found(array) ? effect.parameter_element(array, index) : shader_handle();
}

// Borrows the light from the environment's slot, so it is valid only while set_lights runs.
// Squared distance sorts in the same order as the real one and saves a square root: an offset of
// (3, 4, 0) is stored as 25, not 5.
struct gathered_light {
  const abstract_light* light;
  float distance;  // squared, from the batch origin
};

}  // namespace

renderable_object::renderable_object(zorn::skeletal_model* model,
                                     const boost::shared_ptr<const batch_shape>& shape)
    : m_world_matrix(identity_matrix()), m_model(model), m_shape(shape) {}

bool renderable_object::is_light_enabled(int32_t id) const {
  // After detach_model this and the two shadow queries answer false, so a detached batch takes no
  // lights and is skipped in the shadow pass.
  return m_model && m_model->is_light_enabled(id);
}
bool renderable_object::casts_shadow() const { return m_model && m_model->casts_shadow(); }
bool renderable_object::receives_shadow() const { return m_model && m_model->receives_shadow(); }

void renderable_object::render(const boost::shared_ptr<abstract_device>& device,
                               const boost::shared_ptr<camera>& with) {
  if (!with) return;
  const bool shadow_pass = with->is_shadow_camera();
  // Leaves before the profiling event opens, so each begun event is matched by the end at the
  // bottom.
  if (shadow_pass && !casts_shadow()) return;
  const boost::shared_ptr<abstract_shader> effect = select_shader(with, *this);
  D3DPERF_BeginEvent(0, L"renderable_object::render");

  IDirect3DDevice9* d3d = get_d3d_device();
  if (d3d) {
    d3d->SetRenderState(D3DRS_ZENABLE, 1);
    d3d->SetRenderState(D3DRS_ZWRITEENABLE, 1);
    d3d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    d3d->SetRenderState(D3DRS_STENCILENABLE, 0);
    d3d->SetRenderState(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
    d3d->SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
    d3d->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    d3d->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    d3d->SetRenderState(D3DRS_STENCILREF, 0);
    d3d->SetRenderState(D3DRS_STENCILWRITEMASK, 0xFFFFFFFFu);
    d3d->SetRenderState(D3DRS_COLORWRITEENABLE, 15);
    // The alpha test is on but its function passes every pixel, so nothing is rejected unless the
    // effect's pass sets another function.
    d3d->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_ALWAYS);
    d3d->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
    // Only the blend factors are set; whether blending is enabled is left to the effect or the
    // state already on the device.
    d3d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d3d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    d3d->SetTexture(0, nullptr);
    d3d->SetIndices(nullptr);
  }

  if (effect) {
    abstract_shader& e = *effect;
    const D3DXMATRIX& view = with->view_matrix();
    const D3DXMATRIX& projection = with->projection_matrix();
    set_matrix(e, "world_matrix", m_world_matrix);
    set_matrix(e, "inverse_world_matrix", inverse(m_world_matrix));
    set_matrix(e, "view_matrix", view);
    set_matrix(e, "projection_matrix", projection);
    // World, then view, then projection: matrix products don't commute, so swapping operands would
    // put the vertices in the wrong place.
    set_matrix(e, "wvp_matrix", multiply(multiply(m_world_matrix, view), projection));
    const shader_handle eye = top_level(e, "camera_position");
    if (found(eye)) e.set_vector3(eye, with->position());
    set_vector(e, top_level(e, "material_diffuse"), m_material.diffuse);
    set_vector(e, top_level(e, "material_ambient"), m_material.ambient);
    set_vector(e, top_level(e, "material_specular"), m_material.specular);
    for (const auto& [slot, texture] : m_material.textures) {
      const int index = static_cast<int>(slot);
      // Guards the name table; a material may be keyed by a role value that has no entry there.
      if (index < 0 || index > 6) continue;
      const shader_handle handle = top_level(e, texture_parameter_names[index]);
      if (found(handle)) e.set_texture(handle, texture, slot);
    }
    if (!shadow_pass) set_lights(e, device);
    const shader_handle skin = top_level(e, "skin_transforms");
    // Element i of the array receives the matrix of node palette()[i]: with a palette of {7, 2},
    // element 0 holds node 7 and element 1 holds node 2. The palette's order therefore can't
    // change independently of the geometry made with it. A detached batch or an empty palette
    // leaves the parameter untouched.
    if (found(skin) && m_model && !palette().empty()) {
      std::vector<D3DXMATRIX> transforms;
      transforms.reserve(palette().size());
      for (int32_t node : palette()) transforms.push_back(m_model->node_matrix(node));
      e.set_matrix_array(skin, transforms.data(), static_cast<unsigned>(transforms.size()));
    }
  }

  // The geometry must be on the device before render_to_device, which passes just a start and a
  // vertex count to the draw.
  if (device) device->set_geometry(geometry());
  render_to_device(effect, geometry());
  // The effect lets go of the batch's textures once it has drawn: effects outlive the
  // models that name them in the shader cache, and would keep them alive uncounted.
  if (effect) {
    for (const auto& [slot, texture] : m_material.textures) {
      const int index = static_cast<int>(slot);
      if (!texture || index < 0 || index > 6) continue;
      const shader_handle handle = top_level(*effect, texture_parameter_names[index]);
      if (found(handle)) effect->unbind_texture(handle);
    }
  }

  // Puts fixed values back rather than those found on entry: streams 0 to 7 and texture stages 0
  // to 7 are emptied, depth testing and culling end up off. Code that draws next must set what it
  // needs.
  if (d3d) {
    for (UINT stream = 0; stream < 8; ++stream) d3d->SetStreamSource(stream, nullptr, 0, 0);
    for (DWORD stage = 0; stage < 8; ++stage) d3d->SetTexture(stage, nullptr);
    d3d->SetRenderState(D3DRS_ZENABLE, 0);
    d3d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  }
  D3DPERF_EndEvent();
}

// Works in three steps: collect the admitted lights from the slots, order them, then write them to
// the effect's arrays by position. The place in the arrays is thus the light's rank, not its
// environment slot. Without a device or an environment the light parameters keep their earlier
// values.
void renderable_object::set_lights(abstract_shader& e,
                                   const boost::shared_ptr<abstract_device>& device) {
  if (!device) return;
  const boost::shared_ptr<abstract_environment>& environment = device->current_environment();
  if (!environment) return;
  set_vector(e, top_level(e, "global_ambient"), environment->global_ambient());

  std::vector<gathered_light> directional;
  std::vector<gathered_light> positioned;
  // Transforming the zero point yields the batch's world position, the reference for all distances
  // below.
  const orin::math::vector3f origin =
      transform_point(orin::math::vector3f(0.0f, 0.0f, 0.0f), m_world_matrix);
  const abstract_environment::light_array& lights = environment->lights();
  for (unsigned slot = 0; slot < MAX_LIGHTS; ++slot) {
    const light_slot& entry = lights[slot];
    // An enabled slot without a light has nothing to give.
    if (!entry.enabled || !entry.light || !is_light_enabled(static_cast<int32_t>(slot))) continue;
    const abstract_light& light = *entry.light;
    if (light.m_type == abstract_light::directional) {
      directional.push_back({&light, 0.0f});
    } else if (light.m_type == abstract_light::point || light.m_type == abstract_light::spotlight) {
      const orin::math::vector3f offset = light.m_position - origin;
      positioned.push_back(
          {&light, offset.x * offset.x + offset.y * offset.y + offset.z * offset.z});
      // Done while collecting, before sorting and the limit. The matrix and map come from the
      // environment's one camera and the one shadow-map target, so a second spotlight just writes
      // the same values again.
      if (light.m_type == abstract_light::spotlight && receives_shadow()) {
        if (const boost::shared_ptr<zorn::camera>& shadow = environment->camera())
          set_matrix(e, "light_view_projection_matrix",
                     multiply(shadow->view_matrix(), shadow->projection_matrix()));
        const shader_handle map = top_level(e, "shadow_map");
        if (found(map)) {
          boost::shared_ptr<render_target> target =
              render_target_cast(device->render_target(render_target_id::shadow_map));
          if (target) e.set_texture(map, target->texture(), texture_map_type::shadow_map);
        }
      }
    }
  }
  // Stable, so lights at equal distance keep their slot order and don't swap places between
  // frames.
  std::stable_sort(
      positioned.begin(), positioned.end(),
      [](const gathered_light& a, const gathered_light& b) { return a.distance < b.distance; });
  // Directional lights go in front whatever the distances, so when the limit cuts the list, the
  // farthest positioned lights drop out first.
  std::vector<gathered_light> gathered = directional;
  gathered.insert(gathered.end(), positioned.begin(), positioned.end());

  // Without a usable annotation, every gathered light is offered. Signed and 64 bits wide, so it
  // compares directly with the counter, and a negative annotation ends both loops at once.
  int64_t limit = static_cast<int64_t>(gathered.size());
  const shader_handle technique = e.current_technique();
  if (found(technique)) {
    const shader_handle annotation = e.annotation_by_name(technique, "num_lights");
    int32_t value = 0;
    const shader_handle count = top_level(e, "num_lights");
    if (found(annotation) && found(count) && e.get_int(annotation, &value)) {
      limit = value;
      // The effect is told the annotation's number, not how many lights were found. With an
      // annotation of 4 and two lights, num_lights is 4, slots 0 and 1 are filled, and slots 2 and
      // 3 get light_used 0.
      e.set_int(count, value);
    }
  }

  const shader_handle used = top_level(e, "light_used");
  const shader_handle diffuse = top_level(e, "light_diffuse");
  const shader_handle position = top_level(e, "light_position");
  const shader_handle direction = top_level(e, "light_direction");
  // Declared outside the loop because the second loop continues from where this one stops.
  int64_t i = 0;
  for (; i < limit && i < static_cast<int64_t>(gathered.size()); ++i) {
    const abstract_light& light = *gathered[size_t(i)].light;
    const unsigned index = static_cast<unsigned>(i);
    const shader_handle used_i = element(e, used, index);
    // The effect reads 1 for a directional light, 2 for a point light or spotlight, and 0 for a
    // slot that is off.
    if (found(used_i)) e.set_int(used_i, light.m_type == abstract_light::directional ? 1 : 2);
    set_vector(e, element(e, diffuse, index), light.m_color);
    // The fourth component is 1 for a position and 0 for the direction below, so a matrix
    // translation moves the first and leaves the second alone.
    set_vector(
        e, element(e, position, index),
        orin::math::vector4f(light.m_position.x, light.m_position.y, light.m_position.z, 1.0f));
    set_vector(
        e, element(e, direction, index),
        orin::math::vector4f(light.m_direction.x, light.m_direction.y, light.m_direction.z, 0.0f));
  }
  // The rest of the effect's slots are switched off; past the array's end there is
  // nothing left to switch off, whatever the annotation says.
  for (; i < limit; ++i) {
    const shader_handle used_i = element(e, used, static_cast<unsigned>(i));
    if (!found(used_i)) break;
    e.set_int(used_i, 0);
  }
}

void renderable_object::render_to_device(const boost::shared_ptr<abstract_shader>& effect,
                                         const boost::shared_ptr<geometry_impl>& with) {
  if (!effect || !with) return;
  D3DPERF_BeginEvent(0, L"renderable_object::render_to_device");
  const boost::shared_ptr<abstract_device>& device = get_device(0);
  // Each pass redraws the whole triangle list. A failed draw is reported, but its pass is still
  // ended and the next one still runs, so begin_pass and end_pass stay paired.
  for (unsigned pass = 0; pass < effect->pass_count(); ++pass) {
    effect->begin_pass(pass);
    const bool result = device && device->draw(0, with->vertex_count());
    if (!result) xAssertFailed("result", "ERROR: DrawPrimitive call failed!");
    effect->end_pass();
  }
  D3DPERF_EndEvent();
}

boost::shared_ptr<abstract_shader> select_shader(const boost::shared_ptr<camera>& with,
                                                 const abstract_renderable_object& batch) {
  // The shadow camera overrides the material for every batch, which turns a shadow pass into one
  // run under a single effect. An empty camera falls through to the material's effect.
  if (with && with->is_shadow_camera()) return skinned_shadow_effect();
  return batch.m_material.shader;
}

// Keeps the given order and doesn't group by effect, so the caller's order decides how many times
// effects are switched: A, A, B, A gives three begin and end pairs, while A, A, A, B gives two.
void render_batches(const std::vector<boost::shared_ptr<abstract_renderable_object>>& batches,
                    const boost::shared_ptr<abstract_device>& device,
                    const boost::shared_ptr<camera>& with) {
  boost::shared_ptr<abstract_shader> current;
  for (const boost::shared_ptr<abstract_renderable_object>& batch : batches) {
    if (!batch) continue;
    const boost::shared_ptr<abstract_shader> effect = select_shader(with, *batch);
    // A batch with no effect also closes the open run. Empty batches were skipped above and don't
    // interrupt it.
    if (effect != current) {
      if (current) current->end();
      current = effect;
      if (current) current->begin();
    }
    batch->render(device, with);
  }
  // The loop ends a run only when the next one starts, so the last is closed here.
  if (current) current->end();
}

}  // namespace detail::skeletal_model

}  // namespace zorn
