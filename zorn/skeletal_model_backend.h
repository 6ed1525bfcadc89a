#pragma once
// One parsed ".smf" model file, shared by every model made from it (the model cache
// holds it too). The file's bytes are kept and read in place through tables of offsets;
// nothing is converted.
//
// The file (little-endian): a 12-byte header (byte 4 the major version 2, byte 5 the
// minor version 1, int32 N at 8); N node records of 136 + L bytes (int32 L, the name in
// a field of L bytes ending at its first 0 byte, an unread int32, the 4x4 attachment
// matrix, an unread 4x4 matrix); the frame block (int32 F, then F x N entries of 12
// floats, frame by frame); the mesh block (int32 M, then M records of 20 + L1 + L2 +
// 80 V + 4 B bytes: the mesh name and material name fields, an unread int32, V
// vertices of five float4 groups (position, normal, texture coordinates, four bone
// slots, four weights), then a bone table of B node indices).
//
// The bytes come from outside, so the constructor checks everything the reader relies
// on, in 64-bit arithmetic: every count and length is at least 0, every record lies
// inside the file, every bone-table entry names a node, and every used bone slot (a
// weight that is not 0) holds an index of the mesh's bone table. A file failing a
// check gets no tables (every count 0) and says why (problem()); the loader refuses
// it. Names are cut at their field's end when no 0 byte ends them.
//
// Only what the model reads is checked: the attachment matrices, the frames, and of each
// vertex the position's and the normal's first three floats, the first two texture
// coordinates, the weights and the used bone slots. Such a float that is no number the
// engine computes with is held as the data readers hold floats (checked::HoldFloat): NaN
// and the infinities become 0 (1 on a matrix's diagonal), a finite value beyond the range
// of positions the nearer end. It is replaced where it lies, so that the views read it
// held, and counted (held_floats()) for the loader's one report. The fields that are not
// read (the nodes' int32 and second matrix, the meshes' int32, the rest of each vertex)
// may hold anything, as exporters leave them.
//
// The material and animation tables are filled by the loader from the model XML.

#include <boost/shared_array.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "compat/d3dx9/D3DX9.h"
#include "foundation/String.h"
#include "foundation/Vector.h"
#include "zorn/shader.h"

namespace zorn {

class abstract_texture;

namespace detail::skeletal_model {

using byte_array = boost::shared_array<uint8_t>;

struct batch_shapes;

// A frame range from the model XML: begin up to end (not included).
struct animation {
  int32_t begin = 0;
  int32_t end = 0;
};

struct material {
  boost::shared_ptr<abstract_shader> shader;  // empty: the renderables use the default
  orin::math::vector4f diffuse;
  orin::math::vector4f ambient;
  orin::math::vector4f specular;  // never set by the loader
  orin::math::vector4f reserved;  // never set, never read
  std::map<texture_map_type, boost::shared_ptr<abstract_texture>> textures;
};

// The five groups of one vertex.
struct vertex {
  float position[4];
  float normal[4];
  float uv[4];
  float bones[4];
  float weights[4];
};

// Views hold the bytes they read. A view made for an index out of range is unusable:
// it answers empty names, zero counts and identity matrices.
class node_view {
 public:
  node_view() = default;
  node_view(const byte_array& data, uint64_t offset, int32_t name_length)
      : m_data(data), m_offset(offset), m_name_length(name_length) {}
  bool usable() const { return bool(m_data); }
  cString name() const;
  D3DXMATRIX attachment_matrix() const;
  int32_t unread_value() const;
  D3DXMATRIX unread_matrix() const;

 private:
  byte_array m_data;
  uint64_t m_offset = 0;
  int32_t m_name_length = 0;
};

class frame_view {
 public:
  frame_view() = default;
  frame_view(const byte_array& data, uint64_t offset, int32_t node_count)
      : m_data(data), m_offset(offset), m_node_count(node_count) {}
  bool usable() const { return bool(m_data); }
  // Of the frame's first entry.
  uint64_t offset() const { return m_offset; }
  int32_t node_count() const { return m_node_count; }
  const uint8_t* bytes() const { return m_data.get(); }

 private:
  byte_array m_data;
  uint64_t m_offset = 0;
  int32_t m_node_count = 0;
};

struct mesh_offsets {
  uint64_t record = 0;  // the record's offset in the file; the rest inside the record
  uint64_t name = 0;
  uint64_t material_name = 0;
  uint64_t unread = 0;
  uint64_t vertex_count = 0;
  uint64_t first_vertex = 0;
  uint64_t bone_count = 0;
  uint64_t bone_table = 0;
  int32_t name_length = 0;
  int32_t material_name_length = 0;
  int32_t vertices = 0;
  int32_t bones = 0;
};

class mesh_view {
 public:
  mesh_view() = default;
  mesh_view(const byte_array& data, const mesh_offsets& offsets)
      : m_data(data), m_offsets(offsets) {}
  bool usable() const { return bool(m_data); }
  cString name() const;
  cString material_name() const;
  int32_t vertex_count() const { return m_offsets.vertices; }
  // Index 0 .. vertex_count - 1; a zero vertex outside.
  vertex vertex_at(int32_t index) const;
  // Every vertex, in order.
  std::vector<vertex> vertices() const;
  int32_t bone_count() const { return m_offsets.bones; }
  // Index 0 .. bone_count - 1; 0 outside.
  int32_t bone(int32_t index) const;

 private:
  byte_array m_data;
  mesh_offsets m_offsets;
};

class backend_t {
 public:
  struct node_offsets {
    uint64_t record = 0;
    uint64_t name = 4;
    uint64_t unread = 0;
    uint64_t attachment = 0;
    uint64_t unread_matrix = 0;
    int32_t name_length = 0;
  };

  // Parses and checks the tables of the file's bytes; length is the file's length.
  backend_t(const byte_array& data, int32_t length);

  // False when a check failed; the problem says which.
  bool is_valid() const { return m_problem.empty(); }
  const std::string& problem() const { return m_problem; }

  // The floats the model reads that were no numbers it computes with, each replaced in
  // the bytes by its held value: how many, and the first of them (where it lay and what
  // it held).
  struct held_floats_t {
    uint64_t count = 0;
    uint64_t first_offset = 0;
    float first_value = 0.0f;
  };
  const held_floats_t& held_floats() const { return m_held; }

  // Out of range: an assertion report and an unusable view.
  node_view node(int32_t index) const;
  frame_view frame(int32_t index) const;
  mesh_view mesh(int32_t index) const;

  int32_t node_count() const { return static_cast<int32_t>(node_offsets_.size()); }
  int32_t frame_count() const { return frame_count_; }
  int32_t mesh_count() const { return static_cast<int32_t>(mesh_offsets_.size()); }
  uint64_t frame_data_offset() const { return m_frame_data_offset; }
  int32_t size() const { return m_size; }

  std::map<cString, animation> m_animations;
  std::map<cString, material> m_materials;

  // The batch shapes every model of this file draws with, while one of them holds them;
  // the first model made on a device makes them (zorn::skeletal_model).
  std::mutex m_shapes_mutex;
  boost::weak_ptr<const batch_shapes> m_shapes;

 private:
  // Reads the tables in the file's order; each step reads from p and leaves it after what it
  // read. False, with the problem, at the first check that fails.
  bool parse();
  bool parse_nodes(int32_t nodes, uint64_t& p);
  // The frame block: its count, its size against the file, and the held frame floats.
  bool parse_frames(int32_t nodes, uint64_t& p);
  bool parse_meshes(int32_t nodes, uint64_t& p);
  // The offsets inside the mesh record at p, each checked to lie inside the file; length is
  // the whole record's.
  bool read_mesh_layout(uint64_t p, mesh_offsets& mesh, uint64_t& length);
  // The bone table names nodes and each used bone slot a bone-table entry; the vertices'
  // floats the model reads are held.
  bool check_mesh_contents(int32_t nodes, const mesh_offsets& mesh);
  // Whether count bytes from at lie inside the file.
  bool inside(uint64_t at, uint64_t count) const;
  bool refuse(const std::string& problem);
  // Replaces the float at the offset by its held value (checked::HoldFloat) when it is not
  // a number the engine computes with, and counts it.
  void hold(uint64_t offset, float fallback);
  // The floats of the vertex at the offset that the model reads.
  void hold_vertex(uint64_t at);

  byte_array m_data;
  std::vector<node_offsets> node_offsets_;
  uint64_t m_frame_data_offset = 0;
  int32_t frame_count_ = 0;
  std::vector<mesh_offsets> mesh_offsets_;
  int32_t m_size = 0;
  std::string m_problem;
  held_floats_t m_held;
};

}  // namespace detail::skeletal_model

// The node's transform in the frame, as the 4x4 matrix with rows (e0, e1, e2, 0),
// (e3, e4, e5, 0), (e6, e7, e8, 0), (e9, e10, e11, 1); the identity for an unusable
// view or a node out of range.
D3DXMATRIX frame_to_matrix(const detail::skeletal_model::frame_view& frame, int32_t node);

}  // namespace zorn
