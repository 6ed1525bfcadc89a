#pragma once
// zorn::vertex_buffer: one managed-pool Direct3D vertex buffer. It survives device
// loss by itself, so it is made once by its constructor and released by its
// destructor. The flags passed to lock are not handed on: every lock uses flags 0.
// A buffer without Direct3D object (no device, or a failed creation) locks to null,
// and its owner must not write through that.

#include <boost/shared_ptr.hpp>
#include <cstdint>

#include "compat/d3d9/D3D9.h"
#include "zorn/com_ptr.h"
#include "zorn/hardware_buffer.h"

namespace zorn {

class abstract_vertex_buffer : public abstract_hardware_buffer {
 public:
  using abstract_hardware_buffer::abstract_hardware_buffer;
};

class vertex_buffer : public abstract_vertex_buffer {
 public:
  vertex_buffer(uint32_t format_tag, int32_t usage_kind, uint32_t size);
  ~vertex_buffer() override;

  void destroy_device() override {}
  void create_device() override {}
  bool recreate_on_reset() override { return false; }

  // Not add-ref'd; null without Direct3D object.
  IDirect3DVertexBuffer9* d3d_buffer() const { return m_buffer.get(); }

 protected:
  void* lock_impl(uint32_t offset, uint32_t size, uint32_t flags) override;
  void unlock_impl() override;

 private:
  com_ptr<IDirect3DVertexBuffer9> m_buffer;
};

boost::shared_ptr<vertex_buffer> create_vertex_buffer(uint32_t format_tag, int32_t usage_kind,
                                                      uint32_t size);

}  // namespace zorn
