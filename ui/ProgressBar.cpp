/*
 * Draws a bar graphic and, over it, a fill graphic cropped to the share of the maximum that has
 * been reached. The setters only store their value and raise m_dirty, so several changes between
 * two frames cost one layout. xMessage_Draw decides whether the kept rectangles still hold, has
 * updateProgressDrawing rebuild them if not, and then draws both graphics from one SpriteDrawInfo.
 */
#include "ui/ProgressBar.h"

#include <algorithm>

#include "foundation/Debug.h"
#include "render2d/Asset.h"
#include "render2d/SpriteDrawInfo.h"
#include "ui/WidgetSupport.h"

ProgressBar::ProgressBar() { SetActive(true); }

ProgressBar::ProgressBar(int16_t id, int16_t x, int16_t y, int16_t width, int16_t height,
                         int16_t maximum, int16_t progress, float orientation,
                         const std::shared_ptr<GraphicAsset>& bar,
                         const std::shared_ptr<GraphicAsset>& fill)
    : ProgressBar() {
  SetId(id);
  SetPosition(x, y);
  SetSize(width, height);
  m_maximum = maximum;
  m_progress = std::min(progress, maximum);
  m_orientation = orientation;
  graphic_bar_ = bar;
  graphic_fill_ = fill;
}

ProgressBar::ProgressBar(int16_t id, int16_t x, int16_t y, int16_t width, int16_t height,
                         int16_t maximum, int16_t progress, float orientation, const cString& bar,
                         const cString& fill)
    : ProgressBar(id, x, y, width, height, maximum, progress, orientation, xFindGraphicAsset(bar),
                  xFindGraphicAsset(fill)) {}

void ProgressBar::SetSize(int16_t width, int16_t height) {
  cWindow::SetSize(width, height);
  // The fill size given here is provisional, since the next draw replaces it with the fraction of
  // the bar. The bar's width and height are what last, and the layout is computed from them.
  m_barRect.width = m_fillRect.width = width;
  m_barRect.height = m_fillRect.height = height;
  m_dirty = true;
}

void ProgressBar::SetWidth(int16_t width) {
  cWindow::SetWidth(width);
  m_barRect.width = m_fillRect.width = width;
  m_dirty = true;
}

void ProgressBar::SetHeight(int16_t height) {
  cWindow::SetHeight(height);
  m_barRect.height = m_fillRect.height = height;
  m_dirty = true;
}

void ProgressBar::SetGraphics(const std::shared_ptr<GraphicAsset>& bar,
                              const std::shared_ptr<GraphicAsset>& fill) {
  graphic_bar_ = bar;
  graphic_fill_ = fill;
  m_toldNoBar = m_toldNoFill = false;
  m_dirty = true;
}

void ProgressBar::SetBarGraphic(const std::shared_ptr<GraphicAsset>& graphic) {
  graphic_bar_ = graphic;
  m_toldNoBar = false;
  m_dirty = true;
}

void ProgressBar::SetFillGraphic(const std::shared_ptr<GraphicAsset>& graphic) {
  graphic_fill_ = graphic;
  m_toldNoFill = false;
  m_dirty = true;
}

void ProgressBar::SetMaximum(int16_t maximum) {
  m_maximum = maximum;
  m_dirty = true;
}

void ProgressBar::SetProgress(int16_t progress) {
  // The limit is the maximum at the time of the call, so the maximum has to be set first: while it
  // is still the initial 0, a progress of 40 is stored as 0.
  m_progress = std::min(progress, m_maximum);
  m_dirty = true;
}

void ProgressBar::SetOrientation(float radians) {
  m_orientation = radians;
  m_dirty = true;
}

void ProgressBar::SetFlipped(bool flipped) {
  m_flipped = flipped;
  m_dirty = true;
}

void ProgressBar::updateProgressDrawing(float x, float y) {
  const std::shared_ptr<GraphicAsset> fill = graphic_fill_.Get();
  if (!graphic_fill_.IsSet()) {
    // xMessage_Draw goes through the same flag before it calls here, so one missing fill is not
    // reported twice.
    if (xFirstTelling(m_toldNoFill))
      xAssertFailed("graphic_fill_",
                    "ProgressBar::updateProgressDrawing - Invalid progress fill graphic");
  }
  // Without a maximum there is nothing to fill; the fraction stays within the bar.
  float fraction = 0.0f;
  if (m_maximum > 0) {
    // The clamp is needed because a negative progress is stored as it is, and lowering the maximum
    // leaves the stored progress above it. 30 of 120 gives 0.25; 80 of a maximum lowered to 50
    // gives 1.
    fraction = static_cast<float>(std::clamp(double(m_progress) / double(m_maximum), 0.0, 1.0));
  }
  m_barRect.x = x;
  m_barRect.y = y;
  m_fillSourceRect = FloatRect();
  m_fillMeasured = fill != nullptr;
  if (fill) {
    const _xRECT source = fill->GetRect();
    // Source and destination shrink by the same fraction, so the fill is cropped and not squeezed:
    // at 0.25 a graphic 64 wide gives its first 16 columns to a bar 200 wide, over 50 units.
    m_fillSourceRect = FloatRect(source.x, source.y, source.w * fraction, source.h);
  }
  m_fillRect = FloatRect(x, y, m_barRect.width * fraction, m_barRect.height);
  // Flipped, the fill keeps its right edge on the bar's: at 0.25 of a width of 200 it starts at x
  // + 150.
  if (m_flipped) m_fillRect.x = (1.0f - fraction) * m_barRect.width + x;
  m_dirty = false;
}

int32_t ProgressBar::xMessage_Draw() {
  if (!IsVisible()) return 0;
  if (!graphic_bar_.IsSet()) {
    if (xFirstTelling(m_toldNoBar))
      xAssertFailed("graphic_bar_", "ProgressBar::xMessage_Draw - Invalid progress bar graphic");
  }
  if (!graphic_fill_.IsSet()) {
    if (xFirstTelling(m_toldNoFill))
      xAssertFailed("graphic_fill_", "ProgressBar::xMessage_Draw - Invalid progress fill graphic");
  }
  // Held for the length of the drawing.
  const std::shared_ptr<GraphicAsset> bar = graphic_bar_.Get();
  const std::shared_ptr<GraphicAsset> fill = graphic_fill_.Get();
  const float x = GetAbsoluteX();
  const float y = GetAbsoluteY();
  // Moving a parent window changes the absolute position without passing through a setter here, so
  // the position is compared on each draw.
  if (m_dirty || x != m_barRect.x || y != m_barRect.y || (fill && !m_fillMeasured))
    updateProgressDrawing(x, y);
  SpriteDrawInfo info;
  info.SetColor(GetColor());
  info.SetAlpha(GetAbsoluteAlpha());
  info.SetRotation(m_orientation);
  info.SetFlags(m_flipped);
  if (bar) {
    info.SetDestRectF(m_barRect.x, m_barRect.y, m_barRect.width, m_barRect.height);
    bar->Draw(info);
  }
  // The source rectangle is set only now, after the bar was drawn, so that the crop applies to the
  // fill alone.
  if (fill && m_maximum > 0) {
    info.SetSourceRectF(m_fillSourceRect.x, m_fillSourceRect.y, m_fillSourceRect.width,
                        m_fillSourceRect.height);
    info.SetDestRectF(m_fillRect.x, m_fillRect.y, m_fillRect.width, m_fillRect.height);
    fill->Draw(info);
  }
  return 0;
}

bool ProgressBar::UsesAsset(Asset* asset) {
  return graphic_bar_.Is(asset) || graphic_fill_.Is(asset);
}
