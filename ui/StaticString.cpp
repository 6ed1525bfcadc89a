/*
 * Splits a widget's text into lines ahead of time and paints them on each draw. The constructors
 * that take a text, SetFont and SetText all end in Layout, which fills the line list that drawing
 * reads.
 */
#include "ui/StaticString.h"

#include <algorithm>

#include "render2d/AssetFont.h"
#include "render2d/Font.h"
#include "ui/WidgetSupport.h"
#include "zorn/PlatformFacts.h"

cStaticString::cStaticString(int16_t x, int16_t y, int16_t width, int16_t height,
                             const std::shared_ptr<AssetFont>& font, const cString& text,
                             int32_t textFlags)
    : m_pFont(font), m_textFlags(textFlags) {
  SetPosition(x, y);
  SetSize(width, height);
  // The base setter is called by name because this class's own SetText would run Layout too,
  // wrapping the text twice. Position and size are set first, since Layout reads them.
  cWindow::SetText(text);
  Layout();
}

cStaticString::cStaticString(int16_t x, int16_t y, int16_t width, int16_t height,
                             const cString& fontName, const cString& text, int32_t textFlags)
    : cStaticString(x, y, width, height, xFindFontAsset(fontName), text, textFlags) {}

void cStaticString::SetFont(const std::shared_ptr<AssetFont>& font) {
  m_pFont = font;
  Layout();
}

void cStaticString::Layout() {
  const std::shared_ptr<AssetFont> fontAsset = m_pFont.Get();
  const cFont* font = xFontOf(fontAsset.get());
  if (!font) return;
  m_lines.clear();
  if (m_textFlags & TEXT_SINGLE_LINE) {
    m_lines.push_back(GetText());
    return;
  }
  // The line limit is a count of lines: as many as the height holds, at least one.
  int maxLines = 0;
  // A height of 50 with a spacing of 20 gives 2 lines; a height of 10 gives 0, raised to 1. The
  // inner max prevents a division by zero.
  if (GetHeight() > 0)
    maxLines = std::max(1, GetHeight() / std::max<int>(font->GetLineSpacing(), 1));
  font->WrapText(m_lines, GetText(), GetWidth(), maxLines, false, 1.0f, 1.0f);
}

void cStaticString::SetText(const cString& text) {
  cWindow::SetText(text);
  Layout();
}

int32_t cStaticString::xMessage_Draw() {
  const std::shared_ptr<AssetFont> fontAsset = m_pFont.Get();
  const cFont* font = xFontOf(fontAsset.get());
  if (!IsVisible() || !font) return 0;
  const int y = GetAbsoluteY();
  // Skips a rectangle wholly below the virtual screen or above its top; one that just touches an
  // edge is still drawn.
  if (y > xGetPlatformFacts()->GetVirtualHeight() || y + GetHeight() < 0) return 0;
  const float alpha = GetAbsoluteAlpha();
  if (alpha <= 0.001f) return 0;
  const uint8_t alphaByte = alpha >= 0.999f ? 255 : xAlphaByte(alpha);
  font->DrawLines(GetAbsoluteX(), y, GetWidth(), GetHeight(), m_lines, m_textFlags, alphaByte);
  return 0;
}
