#pragma once
// cButton: the clickable widget of menu screens and the base of the text buttons, check
// boxes and radio buttons. It shows one of four state graphics (normal, highlighted,
// pressed, grayed; the window state 0 to 3), plays up to four sounds, and reacts to the
// mouse, to a hot key and to the gamepad. A click reaches the menu as WINDOW_EVENT_BUTTON,
// a right click as WINDOW_EVENT_BUTTON_HELP and every gain or loss of the highlight as
// WINDOW_EVENT_BUTTON_AVAILABLE. Created by the screen reader ("Button" and the text
// buttons' elements); the graphics and sounds come from the menu skins. Only a script
// takes a grayed button out of state 3.

#include <cstdint>
#include <memory>

#include "foundation/String.h"
#include "render2d/KeptAsset.h"
#include "ui/Window.h"

class cButton : public cWindow {
 public:
  enum eButtonState : int16_t {
    BUTTON_NORMAL = 0,
    BUTTON_HIGHLIGHTED = 1,
    BUTTON_PRESSED = 2,
    BUTTON_GRAYED = 3,
  };

  // Enabled and active, id 0, state 0, no hot key.
  cButton();
  cButton(int16_t id, int16_t x, int16_t y, int16_t width, int16_t height,
          const std::shared_ptr<GraphicAsset>& active,
          const std::shared_ptr<GraphicAsset>& highlight,
          const std::shared_ptr<GraphicAsset>& pressed, const std::shared_ptr<GraphicAsset>& grayed,
          const std::shared_ptr<AudioAsset>& pressedSound,
          const std::shared_ptr<AudioAsset>& releasedSound,
          const std::shared_ptr<AudioAsset>& enterSound,
          const std::shared_ptr<AudioAsset>& leaveSound);
  // The graphics and sounds looked up by asset name (none for an unknown name).
  cButton(int16_t id, int16_t x, int16_t y, int16_t width, int16_t height, const cString& active,
          const cString& highlight, const cString& pressed, const cString& grayed,
          const cString& pressedSound, const cString& releasedSound, const cString& enterSound,
          const cString& leaveSound);

  void SetGraphics(const std::shared_ptr<GraphicAsset>& active,
                   const std::shared_ptr<GraphicAsset>& highlight,
                   const std::shared_ptr<GraphicAsset>& pressed,
                   const std::shared_ptr<GraphicAsset>& grayed);
  // The graphic of a state now: null for a state outside 0-3, none set, or one gone.
  std::shared_ptr<GraphicAsset> GetGraphic(int16_t state) const;
  // Pressed plays when the mouse button goes down on the button, released when it
  // clicks, mouseenter and mouseleave when the highlight comes and goes.
  void SetSounds(const std::shared_ptr<AudioAsset>& pressed,
                 const std::shared_ptr<AudioAsset>& released,
                 const std::shared_ptr<AudioAsset>& mouseEnter,
                 const std::shared_ptr<AudioAsset>& mouseLeave);
  // The key (16-bit engine number) that clicks the button; -1 for none.
  void SetKey(int16_t key) { m_key = key; }
  int16_t GetKey() const { return m_key; }
  // The prompt drawn while gamepad input is active on a button that has a gamepad button.
  void SetGamepadGraphic(const std::shared_ptr<GraphicAsset>& graphic) {
    m_pGamepadGraphic = graphic;
  }
  std::shared_ptr<GraphicAsset> GetGamepadGraphic() const { return m_pGamepadGraphic.Get(); }
  void SetGamepadGraphicPosition(int16_t x, int16_t y);
  void SetGamepadGraphicWidth(int16_t width) { m_gamepadGraphicWidth = width; }
  void SetGamepadGraphicHeight(int16_t height) { m_gamepadGraphicHeight = height; }

  bool IsGamepadSelectable() override;
  int32_t OnMouseMoveMessage(int16_t x, int16_t y) override;
  int32_t OnMouseRightDownMessage(int16_t x, int16_t y) override;
  int32_t OnMouseLeftDownMessage(int16_t x, int16_t y) override;
  int32_t OnMouseLeftUpMessage(int16_t x, int16_t y) override;
  int32_t OnMouseLeftDragMessage(int16_t x, int16_t y) override;
  int32_t OnKeyMessage(uint32_t key) override;
  int32_t xMessage_Draw() override;
  // Highlight on or off: the state follows (unless grayed), and a change is reported.
  int32_t OnGamepadFocus(bool focused) override;
  int32_t OnGamepadButtonMessage(int32_t pad, int32_t input, int32_t pressed) override;
  int32_t OnGamepadDPadMessage(int32_t pad, int32_t input, int32_t x, int32_t y) override;
  int32_t OnGamepadJoystickMessage(int32_t pad, int32_t input, int32_t x, int32_t y) override;
  bool UsesAsset(Asset* asset) override;
  // The value carried by the button's click and help events.
  virtual int32_t GetEventValue() { return 0; }

 protected:
  bool IsGrayed() const { return GetState() == BUTTON_GRAYED; }
  // Plays the released sound and sends WINDOW_EVENT_BUTTON; the handler's result.
  int32_t Click(int32_t value);
  // The prompt, when gamepad input is active and the button has a gamepad button.
  void DrawGamepadGraphic(float alpha);
  const KeptAsset<AudioAsset>& GetReleasedSound() const { return m_pSounds[1]; }

 private:
  int32_t MoveFocus(int32_t direction);

  int16_t m_key = -1;
  int16_t m_gamepadGraphicX = 0;
  int16_t m_gamepadGraphicY = 0;
  int16_t m_gamepadGraphicWidth = 0;
  int16_t m_gamepadGraphicHeight = 0;
  KeptAsset<GraphicAsset> m_pGraphics[4];
  KeptAsset<GraphicAsset> m_pGamepadGraphic;
  KeptAsset<AudioAsset> m_pSounds[4];
  bool m_hovered = false;
  uint8_t m_lastHighlight = 0;
};
