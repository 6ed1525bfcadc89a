/*
 * Collects vertex elements and stream buffers, then turns the element map into a Direct3D vertex
 * declaration. add_element and set_stream only record what they are given; the declaration changes
 * when update_ runs, so it has to be called again after the elements change. Buffers and strides
 * play no part in the declaration.
 */
#include "zorn/geometry.h"

#include <vector>

#include "foundation/Debug.h"
#include "zorn/GraphicsGlobals.h"

namespace zorn {

namespace geometry {

namespace {

bool valid_slot(int32_t slot, const char* operation) {
  if (slot >= 0 && slot < abstract_geometry::max_streams) return true;
  xAssertFailedF("slot >= 0 && slot < max_streams", "%s: stream slot %d does not exist", operation,
                 static_cast<int>(slot));
  return false;
}

}  // namespace

void abstract_geometry::add_element(stream_type type, int32_t offset, int32_t slot) {
  if (!valid_slot(slot, "geometry::add_element")) return;
  m_elements[type] = element{offset, slot};
}

void abstract_geometry::set_stream(int32_t slot,
                                   const boost::shared_ptr<abstract_vertex_buffer>& buffer,
                                   int32_t stride) {
  if (!valid_slot(slot, "geometry::set_stream")) return;
  m_streams[static_cast<size_t>(slot)] = stream_slot{buffer, stride};
}

}  // namespace geometry

namespace {

BYTE declaration_usage(stream_type type) {
  switch (type) {
    case stream_type::position:
      return D3DDECLUSAGE_POSITION;
    case stream_type::blend_weight:
      return D3DDECLUSAGE_BLENDWEIGHT;
    case stream_type::blend_indices:
      return D3DDECLUSAGE_BLENDINDICES;
    case stream_type::normal:
      return D3DDECLUSAGE_NORMAL;
    case stream_type::tangent:
      return D3DDECLUSAGE_TANGENT;
    case stream_type::texture_coordinates:
      return D3DDECLUSAGE_TEXCOORD;
    default:
      ASSERT(false, "geometry::update_: not a valid stream_type");
      return D3DDECLUSAGE_POSITION;
  }
}

}  // namespace

void geometry_impl::update_() {
  IDirect3DDevice9* device = get_d3d_device();
  if (!device) return;
  // The old declaration is dropped before the new one is built, so when creation fails the
  // geometry has none rather than one that no longer matches its elements.
  m_declaration.reset();
  std::vector<D3DVERTEXELEMENT9> list;
  WORD stream = 0;
  for (const auto& [type, entry] : elements()) {
    if (type == stream_type::unused) {
      xAssertFailed("i->first != stream_type::unused",
                    "geometry::update_(): 'unused' stream found. this is terrible news.");
    }
    D3DVERTEXELEMENT9 item{};
    // Numbered by map order: position with slot 3 and normal with slot 0 become streams 0 and 1,
    // so whoever binds the buffers must walk elements() in the same order.
    item.Stream = stream++;
    item.Offset = static_cast<WORD>(entry.offset & 0xFFFF);
    // Every element is declared as four floats, so the shader's input is fetched as 16 bytes from
    // the element's offset, whatever its usage.
    item.Type = D3DDECLTYPE_FLOAT4;
    item.Method = D3DDECLMETHOD_DEFAULT;
    item.Usage = declaration_usage(type);
    item.UsageIndex = 0;
    list.push_back(item);
  }
  // CreateVertexDeclaration takes no count; it reads elements until this end marker.
  list.push_back(D3DDECL_END());
  IDirect3DVertexDeclaration9* created = nullptr;
  device->CreateVertexDeclaration(list.data(), &created);
  m_declaration = created;
}

boost::shared_ptr<geometry_impl> create_geometry() {
  return boost::shared_ptr<geometry_impl>(new geometry_impl());
}

}  // namespace zorn
