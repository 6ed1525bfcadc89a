/*
 * Turns mouse, hot key and gamepad input into a window state, a sound and an event for the menu.
 * Mouse moves, drags and focus changes meet in OnGamepadFocus, which compares the wanted highlight
 * with m_lastHighlight to tell a change from a repeat. A mouse click takes two calls: the press
 * takes the mouse capture, and the release counts when this button still holds it. Drawing picks
 * its graphic by the current state, so the input handlers set the state and draw nothing
 * themselves.
 */
#include "ui/Button.h"

#include "render2d/Asset.h"
#include "ui/Desktop.h"
#include "ui/KeyTranslation.h"
#include "ui/OrinInterface.h"
#include "ui/WidgetSupport.h"
#include "ui/WindowEvent.h"

cButton::cButton() {
  SetId(0);
  Enable();
  SetActive(true);
}

cButton::cButton(int16_t id, int16_t x, int16_t y, int16_t width, int16_t height,
                 const std::shared_ptr<GraphicAsset>& active,
                 const std::shared_ptr<GraphicAsset>& highlight,
                 const std::shared_ptr<GraphicAsset>& pressed,
                 const std::shared_ptr<GraphicAsset>& grayed,
                 const std::shared_ptr<AudioAsset>& pressedSound,
                 const std::shared_ptr<AudioAsset>& releasedSound,
                 const std::shared_ptr<AudioAsset>& enterSound,
                 const std::shared_ptr<AudioAsset>& leaveSound)
    : cButton() {
  // The delegated default constructor has already enabled and activated the button with id 0; the
  // id given here replaces that one.
  SetId(id);
  SetPosition(x, y);
  SetSize(width, height);
  SetGraphics(active, highlight, pressed, grayed);
  SetSounds(pressedSound, releasedSound, enterSound, leaveSound);
}

cButton::cButton(int16_t id, int16_t x, int16_t y, int16_t width, int16_t height,
                 const cString& active, const cString& highlight, const cString& pressed,
                 const cString& grayed, const cString& pressedSound, const cString& releasedSound,
                 const cString& enterSound, const cString& leaveSound)
    : cButton(id, x, y, width, height, xFindGraphicAsset(active), xFindGraphicAsset(highlight),
              xFindGraphicAsset(pressed), xFindGraphicAsset(grayed), xFindAudioAsset(pressedSound),
              xFindAudioAsset(releasedSound), xFindAudioAsset(enterSound),
              xFindAudioAsset(leaveSound)) {}

void cButton::SetGraphics(const std::shared_ptr<GraphicAsset>& active,
                          const std::shared_ptr<GraphicAsset>& highlight,
                          const std::shared_ptr<GraphicAsset>& pressed,
                          const std::shared_ptr<GraphicAsset>& grayed) {
  m_pGraphics[0] = active;
  m_pGraphics[1] = highlight;
  m_pGraphics[2] = pressed;
  m_pGraphics[3] = grayed;
}

std::shared_ptr<GraphicAsset> cButton::GetGraphic(int16_t state) const {
  // The index comes from the window state, so it is checked against the four slots before the
  // array is read.
  return state >= 0 && state < 4 ? m_pGraphics[state].Get() : nullptr;
}

void cButton::SetSounds(const std::shared_ptr<AudioAsset>& pressed,
                        const std::shared_ptr<AudioAsset>& released,
                        const std::shared_ptr<AudioAsset>& mouseEnter,
                        const std::shared_ptr<AudioAsset>& mouseLeave) {
  m_pSounds[0] = pressed;
  m_pSounds[1] = released;
  m_pSounds[2] = mouseEnter;
  m_pSounds[3] = mouseLeave;
}

void cButton::SetGamepadGraphicPosition(int16_t x, int16_t y) {
  m_gamepadGraphicX = x;
  m_gamepadGraphicY = y;
}

bool cButton::IsGamepadSelectable() {
  return IsEnabled() && !IsGrayed() && IsVisible() && IsGamepadEnabled();
}

// The state is set before the test for a change, so a pressed button returns to highlighted even
// when the highlight was already on. Sound and event need a real change: focusing twice in a row
// plays and reports once. A grayed button keeps its state and stays silent, but the change is
// still recorded and sent.
int32_t cButton::OnGamepadFocus(bool focused) {
  if (!IsGrayed()) SetState(focused ? BUTTON_HIGHLIGHTED : BUTTON_NORMAL);
  const uint8_t highlight = focused ? 1 : 0;
  if (highlight == m_lastHighlight) return 0;
  m_lastHighlight = highlight;
  if (!IsGrayed()) xPlayWidgetSound(m_pSounds[focused ? 2 : 3]);
  // The shift halves the size and drops the remainder: at x 100 with width 51 the centre is 100 +
  // 25 = 125.
  const orin::math::vector2s centre(static_cast<int16_t>(GetAbsoluteX() + (GetWidth() >> 1)),
                                    static_cast<int16_t>(GetAbsoluteY() + (GetHeight() >> 1)));
  return xSendHighlightEvent(this, focused, xHighlightPosition(centre.x, centre.y));
}

int32_t cButton::OnMouseMoveMessage(int16_t x, int16_t y) {
  if (HitTest(x, y) && IsVisible()) {
    // Leaves a pressed or grayed button alone while the pointer moves over it. State normal passes
    // even when hovered, because a drag out of the button resets the state without clearing
    // m_hovered; the next move inside then highlights it again.
    if (m_hovered && GetState() != BUTTON_NORMAL) return 0;
    OnGamepadFocus(true);
    m_hovered = true;
    // The mouse and the pad agree on the focused widget.
    if (OrinInterface::IsGamepadActive()) OrinInterface::SetGamepadWidgetOncePerFrame(this);
  } else if (m_hovered) {
    OnGamepadFocus(false);
    m_hovered = false;
  }
  return 0;
}

int32_t cButton::OnMouseRightDownMessage(int16_t x, int16_t y) {
  if (!HitTest(x, y) || !IsVisible()) return cWindow::OnMouseRightDownMessage(x, y);
  return xSendWidgetEvent(this, WINDOW_EVENT_BUTTON_HELP, GetEventValue());
}

int32_t cButton::OnMouseLeftDownMessage(int16_t x, int16_t y) {
  if (!HitTest(x, y) || !IsVisible() || IsGrayed() || !IsEnabled()) return 0;
  // The drag and release handlers both test this capture, so without it the press could neither
  // follow the pointer nor end in a click.
  OrinInterface::SetMouseCapture(this);
  SetState(BUTTON_PRESSED);
  xPlayWidgetSound(m_pSounds[0]);
  return 1;
}

int32_t cButton::OnMouseLeftUpMessage(int16_t x, int16_t y) {
  // Read before the release below, which gives the capture up. The capture is dropped even when
  // the pointer is outside, and before Click, so the event handler runs with the mouse free.
  const bool held = OrinInterface::GetMouseCapture() == this;
  if (held) OrinInterface::ReleaseMouseCapture();
  // A press dragged out of the button and released outside clicks nothing.
  if (!held || !HitTest(x, y) || !IsVisible() || IsGrayed() || !IsEnabled()) return 0;
  // Takes the state from pressed to highlighted. After a drag out and back in, it also reports the
  // highlight that the drag had taken away, ahead of the click.
  OnGamepadFocus(true);
  return Click(GetEventValue());
}

int32_t cButton::OnMouseLeftDragMessage(int16_t x, int16_t y) {
  if (OrinInterface::GetMouseCapture() != this) return 0;
  if (HitTest(x, y)) {
    SetState(BUTTON_PRESSED);
  } else {
    // Dragging out sets state normal and reports the loss of the highlight once; dragging back in
    // restores the pressed state without a sound or an event.
    OnGamepadFocus(false);
  }
  return 0;
}

// The test for -1 comes first because a key number of 0xFFFF also becomes -1 in 16 bits and would
// otherwise match a button without a hot key.
int32_t cButton::OnKeyMessage(uint32_t key) {
  // Hot keys compare the engine number, whichever kind of key input carries it.
  if (m_key == -1 || static_cast<int16_t>(xKeyNumber(key)) != m_key) return 0;
  // Behind a modal menu the key is swallowed.
  if (!cDesktop::GetInstance()->IsWindowActive(this)) return 1;
  if (!IsVisible() || IsGrayed() || !IsEnabled()) return 0;
  return Click(GetEventValue());
}

// Press and release of a matching input both return 1, but the press alone acts. It sends its
// event directly with value 0 instead of passing GetEventValue() through Click.
int32_t cButton::OnGamepadButtonMessage(int32_t pad, int32_t input, int32_t pressed) {
  if (!IsVisible() || IsGrayed() || !IsEnabled()) return 0;
  if (!xIsWidgetPadInput(this, pad, input, GetState() == BUTTON_HIGHLIGHTED)) return 0;
  if (pressed != 0) {
    xPlayWidgetSound(m_pSounds[1]);
    // Focus moves before the event goes out, so a handler that asks for the focused widget finds
    // this button.
    if (!HasGamepadFocus()) OrinInterface::SetGamepadWidget(this);
    xSendWidgetEvent(this, WINDOW_EVENT_BUTTON, 0);
  }
  return 1;
}

int32_t cButton::MoveFocus(int32_t direction) {
  if (direction == GAMEPAD_DIRECTION_NONE) return 0;
  bool hasNeighbour = false;
  for (int32_t d = 0; d < 4; ++d) hasNeighbour = hasNeighbour || GetGamepadNeighbour(d);
  // Not found: -1 tells the menu that the button has neighbours, none of them selectable.
  return xMoveGamepadFocus(this, direction, hasNeighbour ? -1 : 0);
}

int32_t cButton::OnGamepadDPadMessage(int32_t, int32_t, int32_t x, int32_t y) {
  return MoveFocus(DPadToDirection(x, y));
}

int32_t cButton::OnGamepadJoystickMessage(int32_t, int32_t, int32_t x, int32_t y) {
  // The stick moves the focus in menu mode only; the directional pad has no such condition.
  if (!OrinInterface::IsMenuModeActive()) return 0;
  return MoveFocus(StickToDirection(x, y));
}

int32_t cButton::Click(int32_t value) {
  xPlayWidgetSound(m_pSounds[1]);
  return xSendWidgetEvent(this, WINDOW_EVENT_BUTTON, value);
}

void cButton::DrawGamepadGraphic(float alpha) {
  if (!OrinInterface::IsGamepadActive() || GetGamepadButton() == 0) return;
  xDrawWidgetGraphic(m_pGamepadGraphic, GetAbsoluteX() + m_gamepadGraphicX,
                     GetAbsoluteY() + m_gamepadGraphicY, m_gamepadGraphicWidth,
                     m_gamepadGraphicHeight, 0xFFFFFFFFu, alpha);
}

int32_t cButton::xMessage_Draw() {
  if (!IsVisible()) return 0;
  const float alpha = GetAbsoluteAlpha();
  xDrawWidgetGraphic(GetGraphic(GetState()), GetAbsoluteX(), GetAbsoluteY(), GetWidth(),
                     GetHeight(), GetColor(), alpha);
  // A grayed button fades its prompt to half: a window alpha of 0.8 draws it at 0.4.
  DrawGamepadGraphic(IsGrayed() ? alpha * 0.5f : alpha);
  return 0;
}

bool cButton::UsesAsset(Asset* asset) {
  // Null is answered before the slots are compared, so a slot without an asset cannot count as a
  // match.
  if (!asset) return false;
  for (const KeptAsset<GraphicAsset>& graphic : m_pGraphics) {
    if (graphic.Is(asset)) return true;
  }
  for (const KeptAsset<AudioAsset>& sound : m_pSounds) {
    if (sound.Is(asset)) return true;
  }
  return m_pGamepadGraphic.Is(asset);
}
