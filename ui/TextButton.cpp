/*
 * Paints a button through cButton and then lays one or two texts over it. Both drawing paths take
 * scale, alpha and upward shift from LookFor and the press offset from PressDrop, so a change of
 * button state alters the text alike in each. Fonts are fetched from their kept references on
 * every draw; a missing font or an empty text leaves out just that text. A text that had to be cut
 * is reported through the shared widget helper.
 */
#include "ui/TextButton.h"

#include <cmath>

#include "foundation/CheckedMath.h"
#include "render2d/AssetFont.h"
#include "render2d/Font.h"
#include "ui/WidgetSupport.h"

cTextButton::cTextButton(
    int16_t id, int16_t x, int16_t y, int16_t width, int16_t height, const cString& text,
    const std::shared_ptr<AssetFont>& font, const std::shared_ptr<GraphicAsset>& active,
    const std::shared_ptr<GraphicAsset>& highlight, const std::shared_ptr<GraphicAsset>& pressed,
    const std::shared_ptr<GraphicAsset>& grayed, const std::shared_ptr<AudioAsset>& pressedSound,
    const std::shared_ptr<AudioAsset>& releasedSound, const std::shared_ptr<AudioAsset>& enterSound,
    const std::shared_ptr<AudioAsset>& leaveSound)
    : cButton(id, x, y, width, height, active, highlight, pressed, grayed, pressedSound,
              releasedSound, enterSound, leaveSound),
      m_pFont(font) {
  SetText(text);
}

cTextButton::cTextButton(int16_t id, int16_t x, int16_t y, int16_t width, int16_t height,
                         const cString& text, const cString& font, const cString& active,
                         const cString& highlight, const cString& pressed, const cString& grayed,
                         const cString& pressedSound, const cString& releasedSound,
                         const cString& enterSound, const cString& leaveSound)
    : cButton(id, x, y, width, height, active, highlight, pressed, grayed, pressedSound,
              releasedSound, enterSound, leaveSound),
      m_pFont(xFindFontAsset(font)) {
  SetText(text);
}

void cTextButton::SetTextEffects(float inactiveTextFactor, float highlightTextScale) {
  m_inactiveTextFactor = inactiveTextFactor;
  // Held for every caller (the screen reader has reported what it held): the shift of a
  // grown text is added to screen coordinates.
  checked::HoldFloat(highlightTextScale, -kTextScaleLimit, kTextScaleLimit, 1.0f,
                     m_highlightTextScale);
}

cTextButton::TextLook cTextButton::LookFor(const cFont& font) const {
  const bool highlighted = GetState() == BUTTON_HIGHLIGHTED;
  const float factor = GetState() == BUTTON_GRAYED ? m_inactiveTextFactor : 1.0f;
  TextLook look;
  look.scale = highlighted ? m_highlightTextScale : 1.0f;
  // The grayed factor multiplies the widget's absolute alpha, so 0.5 on a widget at 0.8 gives 0.4;
  // xAlphaByte limits a product outside 0 to 1.
  look.alpha = xAlphaByte(factor * GetAbsoluteAlpha());
  const int lineHeight = font.GetLineHeight(GetText(), 1.0f, 1.0f);
  look.shift =
      highlighted ? checked::FloatToInt32(lineHeight * (m_highlightTextScale - 1.0f) * 0.5f) : 0;
  return look;
}

int32_t cTextButton::xMessage_Draw() {
  if (!IsVisible()) return 0;
  // Comes before the font check so that a button without a usable font still shows its graphic,
  // and before the text so that the text lies on top.
  cButton::xMessage_Draw();
  const std::shared_ptr<AssetFont> fontAsset = m_pFont.Get();
  const cFont* font = xFontOf(fontAsset.get());
  const cString& text = GetText();
  if (!font || text.IsEmpty()) return 0;
  const TextLook look = LookFor(*font);
  const int width = GetWidth();
  const int height = GetHeight();
  // Width and line height are taken at the drawn scale, so a text may wrap while highlighted and
  // fit on one line otherwise.
  const int textWidth = font->GetStringWidth(text, look.scale, look.scale);
  const int lineHeight = font->GetLineHeight(text, look.scale, look.scale);
  const int y = GetAbsoluteY() + PressDrop() + m_textOffsetY - look.shift;
  // Too wide for one line but low enough for two: wrapped, centred, cut with an ellipsis.
  int32_t flags = m_textFlags;
  // For a button 200 by 60, a text wider than 180 wraps if its line height is at most 54 / 2 = 27.
  // The replaced flags hold for this draw only; m_textFlags keeps its value.
  if (textWidth > 9 * width / 10 && lineHeight <= (9 * height / 10) / 2) {
    flags = TEXT_ELLIPSIS | TEXT_VERTICAL_CENTRED | TEXT_CENTRED;
  }
  bool cut = false;
  font->DrawWrappedText(GetAbsoluteX(), y, width, height, text, flags, look.alpha, nullptr, 0,
                        look.scale, look.scale, 0, &cut);
  if (cut) xReportWidgetTextCut(*this);
  return 0;
}

void cDoubleTextButton::SetTextOffset(int index, int16_t x, int16_t y) {
  // Any other index is ignored, as it would write outside the two offset rows.
  if (index < 0 || index > 1) return;
  m_textOffsets[index][0] = x;
  m_textOffsets[index][1] = y;
}

// The index picks the offset row and is not checked here; the draw passes 0 and 1. The flags are
// fixed, so those set with SetTextFlags affect neither text.
void cDoubleTextButton::DrawText(const AssetFont* fontAsset, const cString& text, int index) {
  const cFont* font = xFontOf(fontAsset);
  if (!font || text.IsEmpty()) return;
  const TextLook look = LookFor(*font);
  bool cut = false;
  font->DrawWrappedText(GetAbsoluteX() + m_textOffsets[index][0],
                        GetAbsoluteY() + m_textOffsets[index][1] + PressDrop() - look.shift,
                        GetWidth(), GetHeight(), text, 0x9, look.alpha, nullptr, 0, look.scale,
                        look.scale, 0, &cut);
  if (cut) xReportWidgetTextCut(*this);
}

int32_t cDoubleTextButton::xMessage_Draw() {
  if (!IsVisible()) return 0;
  // Goes straight to cButton, since cTextButton's draw would also paint the first text, without
  // its offset from m_textOffsets.
  cButton::xMessage_Draw();
  // The fonts are held for the length of the drawing.
  const std::shared_ptr<AssetFont> first = GetFontAsset();
  const std::shared_ptr<AssetFont> second = m_pSecondFont.Get();
  DrawText(first.get(), GetText(), 0);
  DrawText(second.get(), m_secondText, 1);
  return 0;
}

bool cDoubleTextButton::UsesAsset(Asset* asset) {
  return cButton::UsesAsset(asset) || m_pSecondFont.Is(asset);
}
