/*
 * Adds a value to the text button and changes it just before the click event is sent, so that a
 * handler reads the new value. Mouse and gamepad both go through the virtual Choose, which is
 * where a check box and a radio button differ. Drawing uses the value to choose between two sets
 * of state graphics. A radio button keeps its group exclusive inside SetValue, so a value set by
 * code obeys the same rule as a click.
 */
#include "ui/CheckBox.h"

#include "render2d/AssetFont.h"
#include "render2d/Font.h"
#include "ui/OrinInterface.h"
#include "ui/WidgetSupport.h"
#include "ui/WindowEvent.h"

cCheckBox::cCheckBox() {
  SetTextFlags(0x811);
  SetValue(0);
}

void cCheckBox::SetCheckedGraphics(const std::shared_ptr<GraphicAsset>& active,
                                   const std::shared_ptr<GraphicAsset>& highlight,
                                   const std::shared_ptr<GraphicAsset>& pressed,
                                   const std::shared_ptr<GraphicAsset>& grayed) {
  m_pCheckedGraphics[0] = active;
  m_pCheckedGraphics[1] = highlight;
  m_pCheckedGraphics[2] = pressed;
  m_pCheckedGraphics[3] = grayed;
}

bool cCheckBox::IsSelectable() const { return IsVisible() && !IsGrayed() && IsEnabled(); }

bool cCheckBox::ClickChooses(int16_t x, int16_t y) {
  return HitTest(x, y) && OrinInterface::GetMouseCapture() == this && IsSelectable();
}

int32_t cCheckBox::OnMouseLeftUpMessage(int16_t x, int16_t y) {
  // Must run before the base handler, which releases the capture that ClickChooses tests and then
  // sends the click.
  if (ClickChooses(x, y)) Choose();
  return cButton::OnMouseLeftUpMessage(x, y);
}

int32_t cCheckBox::OnGamepadButtonMessage(int32_t pad, int32_t input, int32_t pressed) {
  if (!IsSelectable()) return 0;
  if (!xIsWidgetPadInput(this, pad, input, GetState() == BUTTON_HIGHLIGHTED)) return 0;
  if (pressed != 0) {
    Choose();
    xPlayWidgetSound(GetReleasedSound());
    xSendWidgetEvent(this, WINDOW_EVENT_BUTTON, 0);
  }
  return 1;
}

int32_t cCheckBox::xMessage_Draw() {
  if (!IsVisible()) return 0;
  const int16_t state = GetState();
  const std::shared_ptr<GraphicAsset> box =
      GetValue() != 0 ? (state >= 0 && state < 4 ? m_pCheckedGraphics[state].Get() : nullptr)
                      : GetGraphic(state);
  const float alpha = GetAbsoluteAlpha();
  xDrawWidgetGraphic(box, GetAbsoluteX(), GetAbsoluteY(), m_boxWidth, GetHeight(), GetColor(),
                     alpha);
  // Unlike the plain button, which fades its prompt, a grayed check box draws none.
  if (!IsGrayed()) DrawGamepadGraphic(alpha);
  const std::shared_ptr<AssetFont> fontAsset = GetFontAsset();
  const cFont* font = xFontOf(fontAsset.get());
  if (!font || GetText().IsEmpty()) return 0;
  // The text does not move while pressed.
  const TextLook look = LookFor(*font);
  bool cut = false;
  // With a width of 200 and a box of 20, the text starts 24 units in and has 176 left to wrap in.
  font->DrawWrappedText(GetAbsoluteX() + m_boxWidth + 4,
                        GetAbsoluteY() + GetTextOffsetY() - look.shift, GetWidth() - m_boxWidth - 4,
                        GetHeight(), GetText(), GetTextFlags(), look.alpha, nullptr, 0, look.scale,
                        look.scale, 0, &cut);
  if (cut) xReportWidgetTextCut(*this);
  return 0;
}

void cRadioButton::SetValue(int32_t value) {
  // Clearing passes 0, which skips this block in a sibling radio button, so the calls do not
  // recurse back. The test looks at the group alone: a sibling of another widget type with the
  // same number is cleared too.
  if (value != 0 && GetGroup() != 0) {
    for (cWindow* sibling = GetPrevSibling(); sibling; sibling = sibling->GetPrevSibling()) {
      if (sibling->GetGroup() == GetGroup()) sibling->SetValue(0);
    }
    for (cWindow* sibling = GetNextSibling(); sibling; sibling = sibling->GetNextSibling()) {
      if (sibling->GetGroup() == GetGroup()) sibling->SetValue(0);
    }
  }
  cWindow::SetValue(value);
}
