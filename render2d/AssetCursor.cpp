#include "render2d/AssetCursor.h"

#include "render2d/AssetSystem.h"
#include "render2d/SpriteDrawInfo.h"

void AssetCursor::Init(const cString& name, const cString& imageName, int32_t hotSpotX,
                       int32_t hotSpotY) {
  Asset::Init(name, ASSET_CURSOR);
  m_imageName = imageName;
  m_hotSpotX = hotSpotX;
  m_hotSpotY = hotSpotY;
}

bool AssetCursor::Resolve() {
  Asset* image = AssetSystem::GetInstance()->FindAsset(m_imageName);
  if (!image || !image->IsGraphic()) return false;
  m_image = static_cast<GraphicAsset*>(image);
  return true;
}

_xRECT AssetCursor::GetRect() { return m_image ? m_image->GetRect() : _xRECT{-1, -1, -1, -1}; }

int AssetCursor::DoDraw(SpriteDrawInfo& info) {
  if (!m_image) return -1;
  info.OffsetDestRect(orin::math::vector2f(float(m_hotSpotX), float(m_hotSpotY)));
  return m_image->Draw(info);
}
