#pragma once
// Asset: a named thing that data files and scripts refer to by a tag, registered in
// the AssetSystem under the hash of its name. What the cursor needs of the asset kinds
// until the asset system arrives: the base with its tag, kind code and name, and the
// three kinds a cursor is made from (AssetBitmap, an image file; AssetBitmapImage, a
// rectangle of a bitmap asset; AssetCursor, an image with a hot spot).

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <cstdint>

#include "foundation/String.h"

class Bitmap;

// The asset name hash: h = c + h * 65599 over the UTF-16 units, from 0, in 32 bits.
int32_t xHashAssetName(const cString& name);

class Asset {
 public:
  enum eAssetType : int32_t {
    ASSET_NONE = 0,
    ASSET_ANIMATION = 1,
    ASSET_BITMAP = 2,
    ASSET_BITMAP_IMAGE = 3,
    ASSET_COLOR = 4,
    ASSET_CURSOR = 5,
  };

  Asset() = default;
  virtual ~Asset() = default;
  Asset(const Asset&) = delete;
  Asset& operator=(const Asset&) = delete;

  void Init(const cString& name, int32_t type);
  virtual void Load() {}
  virtual void Unload() {}
  virtual bool IsGraphic() const { return false; }
  virtual bool Resolve() { return true; }

  int32_t GetTag() const { return m_tag; }
  int32_t GetType() const { return m_type; }
  const cString& GetName() const { return m_name; }

 private:
  int32_t m_tag = -1;
  int32_t m_type = ASSET_NONE;
  cString m_name;
};

class GraphicAsset : public Asset {
 public:
  bool IsGraphic() const override { return true; }
};

class AssetBitmap : public Asset {
 public:
  AssetBitmap();
  ~AssetBitmap() override;
  void Init(const cString& name, const cString& file, bool precache);
  void Load() override;
  void Unload() override;
  boost::weak_ptr<Bitmap> GetBitmap() const { return m_bitmap; }

 private:
  bool m_precache = false;
  boost::shared_ptr<Bitmap> m_bitmap;
};

class AssetBitmapImage : public GraphicAsset {
 public:
  void Init(const cString& name, const cString& sourceBitmapName);
  // Finds the source by its hash; true when it is a bitmap asset.
  bool Resolve() override;
  // The source bitmap asset, null until resolved.
  AssetBitmap* GetBitmapAsset() const { return m_source; }

 private:
  int32_t m_sourceHash = -1;
  AssetBitmap* m_source = nullptr;
};

class AssetCursor : public GraphicAsset {
 public:
  void Init(const cString& name, const cString& imageName, int32_t hotSpotX, int32_t hotSpotY);
  const cString& GetImageName() const { return m_imageName; }
  int32_t GetHotSpotX() const { return m_hotSpotX; }
  int32_t GetHotSpotY() const { return m_hotSpotY; }

 private:
  cString m_imageName;
  int32_t m_hotSpotX = 0;
  int32_t m_hotSpotY = 0;
};
