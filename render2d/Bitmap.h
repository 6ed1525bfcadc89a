#pragma once
// Bitmap: the handle of an image file in the bitmap cache, through which every 2D image
// (bitmap assets, sprite sheets, polysprite pages, font faces) is drawn. Held by
// boost::shared_ptr; it owns one BitmapImpl record and forwards to it.

#include <cstdint>
#include <memory>

#include "foundation/String.h"
#include "render2d/SpriteDrawInfo.h"
#include "zorn/BitmapCache.h"

class BitmapImpl;

class Bitmap {
 public:
  Bitmap();
  // Sets the file and loads it when asked.
  Bitmap(const cString& file, bool loadNow);
  ~Bitmap();
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;

  void SetFile(const cString& file, bool loadNow);
  void Load();
  void Unload();
  // Whether Load ran since the last Unload (the cache may have evicted the image since).
  bool IsLoaded() const;
  // Pixels; 0 when the image is not in the cache.
  int16_t GetWidth() const;
  int16_t GetHeight() const;
  cString GetFileName() const;
  // Queues the bitmap's texture with the description.
  void Draw(const SpriteDrawInfo& info);
  // The cache's entry of the image (loaded on a miss), then any number of quads drawn
  // with it: a text draws all its glyphs after one look-up.
  BitmapEntry Lookup() const;
  static void Draw(const BitmapEntry& entry, const SpriteDrawInfo& info);

 private:
  std::unique_ptr<BitmapImpl> m_impl;
};
