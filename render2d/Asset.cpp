#include "render2d/Asset.h"

#include "foundation/Debug.h"
#include "render2d/AssetSystem.h"
#include "render2d/Bitmap.h"

int32_t xHashAssetName(const cString& name) {
  uint32_t hash = 0;
  const char16_t* text = name.GetString();
  for (int i = 0, length = name.GetLength(); i < length; ++i) {
    hash = static_cast<uint32_t>(text[i]) + hash * 65599u;
  }
  return static_cast<int32_t>(hash);
}

void Asset::Init(const cString& name, int32_t type) {
  m_tag = xHashAssetName(name);
  m_type = type;
  m_name = name;
}

AssetBitmap::AssetBitmap() = default;
AssetBitmap::~AssetBitmap() = default;

void AssetBitmap::Init(const cString& name, const cString& file, bool precache) {
  Asset::Init(name, ASSET_BITMAP);
  m_precache = precache;
  m_bitmap.reset(new Bitmap());
  m_bitmap->SetFile(file, false);
}

void AssetBitmap::Load() {
  if (m_bitmap) m_bitmap->Load();
}

void AssetBitmap::Unload() {
  if (m_bitmap) m_bitmap->Unload();
}

void AssetBitmapImage::Init(const cString& name, const cString& sourceBitmapName) {
  Asset::Init(name, ASSET_BITMAP_IMAGE);
  m_sourceHash = xHashAssetName(sourceBitmapName);
  m_source = nullptr;
}

bool AssetBitmapImage::Resolve() {
  Asset* source = AssetSystem::GetInstance()->FindAssetByHash(m_sourceHash);
  if (!source || source->GetType() != ASSET_BITMAP) return false;
  m_source = static_cast<AssetBitmap*>(source);
  return true;
}

void AssetCursor::Init(const cString& name, const cString& imageName, int32_t hotSpotX,
                       int32_t hotSpotY) {
  Asset::Init(name, ASSET_CURSOR);
  m_imageName = imageName;
  m_hotSpotX = hotSpotX;
  m_hotSpotY = hotSpotY;
}
