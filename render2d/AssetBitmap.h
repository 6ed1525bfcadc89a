#pragma once
// AssetBitmap: an image file, and AssetBitmapImage: a rectangle cut out of a bitmap asset.
// The bitmap asset owns its Bitmap handle; images, sprite data, the cursor service and
// widgets take weak references to it, which expire when the asset is destroyed (its
// group unloaded). An image names its bitmap by hash and links to it at Resolve; the link
// is weak (an image of one group may name a bitmap of another group, which may unload
// first) and, once the bitmap is gone, made again at the next draw after the tables change.

#include <atomic>

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include "render2d/Asset.h"

class Bitmap;

class AssetBitmap : public Asset {
 public:
  AssetBitmap();
  ~AssetBitmap() override;

  // Creates the handle and gives it the file without loading it. A file name that leaves
  // the archive search path (absolute, a drive letter, climbing above the root) is
  // reported and left out: the bitmap then has no file and loads nothing.
  void Init(const cString& name, const cString& file, bool precache);
  // Loads through the bitmap cache (nothing for an empty file name) / releases it.
  void Load() override;
  void Unload() override;
  // Loads when marked for precaching.
  void Preload() override;

  boost::weak_ptr<Bitmap> GetBitmap() const { return m_bitmap; }
  bool GetPrecache() const { return m_precache; }

 private:
  bool m_precache = false;
  boost::shared_ptr<Bitmap> m_bitmap;
};

class AssetBitmapImage : public GraphicAsset {
 public:
  void Init(const cString& name, const cString& sourceBitmapName, const _xRECT& rect,
            float rotationCentreX, float rotationCentreY, uint32_t color, bool autoMirror);

  // Resolves itself, then loads the source bitmap. Unloading an image leaves its bitmap.
  void Load() override;
  // Finds the source by its hash; true when it is a bitmap asset (kind 2). Otherwise the
  // source stays as it was.
  bool Resolve() override;
  _xRECT GetRect() override { return m_rect; }
  // Gives the description the image's rotation centre and auto-mirror flag and queues the
  // source's bitmap with it. A source never resolved is linked here once its bitmap is
  // loaded (an image that nothing loaded, whose bitmap was loaded on its own); until then
  // nothing is drawn, reported once for the image. A source that has gone (and not come
  // back) draws nothing.
  int DoDraw(SpriteDrawInfo& info) override;

  // The source bitmap asset, null until resolved and once it has gone.
  std::shared_ptr<AssetBitmap> GetBitmapAsset() const { return m_source.Get(); }
  // The source's weak bitmap reference (empty while unresolved or once the source has gone).
  boost::weak_ptr<Bitmap> GetBitmap() const;
  int32_t GetSourceHash() const { return m_sourceHash; }
  float GetRotationCentreX() const { return m_rotationCentreX; }
  float GetRotationCentreY() const { return m_rotationCentreY; }
  // Stored with the image; drawing does not apply it.
  uint32_t GetColor() const { return m_color; }
  bool GetAutoMirror() const { return m_autoMirror; }

 private:
  // The source when the name is a bitmap asset's; the registry's mutex is held.
  std::shared_ptr<AssetBitmap> FindSource() const;
  // Links the source when it is a bitmap asset whose bitmap is loaded.
  bool LinkToLoadedSource();

  int32_t m_sourceHash = -1;
  AssetLink<AssetBitmap> m_source;
  // A draw found no loaded source to link and said so.
  std::atomic<bool> m_toldNotLoaded{false};
  _xRECT m_rect{0, 0, 256, 256};
  float m_rotationCentreX = 0.0f;
  float m_rotationCentreY = 0.0f;
  uint32_t m_color = 0;
  bool m_autoMirror = false;
};
