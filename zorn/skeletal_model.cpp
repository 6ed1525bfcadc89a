#include "zorn/skeletal_model.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/CheckedMath.h"
#include "foundation/Debug.h"
#include "foundation/Timer.h"
#include "zorn/GraphicsGlobals.h"
#include "zorn/device.h"
#include "zorn/geometry.h"
#include "zorn/model_math.h"
#include "zorn/renderable_object.h"
#include "zorn/texture.h"
#include "zorn/texture_cache.h"
#include "zorn/vertex_buffer.h"

namespace zorn {

namespace {

using detail::skeletal_model::backend_t;
using detail::skeletal_model::batch_shape;
using detail::skeletal_model::batch_shapes;
using detail::skeletal_model::mesh_view;
using detail::skeletal_model::renderable_object;
using detail::skeletal_model::vertex;

const D3DXMATRIX& identity() {
  static const D3DXMATRIX matrix = identity_matrix();
  return matrix;
}

// U: the first three elements of rows 1 to 3 divided by the length of the row's four
// elements; a zero row stays as it is.
D3DXMATRIX unit_axes(D3DXMATRIX m) {
  for (int row = 0; row < 3; ++row) {
    const float length = std::sqrt(m.m[row][0] * m.m[row][0] + m.m[row][1] * m.m[row][1] +
                                   m.m[row][2] * m.m[row][2] + m.m[row][3] * m.m[row][3]);
    if (length == 0.0f) continue;
    for (int column = 0; column < 3; ++column) m.m[row][column] /= length;
  }
  return m;
}

// Writes one float4 group of every vertex from start to end into a new write-only
// buffer, added to the geometry in its slot.
template <class Group>
void add_stream(geometry_impl& geometry, int32_t slot, stream_type type, int32_t count,
                Group group) {
  const uint32_t size = uint32_t(count) * 16u;
  boost::shared_ptr<vertex_buffer> buffer = create_vertex_buffer(0, 1, size);
  // A buffer without Direct3D object locks to null: nothing can be written.
  if (float* out = static_cast<float*>(buffer->lock(0))) {
    for (int32_t i = 0; i < count; ++i) std::memcpy(out + 4 * i, group(i), 16);
  }
  buffer->unlock();
  geometry.set_stream(slot, buffer, 16);
  geometry.add_element(type, 0, slot);
}

// Cuts one mesh into the shapes of its batches: from the mesh's start, triangle by
// triangle, a batch takes triangles while their nodes fit its palette, and a triangle
// that would bring it past the limit opens the next batch.
void add_mesh_shapes(const backend_t& backend, const cString& name, int32_t mesh_index,
                     batch_shapes& out) {
  const mesh_view mesh = backend.mesh(mesh_index);
  const int32_t count = mesh.vertex_count();
  // Read once, whole: the batches below take their vertices from here.
  const std::vector<vertex> all = mesh.vertices();
  // A triangle list: trailing vertices that make no whole triangle are dropped.
  const int32_t usable = count - count % 3;
  if (usable != count) {
    xDebugPrintf("zorn::skeletal_model: %s mesh %d has %d vertices; the last %d are dropped\n",
                 name.ToUTF8().c_str(), static_cast<int>(mesh_index), static_cast<int>(count),
                 static_cast<int>(count - usable));
  }
  int32_t start = 0;
  int32_t next = 0;
  while (next < usable) {
    boost::shared_ptr<batch_shape> shape(new batch_shape());
    shape->mesh_index = mesh_index;
    std::vector<int32_t>& palette = shape->palette;
    std::vector<float> slots;  // four palette slots a vertex
    while (next < usable) {
      std::vector<int32_t> fresh;
      float triangle[12];
      for (int32_t corner = 0; corner < 3; ++corner) {
        const vertex& v = all[size_t(next + corner)];
        for (int k = 0; k < 4; ++k) {
          float& slot = triangle[corner * 4 + k];
          if (v.weights[k] == 0.0f) {
            slot = 0.0f;
            continue;
          }
          // The reader has checked that the slot names a bone-table entry.
          const int32_t node = mesh.bone(checked::FloatToInt32(v.bones[k]));
          const auto in_palette = std::find(palette.begin(), palette.end(), node);
          if (in_palette != palette.end()) {
            slot = float(in_palette - palette.begin());
            continue;
          }
          auto in_fresh = std::find(fresh.begin(), fresh.end(), node);
          if (in_fresh == fresh.end()) in_fresh = fresh.insert(fresh.end(), node);
          slot = float(palette.size() + size_t(in_fresh - fresh.begin()));
        }
      }
      if (palette.size() + fresh.size() > detail::skeletal_model::palette_limit) break;
      palette.insert(palette.end(), fresh.begin(), fresh.end());
      slots.insert(slots.end(), triangle, triangle + 12);
      next += 3;
    }

    const int32_t n = next - start;
    const vertex* vertices = all.data() + start;
    shape->geometry = create_geometry();
    geometry_impl& geometry = *shape->geometry;
    add_stream(geometry, 0, stream_type::position, n,
               [&](int32_t i) { return vertices[i].position; });
    add_stream(geometry, 1, stream_type::normal, n, [&](int32_t i) { return vertices[i].normal; });
    add_stream(geometry, 2, stream_type::texture_coordinates, n,
               [&](int32_t i) { return vertices[i].uv; });
    add_stream(geometry, 3, stream_type::blend_weight, n,
               [&](int32_t i) { return vertices[i].weights; });
    add_stream(geometry, 4, stream_type::blend_indices, n,
               [&](int32_t i) { return &slots[size_t(i) * 4]; });
    geometry.set_vertex_count(n);
    geometry.update_();
    out.shapes.push_back(shape);
    start = next;
  }
}

// The file's batch shapes for the current device: those a living model of the file made
// on it, else new ones, which the file then knows until the last model holding them goes.
boost::shared_ptr<const batch_shapes> shared_shapes(backend_t& backend, const cString& name) {
  std::lock_guard<std::mutex> lock(backend.m_shapes_mutex);
  const uint64_t generation = d3d_device_generation();
  boost::shared_ptr<const batch_shapes> shapes = backend.m_shapes.lock();
  if (shapes && shapes->device_generation == generation) return shapes;
  boost::shared_ptr<batch_shapes> made(new batch_shapes());
  made->device_generation = generation;
  for (int32_t mesh = 0; mesh < backend.mesh_count(); ++mesh)
    add_mesh_shapes(backend, name, mesh, *made);
  backend.m_shapes = made;
  return made;
}

}  // namespace

skeletal_model::skeletal_model(const cString& name, const backend_pointer& backend)
    : abstract_model(name), m_backend(backend) {
  if (!m_backend) return;
  m_node_matrices.assign(size_t(std::max(m_backend->node_count(), 0)), identity_matrix());
  m_shapes = shared_shapes(*m_backend, name);
  for (const boost::shared_ptr<const batch_shape>& shape : m_shapes->shapes) {
    boost::shared_ptr<renderable_object> batch(new renderable_object(this, shape));
    // The shared table has an entry for every mesh's material (an empty one for a name the
    // description lacks, made before the file was shared): it is only read here.
    const auto material =
        m_backend->m_materials.find(m_backend->mesh(shape->mesh_index).material_name());
    if (material != m_backend->m_materials.end()) batch->m_material = material->second;
    if (!batch->m_material.shader)
      batch->m_material.shader = get_shader(cString(detail::skeletal_model::default_effect));
    renderable_objects_.push_back(batch);
  }
  m_renderables.assign(renderable_objects_.begin(), renderable_objects_.end());
}

skeletal_model::~skeletal_model() {
  for (const boost::shared_ptr<renderable_object>& batch : renderable_objects_)
    batch->detach_model();
}

int32_t skeletal_model::memory_kb() const { return m_backend ? m_backend->size() / 1024 : 0; }

const D3DXMATRIX& skeletal_model::node_matrix(int32_t node) const {
  if (node < 0 || size_t(node) >= m_node_matrices.size()) return identity();
  return m_node_matrices[size_t(node)];
}

D3DXMATRIX skeletal_model::node_transform(int32_t node) const {
  const D3DXMATRIX attachment =
      m_backend ? m_backend->node(node).attachment_matrix() : identity_matrix();
  return multiply(multiply(unit_axes(multiply(attachment, node_matrix(node))), m_world_transform),
                  parent_transform());
}

void skeletal_model::clamped_range(const detail::skeletal_model::animation& animation,
                                   int32_t& begin, int32_t& end) const {
  const int32_t frames = m_backend ? m_backend->frame_count() : 0;
  begin = std::clamp(animation.begin, 0, frames);
  end = std::clamp(animation.end, 0, frames);
}

void skeletal_model::set_animation(const cString& name) {
  m_frame_start = xGetGameClock().GetTime();
  m_animation_name = name;
  int32_t first = 0;
  if (m_backend) {
    const auto found = m_backend->m_animations.find(name);
    if (found != m_backend->m_animations.end() && m_backend->frame_count() > 0) {
      int32_t end = 0;
      clamped_range(found->second, first, end);
      first = std::min(first, m_backend->frame_count() - 1);
    }
  }
  m_frame_a = m_frame_b = first;
  frame_delta_ = 0.0f;
}

void skeletal_model::advance_frames() {
  const int32_t frames = m_backend ? m_backend->frame_count() : 0;
  const auto found = m_backend ? m_backend->m_animations.find(m_animation_name)
                               : std::map<cString, detail::skeletal_model::animation>::iterator();
  if (!m_backend || found == m_backend->m_animations.end() || frames <= 0) {
    m_frame_a = m_frame_b = 0;
    frame_delta_ = 0.0f;
    return;
  }
  int32_t begin = 0;
  int32_t end = 0;
  clamped_range(found->second, begin, end);
  const cString name = m_animation_name;  // the callback may change the animation
  if (end - begin == 1) {
    m_frame_a = m_frame_b = begin;
    frame_delta_ = 0.0f;
    if (animation_finished_callback()) animation_finished_callback()(name);
    return;
  }
  if (end - begin < 1) {
    m_frame_a = m_frame_b = std::min(begin, frames - 1);
    frame_delta_ = 0.0f;
    return;
  }
  if (m_frame_b < begin || m_frame_b >= end) m_frame_a = m_frame_b = begin;
  const int32_t now = xGetGameClock().GetTime();
  int64_t elapsed = int64_t(now) - int64_t(m_frame_start);
  // A clock that went back (restarted) starts the frame again rather than waiting out
  // the difference.
  if (elapsed < 0) {
    elapsed = 0;
    m_frame_start = now;
  }
  // Each turn moves B one frame on; the turn that reaches the last pair stops, so the
  // loop runs at most (end - begin) times whatever the time.
  while (uint64_t(elapsed) > uint64_t(frame_duration)) {
    m_frame_a = m_frame_b;
    m_frame_b = m_frame_b + 1;
    if (m_frame_b + 1 == end) {
      elapsed %= frame_duration;
      m_frame_start = int32_t(int64_t(now) - elapsed);
      frame_delta_ = float(elapsed) / float(frame_duration);
      // Last: a set_animation from the callback leaves its own state.
      if (animation_finished_callback()) animation_finished_callback()(name);
      return;
    }
    if (m_frame_b == end) m_frame_b = begin;
    elapsed -= frame_duration;
    m_frame_start = int32_t(int64_t(now) - elapsed);
  }
  frame_delta_ = float(elapsed) / float(frame_duration);
  if (!(frame_delta_ >= 0.0f && frame_delta_ <= 1.0f)) {
    xAssertFailed("frame_delta_ >= 0.0f && frame_delta_ <= 1.0f",
                  "zorn::skeletal_model::update: interpolation outside sane values");
  }
}

void skeletal_model::update() {
  D3DPERF_BeginEvent(0, L"skeletal_model::update");
  if (!m_update_pending) {
    D3DPERF_EndEvent();
    return;
  }
  m_update_pending = false;
  // The animation callback and the attachments may drop the last owner of this model.
  const boost::shared_ptr<skeletal_model> keep = weak_from_this().lock();

  D3DXMATRIX scaling = identity_matrix();
  scaling.m[0][0] = scaling.m[1][1] = scaling.m[2][2] = m_scale;
  D3DXMATRIX translation = identity_matrix();
  translation.m[3][0] = m_position.x;
  translation.m[3][1] = m_position.y;
  translation.m[3][2] = m_position.z;
  m_world_transform = multiply(multiply(scaling, rotation_matrix(m_rotation)), translation);

  advance_frames();

  if (m_backend && m_backend->frame_count() > 0 && !m_node_matrices.empty()) {
    const detail::skeletal_model::frame_view a = m_backend->frame(m_frame_a);
    const detail::skeletal_model::frame_view b = m_backend->frame(m_frame_b);
    for (size_t node = 0; node < m_node_matrices.size(); ++node) {
      m_node_matrices[node] =
          blend(frame_to_matrix(a, int32_t(node)), frame_to_matrix(b, int32_t(node)), frame_delta_);
    }
  }

  // Attachments may attach and detach while they are updated: walk a copy.
  const attachment_set current = m_attachments;
  for (const auto& entry : current) {
    if (!entry.second->update(node_transform(entry.first))) m_attachments.erase(entry);
  }

  const D3DXMATRIX placed = multiply(m_world_transform, parent_transform());
  for (const boost::shared_ptr<renderable_object>& batch : renderable_objects_) {
    batch->m_world_matrix = placed;
    batch->m_material.diffuse.w = m_alpha;
  }
  if (!renderable_objects_.empty()) std::fill(m_bounds, m_bounds + 4, 0.0f);
  D3DPERF_EndEvent();
}

void skeletal_model::render(const boost::shared_ptr<camera>& with) {
  if (m_renderables.empty())
    xAssertFailed("!renderable_objects_.empty()", "model with no renderables");
  const boost::shared_ptr<abstract_device>& device = get_device(0);
  pre_draw(with);
  detail::skeletal_model::render_batches(m_renderables, device, with);
  render_attachments(with);
}

void skeletal_model::pre_draw(const boost::shared_ptr<camera>&) {
  D3DPERF_BeginEvent(0, L"skeletal_model::pre_draw");
  D3DPERF_EndEvent();
}

void skeletal_model::render_attachments(const boost::shared_ptr<camera>& with) {
  const attachment_set current = m_attachments;
  for (const auto& entry : current) entry.second->render(with);
  m_update_pending = true;
}

void skeletal_model::set_texture(const cString& material, texture_map_type slot,
                                 const cString& file) {
  const boost::shared_ptr<abstract_texture> texture = caching::load_texture(
      file, slot == texture_map_type::environment_map ? texture_kind::cube : texture_kind::plain);
  if (!texture) {
    xAssertFailedF("texture",
                   "zorn::skeletal_model::set_texture: texture (%s) was null! how did it come to "
                   "this?",
                   file.ToUTF8().c_str());
  }
  for (const boost::shared_ptr<renderable_object>& batch : renderable_objects_) {
    if (m_backend->mesh(batch->mesh_index()).material_name() == material)
      batch->m_material.textures[slot] = texture;
  }
}

int32_t skeletal_model::find_node(const cString& name) const {
  if (!m_backend) return -1;
  for (int32_t node = 0; node < m_backend->node_count(); ++node)
    if (m_backend->node(node).name() == name) return node;
  return -1;
}

void skeletal_model::attach(const cString& node_name,
                            const boost::shared_ptr<abstract_attachment>& attachment) {
  const int32_t node = find_node(node_name);
  if (node < 0 || !attachment) return;
  if (attachment->update(node_transform(node)))
    m_attachments.insert(std::make_pair(node, attachment));
}

void skeletal_model::detach(const cString& node_name) {
  const int32_t node = find_node(node_name);
  if (node < 0) return;
  // The node's entries as they are now; an update that attaches again is not undone.
  std::vector<std::pair<int32_t, boost::shared_ptr<abstract_attachment>>> held;
  for (const auto& entry : m_attachments)
    if (entry.first == node) held.push_back(entry);
  for (const auto& entry : held) {
    entry.second->update(identity());
    m_attachments.erase(entry);
  }
}

void skeletal_model::detach_all() {
  const attachment_set current = m_attachments;
  for (const auto& entry : current) entry.second->update(identity());
  m_attachments.clear();
}

}  // namespace zorn
