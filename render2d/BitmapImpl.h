#pragma once
// BitmapImpl: the record behind a Bitmap handle: the image file's name and whether the
// handle loaded it. The image itself lives in the bitmap cache, which may evict it at
// any time; drawing loads it again on a miss. Destroying the record leaves the cache's
// images in the cache, but no longer keeps one it loaded ahead for a draw that cannot come
// (BitmapCache::drop_ahead); like Unload, it lets the cache forget that the image could not
// be loaded, so a handle made again (its asset group loaded again) looks for the file
// afresh.
//
// The name is set before the handle is shared; the loader thread may then load it while
// the main thread draws or unloads it.

#include <atomic>
#include <cstdint>

#include "foundation/String.h"
#include "render2d/SpriteDrawInfo.h"
#include "zorn/BitmapCache.h"

class BitmapImpl {
 public:
  BitmapImpl() = default;
  ~BitmapImpl();
  BitmapImpl(const BitmapImpl&) = delete;
  BitmapImpl& operator=(const BitmapImpl&) = delete;

  // Sets the name; loads at once when asked.
  void SetFile(const cString& name, bool loadNow);
  const cString& GetFile() const { return m_file; }
  // Loads the image through the cache ahead of its draw (the cache keeps it until a draw
  // looks it up) and notes that it did (also when the file could not be loaded); nothing
  // for an empty name.
  void Load();
  // Removes the image from the cache when this handle loaded it; otherwise forgets a
  // remembered failure to load it.
  void Unload();
  bool IsLoaded() const { return m_loaded; }
  // The image's size; 0 when it is not in the cache (these do not load it).
  int16_t GetWidth() const;
  int16_t GetHeight() const;

  // Queues the image's texture with the description: a source width or height of 0 or
  // less becomes the image's, the destination is scaled from the virtual screen to the
  // screen. Loads the image on a miss; nothing is queued when it has no texture.
  void Draw(const SpriteDrawInfo& info);
  // The cache's entry of the image (loaded on a miss), for drawing many quads of it.
  BitmapEntry Lookup() const;
  // Draw with an entry looked up before.
  static void Draw(const BitmapEntry& entry, const SpriteDrawInfo& info);

 private:
  cString m_file;
  std::atomic<bool> m_loaded{false};
};
