/*
 * Creates a vertex buffer in the constructor and passes lock and unlock on to it. When creation
 * fails the object still exists with a null m_buffer, which both calls check first.
 */
#include "zorn/vertex_buffer.h"

#include "foundation/Debug.h"
#include "zorn/GraphicsGlobals.h"
#include "zorn/color_format.h"

namespace zorn {

vertex_buffer::vertex_buffer(uint32_t format_tag, int32_t usage_kind, uint32_t size)
    : abstract_vertex_buffer(format_tag, usage_kind, size) {
  IDirect3DDevice9* device = get_d3d_device();
  if (!device) return;
  m_buffer = nullptr;
  IDirect3DVertexBuffer9* created = nullptr;
  // The 0 after the usage flags is the FVF code: the buffer is not tied to a fixed vertex format.
  const HRESULT hr = device->CreateVertexBuffer(size, usage_flags(usage_kind), 0, D3DPOOL_MANAGED,
                                                &created, nullptr);
  m_buffer = created;
  if (FAILED(hr)) {
    xAssertFailedF("SUCCEEDED(hr)",
                   "vertex_buffer::create_device: CreateVertexBuffer failed with %s, and size: %d",
                   hresult_name(hr).ToUTF8().c_str(), static_cast<int>(size));
  }
}

vertex_buffer::~vertex_buffer() { release(); }

void* vertex_buffer::lock_impl(uint32_t offset, uint32_t size, uint32_t) {
  if (!m_buffer) return nullptr;
  void* data = nullptr;
  // Direct3D takes offset 0 with size 0 as the whole buffer. A failed lock gives null, the same
  // answer as a missing buffer.
  if (FAILED(m_buffer->Lock(offset, size, &data, 0))) return nullptr;
  return data;
}

void vertex_buffer::unlock_impl() {
  if (m_buffer) m_buffer->Unlock();
}

boost::shared_ptr<vertex_buffer> create_vertex_buffer(uint32_t format_tag, int32_t usage_kind,
                                                      uint32_t size) {
  return boost::shared_ptr<vertex_buffer>(new listed<vertex_buffer>(format_tag, usage_kind, size));
}

}  // namespace zorn
