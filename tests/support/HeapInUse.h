#pragma once
// The bytes the heap has handed out and not taken back yet: the sanitizer allocator's
// figure in the sanitizer builds, glibc's otherwise. A test compares two readings around
// work that must leave nothing behind.

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define VANTRELL_TEST_ASAN_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VANTRELL_TEST_ASAN_HEAP 1
#endif
#endif

#ifdef VANTRELL_TEST_ASAN_HEAP
// The sanitizer runtime's own figure (its header is not installed with every compiler).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

inline std::size_t HeapBytesInUse() {
#ifdef VANTRELL_TEST_ASAN_HEAP
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;  // small blocks, and those mapped on their own
#endif
}
