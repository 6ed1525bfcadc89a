#pragma once
// AssetCursor: a mouse-cursor picture, another graphic asset named by its tag, with a hot
// spot. It draws its image with the destination moved by the hot spot; the cursor service
// reads the image name and shows the cursor through the image's bitmap. The image is an
// AssetLink: a cursor whose image leads back to itself (directly, through another cursor
// or through an animation) is reported when it resolves and draws nothing.

#include "render2d/Asset.h"

class AssetCursor : public GraphicAsset {
 public:
  void Init(const cString& name, const cString& imageName, int32_t hotSpotX, int32_t hotSpotY);

  // Finds the image by name; true when it is drawable and does not lead back to the cursor.
  bool Resolve() override;
  void AppendLinkTargets(std::vector<std::shared_ptr<Asset>>& targets) const override;
  // The image's rectangle; all -1 without an image.
  _xRECT GetRect() override;
  // Draws the image with the destination moved by (+hot spot x, +hot spot y); nothing
  // without an image.
  int DoDraw(SpriteDrawInfo& info) override;

  const cString& GetImageName() const { return m_imageName; }
  int32_t GetHotSpotX() const { return m_hotSpotX; }
  int32_t GetHotSpotY() const { return m_hotSpotY; }
  // Null until resolved, when the image leads back to the cursor, and once it has gone.
  std::shared_ptr<GraphicAsset> GetImage() const { return m_image.Get(); }

 private:
  // The linked image; resolved again first when it has gone and the tables changed.
  std::shared_ptr<GraphicAsset> CurrentImage();
  std::shared_ptr<GraphicAsset> FindImage() const;

  cString m_imageName;
  int32_t m_hotSpotX = 0;
  int32_t m_hotSpotY = 0;
  AssetLink<GraphicAsset> m_image;
};
