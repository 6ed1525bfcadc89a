#pragma once
// AssetCursor: a mouse-cursor picture, another graphic asset named by its tag, with a hot
// spot. It draws its image with the destination moved by the hot spot; the cursor service
// reads the image name and shows the cursor through the image's bitmap.

#include "render2d/Asset.h"

class AssetCursor : public GraphicAsset {
 public:
  void Init(const cString& name, const cString& imageName, int32_t hotSpotX, int32_t hotSpotY);

  // Finds the image by name; true when it is drawable.
  bool Resolve() override;
  // The image's rectangle; all -1 without an image.
  _xRECT GetRect() override;
  // Draws the image with the destination moved by (+hot spot x, +hot spot y); nothing
  // without an image.
  int DoDraw(SpriteDrawInfo& info) override;

  const cString& GetImageName() const { return m_imageName; }
  int32_t GetHotSpotX() const { return m_hotSpotX; }
  int32_t GetHotSpotY() const { return m_hotSpotY; }
  GraphicAsset* GetImage() const { return m_image; }

 private:
  cString m_imageName;
  int32_t m_hotSpotX = 0;
  int32_t m_hotSpotY = 0;
  GraphicAsset* m_image = nullptr;
};
