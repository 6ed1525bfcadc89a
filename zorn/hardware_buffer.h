#pragma once
// zorn::abstract_hardware_buffer: the base of everything the zorn layer can lock:
// vertex buffers, and textures, which refuse. It keeps the buffer's size, its usage
// kind and whether it is locked; lock and unlock report a second lock or an unlock of
// an unlocked buffer and carry on all the same.
//
// Usage kinds: 0 and 2 are dynamic, 1 write-only, any other value neither.

#include <cstdint>

#include "compat/d3d9/D3D9.h"
#include "zorn/resource_holder.h"

namespace zorn {

class abstract_hardware_buffer : public resource_holder {
 public:
  abstract_hardware_buffer(uint32_t format_tag, int32_t usage_kind, uint32_t size);

  // The whole buffer.
  void* lock(uint32_t flags);
  void* lock(uint32_t offset, uint32_t size, uint32_t flags);
  void unlock();

  uint32_t size() const { return m_size; }
  int32_t usage_kind() const { return m_usage_kind; }
  uint32_t format_tag() const { return m_format_tag; }
  bool is_locked() const { return currently_locked_; }

  // The Direct3D usage flags of a usage kind.
  static DWORD usage_flags(int32_t usage_kind);

 protected:
  virtual void* lock_impl(uint32_t offset, uint32_t size, uint32_t flags) = 0;
  virtual void unlock_impl() = 0;

 private:
  uint32_t m_format_tag;
  int32_t m_usage_kind;
  uint32_t m_size;
  bool currently_locked_ = false;
};

}  // namespace zorn
