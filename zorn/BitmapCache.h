#pragma once
// BitmapCache: the size-bounded cache of decoded bitmaps. What the graphics facade
// needs until it arrives: the capacity it is created with and Clear, which drops every
// bitmap (at shutdown and with a lost device).

#include <cstddef>

#include "foundation/Singleton.h"

class BitmapCache : public Singleton<BitmapCache> {
 public:
  static constexpr std::size_t kCapacity = 128u * 1024u * 1024u;

  BitmapCache() = default;

  void Clear() { ++m_clears; }
  std::size_t GetCapacity() const { return kCapacity; }
  int GetClearCount() const { return m_clears; }

 private:
  int m_clears = 0;
};
