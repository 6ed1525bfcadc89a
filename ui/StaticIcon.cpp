/*
 * Draws the kept graphic through the shared widget helper, tinted and faded by the widget's colour
 * and absolute alpha; without a graphic nothing is drawn.
 */
#include "ui/StaticIcon.h"

#include "render2d/Asset.h"
#include "ui/WidgetSupport.h"

cStaticIcon::cStaticIcon(int16_t x, int16_t y, int16_t width, int16_t height,
                         const std::shared_ptr<GraphicAsset>& graphic)
    : m_pGraphic(graphic) {
  SetPosition(x, y);
  SetSize(width, height);
}

cStaticIcon::cStaticIcon(int16_t x, int16_t y, int16_t width, int16_t height,
                         const cString& graphicName)
    : cStaticIcon(x, y, width, height, xFindGraphicAsset(graphicName)) {}

int32_t cStaticIcon::xMessage_Draw() {
  if (!IsVisible()) return 0;
  // Only the flip value's low byte counts: 0x100 leaves the drawing unmirrored, 0x101 mirrors it.
  xDrawWidgetGraphic(m_pGraphic, GetAbsoluteX(), GetAbsoluteY(), GetWidth(), GetHeight(),
                     GetColor(), GetAbsoluteAlpha(), m_rotation, (m_flip & 0xFF) != 0);
  return 0;
}

bool cStaticIcon::UsesAsset(Asset* asset) { return m_pGraphic.Is(asset); }
