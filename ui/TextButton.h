#pragma once
// cTextButton: a button with a text in one font drawn over its graphic; the text grows
// about its middle while highlighted, drops by one unit while pressed, fades while grayed,
// and wraps into several centred lines when it is too wide for one. cDoubleTextButton
// draws two texts, each in its own font at its own offset. Both behave as buttons
// otherwise. Created by the screen reader ("TextButton", "DoubleTextButton").

#include <cstdint>

#include "foundation/String.h"
#include "render2d/AssetFont.h"
#include "ui/Button.h"

class cFont;

class cTextButton : public cButton {
 public:
  // Text flags 0x814: one line, centred both ways.
  cTextButton() = default;
  cTextButton(int16_t id, int16_t x, int16_t y, int16_t width, int16_t height, const cString& text,
              const std::shared_ptr<AssetFont>& font, const std::shared_ptr<GraphicAsset>& active,
              const std::shared_ptr<GraphicAsset>& highlight,
              const std::shared_ptr<GraphicAsset>& pressed,
              const std::shared_ptr<GraphicAsset>& grayed,
              const std::shared_ptr<AudioAsset>& pressedSound,
              const std::shared_ptr<AudioAsset>& releasedSound,
              const std::shared_ptr<AudioAsset>& enterSound,
              const std::shared_ptr<AudioAsset>& leaveSound);
  // The font, graphics and sounds looked up by asset name.
  cTextButton(int16_t id, int16_t x, int16_t y, int16_t width, int16_t height, const cString& text,
              const cString& font, const cString& active, const cString& highlight,
              const cString& pressed, const cString& grayed, const cString& pressedSound,
              const cString& releasedSound, const cString& enterSound, const cString& leaveSound);

  void SetFont(const std::shared_ptr<AssetFont>& font) { m_pFont = font; }
  // Null without a font or while it is gone.
  std::shared_ptr<AssetFont> GetFontAsset() const { return m_pFont.Get(); }
  const cString& GetFontName() const { return m_pFont.GetName(); }
  void SetTextFlags(int32_t flags) { m_textFlags = flags; }
  int32_t GetTextFlags() const { return m_textFlags; }
  void SetTextOffsetY(int16_t offset) { m_textOffsetY = offset; }
  int16_t GetTextOffsetY() const { return m_textOffsetY; }
  // The factor of the text's alpha while grayed and the text's scale while highlighted.
  // The scale is held inside [-kTextScaleLimit, kTextScaleLimit] (1 when not finite), so
  // that a grown text's shift stays a screen coordinate.
  void SetTextEffects(float inactiveTextFactor, float highlightTextScale);
  static constexpr double kTextScaleLimit = 64.0;

  int32_t xMessage_Draw() override;

 protected:
  // The text's scale (the highlight scale while highlighted, else 1), its alpha byte (the
  // inactive factor applied while grayed) and the upward shift that keeps a grown text
  // about its middle, for a font.
  struct TextLook {
    float scale;
    uint8_t alpha;
    int shift;
  };
  TextLook LookFor(const cFont& font) const;
  // The vertical drop of a pressed text.
  int16_t PressDrop() const { return GetState() == BUTTON_PRESSED ? 2 : 1; }

 private:
  KeptAsset<AssetFont> m_pFont;
  int32_t m_textFlags = 0x814;
  int16_t m_textOffsetY = 0;
  float m_inactiveTextFactor = 1.0f;
  float m_highlightTextScale = 1.0f;
};

class cDoubleTextButton : public cTextButton {
 public:
  cDoubleTextButton() = default;

  void SetSecondFont(const std::shared_ptr<AssetFont>& font) { m_pSecondFont = font; }
  std::shared_ptr<AssetFont> GetSecondFont() const { return m_pSecondFont.Get(); }
  void SetSecondText(const cString& text) { m_secondText = text; }
  const cString& GetSecondText() const { return m_secondText; }
  // Index 0 places the first text (the window text, in the first font), 1 the second.
  void SetTextOffset(int index, int16_t x, int16_t y);

  int32_t xMessage_Draw() override;
  bool UsesAsset(Asset* asset) override;

 private:
  void DrawText(const AssetFont* font, const cString& text, int index);

  KeptAsset<AssetFont> m_pSecondFont;
  cString m_secondText;
  int16_t m_textOffsets[2][2] = {{0, 0}, {0, 0}};
};
