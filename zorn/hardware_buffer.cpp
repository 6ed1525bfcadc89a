/*
 * Tracks the locked state around the lock_impl and unlock_impl of derived buffers, and maps usage
 * kinds to Direct3D usage flags.
 */
#include "zorn/hardware_buffer.h"

#include "foundation/Debug.h"

namespace zorn {

abstract_hardware_buffer::abstract_hardware_buffer(uint32_t format_tag, int32_t usage_kind,
                                                   uint32_t size)
    : m_format_tag(format_tag), m_usage_kind(usage_kind), m_size(size) {}

void* abstract_hardware_buffer::lock(uint32_t flags) { return lock(0, m_size, flags); }

void* abstract_hardware_buffer::lock(uint32_t offset, uint32_t size, uint32_t flags) {
  ASSERT(!currently_locked_, "Good sir, you're trying to lock an already locked buffer");
  // Set before lock_impl runs and whatever it returns, so a lock that gives null still counts as
  // locked until unlock is called.
  currently_locked_ = true;
  return lock_impl(offset, size, flags);
}

void abstract_hardware_buffer::unlock() {
  ASSERT(currently_locked_, "Cant unlock an already unlocked buffer");
  unlock_impl();
  currently_locked_ = false;
}

DWORD abstract_hardware_buffer::usage_flags(int32_t usage_kind) {
  switch (usage_kind) {
    case 0:
    case 2:
      return D3DUSAGE_DYNAMIC;
    case 1:
      return D3DUSAGE_WRITEONLY;
    default:
      return 0;
  }
}

}  // namespace zorn
