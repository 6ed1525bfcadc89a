#pragma once
// cStaticString: a text in one font inside the widget's rectangle, as one line or as a
// block wrapped to the widget's width, aligned by text flags. The text is laid out into
// lines when the text, the font or the flags are set, and drawn from those lines, so
// drawing costs no wrapping; moving or resizing the widget keeps the lines until the
// next layout. It takes no input (left disabled and inactive). Created by the screen
// reader ("String"), changed by scripts and laid out in code by the stock menus.

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/String.h"
#include "render2d/AssetFont.h"
#include "render2d/KeptAsset.h"
#include "ui/Window.h"

class cStaticString : public cWindow {
 public:
  cStaticString() = default;
  // Lays the text out at once.
  cStaticString(int16_t x, int16_t y, int16_t width, int16_t height,
                const std::shared_ptr<AssetFont>& font, const cString& text, int32_t textFlags);
  // The font looked up by asset name (none for an unknown name).
  cStaticString(int16_t x, int16_t y, int16_t width, int16_t height, const cString& fontName,
                const cString& text, int32_t textFlags);

  // Stores the font, then lays the text out.
  void SetFont(const std::shared_ptr<AssetFont>& font);
  // The font now; null without a font or while it is gone. Its handle (xFontOf) lives
  // while the caller holds it.
  std::shared_ptr<AssetFont> GetFontAsset() const { return m_pFont.Get(); }
  // The name of the font set, gone or not; empty without a font.
  const cString& GetFontName() const { return m_pFont.GetName(); }
  // The alignment bits of the layout (0x800 one line); callers lay out afterwards.
  void SetTextFlags(int32_t flags) { m_textFlags = flags; }
  int32_t GetTextFlags() const { return m_textFlags; }
  // Rebuilds the lines; nothing (the old lines stay) without a font handle, or while the
  // font is gone. A wrapped
  // text holds as many lines as the height has room for (no limit for a height of 0).
  void Layout();
  const std::vector<cString>& GetLines() const { return m_lines; }

  // Stores the text, then lays it out.
  void SetText(const cString& text) override;
  int32_t xMessage_Draw() override;

 private:
  KeptAsset<AssetFont> m_pFont;
  std::vector<cString> m_lines;
  int32_t m_textFlags = 0;
};
