#pragma once
// cStaticIcon: one graphic asset drawn over the widget's rectangle, optionally rotated
// and mirrored. It takes no input (left disabled and inactive). Created by the screen
// reader ("Icon") and by the stock menus.

#include <cstdint>
#include <memory>

#include "foundation/String.h"
#include "render2d/KeptAsset.h"
#include "ui/Window.h"

class cStaticIcon : public cWindow {
 public:
  cStaticIcon() = default;
  cStaticIcon(int16_t x, int16_t y, int16_t width, int16_t height,
              const std::shared_ptr<GraphicAsset>& graphic);
  // The graphic looked up by asset name (none for an unknown name).
  cStaticIcon(int16_t x, int16_t y, int16_t width, int16_t height, const cString& graphicName);

  void SetGraphic(const std::shared_ptr<GraphicAsset>& graphic) { m_pGraphic = graphic; }
  // Null while the graphic is gone.
  std::shared_ptr<GraphicAsset> GetGraphic() const { return m_pGraphic.Get(); }
  // The low byte mirrors the drawing when it is not 0.
  void SetFlip(int32_t flip) { m_flip = flip; }
  int32_t GetFlip() const { return m_flip; }
  void SetRotation(float radians) { m_rotation = radians; }
  float GetRotation() const { return m_rotation; }

  int32_t xMessage_Draw() override;
  bool UsesAsset(Asset* asset) override;

 private:
  KeptAsset<GraphicAsset> m_pGraphic;
  int32_t m_flip = 0;
  float m_rotation = 0.0f;
};
