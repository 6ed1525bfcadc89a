/*
 * Turns key, mouse and gamepad messages into edits of the window text, and draws the box, its text
 * and the caret. State 2 and the key focus go together: Activate and the pad button set both,
 * Finish clears both, and OnKeyMessage refuses keys unless this box holds the focus. A changed
 * text is stored before Report sends it, so the menu's handler sees the result. The text kept when
 * editing begins is what Escape puts back.
 */
#include "ui/Editor.h"

#include "foundation/Debug.h"
#include "foundation/TextLibrary.h"
#include "render2d/Asset.h"
#include "render2d/AssetFont.h"
#include "render2d/Font.h"
#include "ui/KeyTranslation.h"
#include "ui/OrinInterface.h"
#include "ui/WidgetSupport.h"
#include "ui/WindowEvent.h"

namespace {

constexpr uint16_t kKeypadEnter = 514;

}  // namespace

cEditor::cEditor() {
  SetId(0);
  Enable();
  SetActive(true);
}

cEditor::cEditor(int16_t x, int16_t y, int16_t width, int16_t height,
                 const std::shared_ptr<AssetFont>& font)
    : cEditor() {
  SetPosition(x, y);
  SetSize(width, height);
  m_pFont = font;
  m_leftMargin = static_cast<int16_t>(height / 4);
  const cFont* handle = xFontOf(font.get());
  m_textInset =
      handle
          ? static_cast<int16_t>((height - handle->GetLineHeight(cString(u"Ay"), 1.0f, 1.0f)) / 3)
          : int16_t(2);
  // Half the height, both margins and one more pixel come off the width: a box 200 wide and 40
  // high has a margin of 10 and allows 200 - 20 - 20 - 1 = 159 pixels of text. SetMargins does not
  // recompute it.
  m_maxTextWidth = static_cast<int16_t>(width - height / 2 - 2 * m_leftMargin - 1);
}

void cEditor::SetCaret(const std::shared_ptr<GraphicAsset>& graphic, int16_t width,
                       int16_t height) {
  m_pCaret = graphic;
  m_caretWidth = width;
  m_caretHeight = height;
}

void cEditor::SetMargins(int16_t leftMargin, int16_t textInset) {
  m_leftMargin = leftMargin;
  m_textInset = textInset;
}

void cEditor::SetGamepadGraphicPosition(int32_t x, int32_t y) {
  m_gamepadGraphicX = x;
  m_gamepadGraphicY = y;
}

void cEditor::Activate() {
  m_savedText = GetText();
  SetState(2);
  OrinInterface::SetKeyFocus(this);
}

void cEditor::Deactivate() {
  // Finish drops the key focus without asking who holds it, so without this test another widget
  // could lose it.
  if (IsEditing()) Finish();
}

void cEditor::Finish() {
  SetState(0);
  OrinInterface::ClearKeyFocus();
}

void cEditor::SetText(const cString& text) {
  if (text.GetLength() > m_maxCharacters) {
    xAssertFailed("p_text.GetLength() <= m_nMaxCharacters", "Text exceeds max characters");
  }
  cWindow::SetText(text);
}

int32_t cEditor::Report() {
  // A copy keeps the characters alive while the handler runs, whatever it sets.
  const cString text = GetText();
  cWindowEvent event;
  event.Init(WINDOW_EVENT_EDITOR, this, GetId(), 0, -1, -1, -1, -1, 0);
  event.SetText(text.GetString());
  SendEvent(event);
  return 1;
}

int32_t cEditor::OnKeyMessage(uint32_t key) {
  if (OrinInterface::GetKeyFocus() != this) return 0;
  const uint16_t number = xKeyNumber(key);
  m_lastKey = static_cast<int16_t>(number);
  const std::shared_ptr<AssetFont> fontAsset = m_pFont.Get();
  const cFont* font = xFontOf(fontAsset.get());
  // Only typed characters are text; a key code never is, whatever its number.
  if (xIsTypedCharacter(key) && font && font->IsLegalGlyph(number)) {
    // At the limit the key is taken, but no event is sent.
    if (GetText().GetLength() >= m_maxCharacters) return 1;
    cString text = GetText();
    text.AppendChar(number);
    // A character that would make the text too wide is dropped, yet the key is still reported,
    // with the unchanged text.
    if (font->GetStringWidth(text, 1.0f, 1.0f) <= m_maxTextWidth) cWindow::SetText(text);
    return Report();
  }
  switch (number) {
    case KEY_BACKSPACE: {
      const cString& text = GetText();
      if (text.IsEmpty()) return 1;
      cWindow::SetText(text.Left(text.GetLength() - 1));
      return Report();
    }
    case KEY_TAB:
      return Report();
    case KEY_ENTER:
      // Editing ends before the event goes out, so that a handler that activates a box or moves
      // the key focus is not undone by Finish afterwards.
      Finish();
      return Report();
    case KEY_ESCAPE:
      Finish();
      // Put back before Report, so that the event carries the old text and not the abandoned edit.
      SetText(m_savedText);
      return Report();
    default:
      break;
  }
  // Home and the keypad's Enter come only as key codes: a typed "Ĵ" (308) is not Home.
  if (xIsKeyCode(key, KEY_HOME)) {
    cWindow::SetText(cString());
    return Report();
  }
  if (xIsKeyCode(key, kKeypadEnter)) {
    Finish();
    return Report();
  }
  return 0;
}

int32_t cEditor::OnMouseLeftDownMessage(int16_t x, int16_t y) {
  // Only state 0 starts a click: a box being edited or grayed does not take the capture.
  if (!HitTest(x, y) || !IsVisible() || GetState() != 0) return 0;
  OrinInterface::SetMouseCapture(this);
  if (OrinInterface::IsGamepadActive()) OrinInterface::SetGamepadWidget(this);
  return 1;
}

int32_t cEditor::OnMouseLeftUpMessage(int16_t x, int16_t y) {
  if (OrinInterface::GetMouseCapture() != this) return 0;
  // The capture is given up wherever the release falls, but editing begins only if it is still
  // over the box, so dragging off cancels the click.
  OrinInterface::ReleaseMouseCapture();
  if (HitTest(x, y) && IsVisible() && GetState() == 0) Activate();
  return 1;
}

int32_t cEditor::OnGamepadButtonMessage(int32_t pad, int32_t input, int32_t pressed) {
  if (!IsVisible() || GetState() == 3 || !IsEnabled() || pressed == 0) return 0;
  if (!xIsWidgetPadInput(this, pad, input, false)) return 0;
  // Kept before the language test, so that GetSavedText also holds the earlier text when a script
  // does the entry and the state and key focus stay untouched.
  m_savedText = GetText();
  // Japanese, Korean and Taiwanese: the screen's script takes the text entry over.
  if (TextLibrary::GetInstance()->IsAsian()) {
    Report();
    return 1;
  }
  SetState(2);
  OrinInterface::SetKeyFocus(this);
  return 1;
}

int32_t cEditor::xMessage_Draw() {
  if (!IsVisible() || !m_pBackground.IsSet() || GetAlpha() < 0.001f) return 0;
  const int x = GetAbsoluteX();
  const int y = GetAbsoluteY();
  const int width = GetWidth();
  const int height = GetHeight();
  const float alpha = GetAbsoluteAlpha();
  xDrawWidgetGraphic(m_pBackground, x, y, width, height, GetColor(), alpha);
  const std::shared_ptr<AssetFont> fontAsset = m_pFont.Get();
  const cFont* font = xFontOf(fontAsset.get());
  const cString& text = GetText();
  if (font && !text.IsEmpty()) {
    bool cut = false;
    font->DrawWrappedText(x + m_leftMargin, y + m_textInset, width - 2 * m_leftMargin,
                          height - 2 * m_textInset + m_textOffsetY, text, m_textFlags,
                          xAlphaByte(alpha), nullptr, 0, 1.0f, 1.0f, 0, &cut);
    if (cut) xReportWidgetTextCut(*this);
  }
  if (IsEditing() && m_pCaret.IsSet()) {
    // Without a font the caret stands at the start of the text.
    const int textWidth = font ? font->GetStringWidth(text, 1.0f, 1.0f) : 0;
    // With the box at 100, text 30 wide and a margin of 10, the caret stands at 100 + 30 + 10 + 1
    // = 141.
    xDrawWidgetGraphic(m_pCaret, x + textWidth + m_leftMargin + 1,
                       y + height / 2 - m_caretHeight / 2, m_caretWidth, m_caretHeight, GetColor(),
                       alpha);
  }
  if (OrinInterface::IsGamepadActive() && GetGamepadButton() != 0) {
    xDrawWidgetGraphic(m_pGamepadGraphic, x + m_gamepadGraphicX, y + m_gamepadGraphicY,
                       m_gamepadGraphicWidth, m_gamepadGraphicHeight, 0xFFFFFFFFu, alpha);
  }
  return 0;
}

bool cEditor::UsesAsset(Asset* asset) {
  return m_pFont.Is(asset) || m_pBackground.Is(asset) || m_pCaret.Is(asset);
}
