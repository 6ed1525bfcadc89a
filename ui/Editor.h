#pragma once
// cEditor: the one-line text entry of menu screens (player names, save names). It shows
// a background graphic and its text (the window text); a click, a script or its gamepad
// button starts editing, which takes the input service's key focus and shows a caret
// after the text. While editing, typed characters that the font can draw are appended
// within a number of characters and a pixel width, Backspace deletes the last character,
// Home clears, Enter ends editing and Escape ends it with the text it had when editing
// began. Every key it takes is reported to the menu as WINDOW_EVENT_EDITOR with the
// current text. The window state is 0 normal, 2 editing, 3 grayed. Created by the screen
// reader ("Editor").

#include <cstdint>
#include <memory>

#include "foundation/String.h"
#include "render2d/AssetFont.h"
#include "render2d/KeptAsset.h"
#include "ui/Window.h"

class cEditor : public cWindow {
 public:
  // Enabled and active, id 0, state 0, empty text.
  cEditor();
  // Placed and sized, with the margins, the text inset and the widest text derived from
  // the height and the font.
  cEditor(int16_t x, int16_t y, int16_t width, int16_t height,
          const std::shared_ptr<AssetFont>& font);

  void SetMaxCharacters(int16_t count) { m_maxCharacters = count; }
  int16_t GetMaxCharacters() const { return m_maxCharacters; }
  // Keeps the text to restore, takes the key focus and starts editing.
  void Activate();
  // Stops editing and gives the key focus up; nothing unless editing.
  void Deactivate();
  bool IsEditing() const { return GetState() == 2; }
  // The engine number of the last key received while holding the key focus.
  int16_t GetLastKey() const { return m_lastKey; }
  // The text as it was when editing last began.
  const cString& GetSavedText() const { return m_savedText; }

  void SetBackgroundGraphic(const std::shared_ptr<GraphicAsset>& graphic) {
    m_pBackground = graphic;
  }
  void SetCaret(const std::shared_ptr<GraphicAsset>& graphic, int16_t width, int16_t height);
  void SetFont(const std::shared_ptr<AssetFont>& font) { m_pFont = font; }
  std::shared_ptr<AssetFont> GetFontAsset() const { return m_pFont.Get(); }
  void SetMargins(int16_t leftMargin, int16_t textInset);
  void SetTextOffsetY(int16_t offset) { m_textOffsetY = offset; }
  void SetMaxTextWidth(int16_t width) { m_maxTextWidth = width; }
  int16_t GetMaxTextWidth() const { return m_maxTextWidth; }
  int16_t GetLeftMargin() const { return m_leftMargin; }
  int16_t GetTextInset() const { return m_textInset; }
  void SetTextFlags(int32_t flags) { m_textFlags = flags; }
  void SetGamepadGraphic(const std::shared_ptr<GraphicAsset>& graphic) {
    m_pGamepadGraphic = graphic;
  }
  void SetGamepadGraphicPosition(int32_t x, int32_t y);
  void SetGamepadGraphicWidth(int32_t width) { m_gamepadGraphicWidth = width; }
  void SetGamepadGraphicHeight(int32_t height) { m_gamepadGraphicHeight = height; }
  // Kept for the screen's scripts; the edit box itself never reads it.
  void SetDescriptionText(const cString& text) { m_descriptionText = text; }
  const cString& GetDescriptionText() const { return m_descriptionText; }

  // Gamepad navigation never stops on an edit box.
  bool IsGamepadSelectable() override { return false; }
  int32_t OnMouseLeftDownMessage(int16_t x, int16_t y) override;
  int32_t OnMouseLeftUpMessage(int16_t x, int16_t y) override;
  int32_t OnKeyMessage(uint32_t key) override;
  int32_t xMessage_Draw() override;
  int32_t OnGamepadButtonMessage(int32_t pad, int32_t input, int32_t pressed) override;
  bool UsesAsset(Asset* asset) override;
  // A text longer than the maximum is reported and kept.
  void SetText(const cString& text) override;

 private:
  // Sends WINDOW_EVENT_EDITOR with the current text; the key is taken whatever the
  // handler answers.
  int32_t Report();
  // Ends editing: state 0, the key focus given up.
  void Finish();

  // An edit box set without a background draws nothing; one whose background is gone
  // draws the rest.
  KeptAsset<GraphicAsset> m_pBackground;
  KeptAsset<GraphicAsset> m_pCaret;
  int16_t m_caretWidth = 0;
  int16_t m_caretHeight = 0;
  int16_t m_lastKey = 0;
  int16_t m_leftMargin = 0;
  int16_t m_textInset = 0;
  int16_t m_textOffsetY = 0;
  int16_t m_maxCharacters = 255;
  int16_t m_maxTextWidth = 0;
  KeptAsset<AssetFont> m_pFont;
  int32_t m_textFlags = 0x811;
  // The whole text, however long: SetText keeps texts beyond the maximum.
  cString m_savedText;
  int32_t m_gamepadGraphicX = 0;
  int32_t m_gamepadGraphicY = 0;
  int32_t m_gamepadGraphicWidth = 0;
  int32_t m_gamepadGraphicHeight = 0;
  KeptAsset<GraphicAsset> m_pGamepadGraphic;
  cString m_descriptionText;
};
