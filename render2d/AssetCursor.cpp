/*
 * Draws another graphic asset, found by name, shifted by a hot spot. Resolve looks the image up,
 * refuses one that leads back to the cursor and stores the link. GetRect and DoDraw read it
 * through CurrentImage, which resolves again when the link is empty and a retry is due.
 */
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

std::shared_ptr<GraphicAsset> AssetCursor::FindImage() const {
  std::shared_ptr<Asset> image = AssetSystem::GetInstance()->FindAssetRef(m_imageName);
  if (!image || !image->IsGraphic()) return nullptr;
  return std::static_pointer_cast<GraphicAsset>(image);
}

bool AssetCursor::Resolve() {
  cMutexLock lock(AssetSystem::GetMutex());
  const std::shared_ptr<GraphicAsset> image = FindImage();
  if (!image) {
    m_image.NoteAttempt();
    return false;
  }
  // A missing image only notes the attempt, but an unsound one clears the link, so an image linked
  // earlier is not drawn either.
  if (!xAssetLinksAreSound(*this, {image})) {
    m_image.Set(nullptr);
    return false;
  }
  m_image.Set(image);
  return true;
}

void AssetCursor::AppendLinkTargets(std::vector<std::shared_ptr<Asset>>& targets) const {
  if (std::shared_ptr<GraphicAsset> image = FindImage()) targets.push_back(std::move(image));
}

std::shared_ptr<GraphicAsset> AssetCursor::CurrentImage() {
  std::shared_ptr<GraphicAsset> image = m_image.Get();
  if (!image && m_image.ShouldResolveAgain() && Resolve()) image = m_image.Get();
  return image;
}

_xRECT AssetCursor::GetRect() {
  const AssetDrawDepth depth;
  const std::shared_ptr<GraphicAsset> image = depth.Allowed() ? CurrentImage() : nullptr;
  return image ? image->GetRect() : _xRECT{-1, -1, -1, -1};
}

int AssetCursor::DoDraw(SpriteDrawInfo& info) {
  const AssetDrawDepth depth;
  if (!depth.Allowed(*this)) return -1;
  // A strong reference: the image may be a script's graphic, whose function may unload
  // the image's group while it draws.
  const std::shared_ptr<GraphicAsset> image = CurrentImage();
  if (!image) return -1;
  // The shift is made on the caller's info, so it adds up when the image is itself a cursor: hot
  // spots (3, 4) and (1, 2) move the picture by (4, 6).
  info.OffsetDestRect(orin::math::vector2f(float(m_hotSpotX), float(m_hotSpotY)));
  return image->Draw(info);
}
