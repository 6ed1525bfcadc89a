#pragma once
// BitmapCache: the size-bounded cache of decoded bitmaps. What the graphics facade
// needs until it arrives: the capacity it is created with and Clear, which drops every
// bitmap (at shutdown and with a lost device). Tests exchange it for a double of their
// own (Singleton<BitmapCache>::ExchangeInstance).

#include <cstddef>

#include "foundation/Singleton.h"

class BitmapCache : public Singleton<BitmapCache> {
 public:
  static constexpr std::size_t kCapacity = 128u * 1024u * 1024u;

  BitmapCache() = default;
  virtual ~BitmapCache() = default;

  virtual void Clear() {}
  std::size_t GetCapacity() const { return kCapacity; }
};
