#pragma once
// A geometry binds up to eight vertex buffers (stream slots, each with its stride) to
// one draw, with a map from vertex stream type to the element's offset and slot, and
// builds the Direct3D vertex declaration from that map. The device binds a geometry
// before it draws. The declaration's stream numbers are the positions of the elements
// in the map (ordered by stream type), not their slots: stream n reads the buffer of
// the slot that element n names.
//
// Slot indices outside 0..7 are refused with a report, both for streams and for
// elements, so the device never reads past the slot array.

#include <array>
#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <map>

#include "compat/d3d9/D3D9.h"
#include "zorn/com_ptr.h"
#include "zorn/vertex_buffer.h"

namespace zorn {

enum class stream_type : int32_t {
  unused = 0,
  position = 1,
  blend_weight = 2,
  blend_indices = 3,
  normal = 4,
  tangent = 5,
  texture_coordinates = 6,
};

namespace geometry {

struct element {
  int32_t offset = 0;  // bytes inside the stream's vertex; only the low 16 bits count
  int32_t slot = 0;
};

struct stream_slot {
  boost::shared_ptr<abstract_vertex_buffer> buffer;
  int32_t stride = 0;
};

class abstract_geometry {
 public:
  static constexpr int32_t max_streams = 8;

  abstract_geometry() = default;
  abstract_geometry(const abstract_geometry&) = delete;
  abstract_geometry& operator=(const abstract_geometry&) = delete;
  virtual void update_() = 0;
  virtual ~abstract_geometry() = default;

  // Replaces an element of the same type.
  void add_element(stream_type type, int32_t offset, int32_t slot);
  void set_stream(int32_t slot, const boost::shared_ptr<abstract_vertex_buffer>& buffer,
                  int32_t stride);
  void set_vertex_count(int32_t count) { m_vertex_count = count; }
  int32_t vertex_count() const { return m_vertex_count; }

  const std::map<stream_type, element>& elements() const { return m_elements; }
  // Slot 0..7.
  const stream_slot& stream(int32_t slot) const { return m_streams[static_cast<size_t>(slot)]; }

 private:
  std::map<stream_type, element> m_elements;
  std::array<stream_slot, max_streams> m_streams;
  int32_t m_vertex_count = 0;
};

}  // namespace geometry

class geometry_impl : public geometry::abstract_geometry {
 public:
  // Rebuilds the vertex declaration from the element map; owners call it after adding
  // elements. Without a device the previous declaration stays.
  void update_() override;

  // 1 draws a line list, anything else a triangle list.
  int32_t primitive_kind() const { return m_primitive_kind; }
  void set_primitive_kind(int32_t kind) { m_primitive_kind = kind; }
  // Not add-ref'd; null until update_ has made one.
  IDirect3DVertexDeclaration9* declaration() const { return m_declaration.get(); }

 private:
  int32_t m_primitive_kind = 0;
  com_ptr<IDirect3DVertexDeclaration9> m_declaration;
};

// An empty geometry: no elements, empty slots, no declaration.
boost::shared_ptr<geometry_impl> create_geometry();

}  // namespace zorn
