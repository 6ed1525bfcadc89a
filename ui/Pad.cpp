/*
 * Turns the mouse messages routed to a pad into events for its owner. Handlers that have something
 * to tell end in Report, whose SendEvent result goes back to the mouse route, where nonzero means
 * handled. A press takes the mouse capture, and releases and drags count only while the pad holds
 * it.
 */
#include "ui/Pad.h"

#include "ui/OrinInterface.h"
#include "ui/WindowEvent.h"

cPad::cPad() {
  SetId(0);
  Enable();
  SetActive(true);
}

cPad::cPad(int16_t id, int16_t x, int16_t y, int16_t width, int16_t height) : cPad() {
  SetId(id);
  SetPosition(x, y);
  SetSize(width, height);
}

int32_t cPad::Report(int32_t code, int16_t x, int16_t y) {
  cWindowEvent event;
  event.Init(WINDOW_EVENT_MOUSE, this, GetId(), code, x, y, -1, -1, 0);
  return SendEvent(event);
}

int32_t cPad::OnMouseMoveMessage(int16_t x, int16_t y) {
  // A grayed pad reports no move, entry or exit; it notes them once it is usable again.
  if (IsGrayed()) return 0;
  const bool inside = IsInside(x, y);
  // Crossing the edge uses up the move: entering sends MOUSE_ENTER alone, and MOUSE_MOVE starts
  // with the next move inside.
  if (inside && !m_hovered) {
    m_hovered = true;
    return Report(MOUSE_ENTER, x, y);
  }
  if (!inside && m_hovered) {
    m_hovered = false;
    return Report(MOUSE_LEAVE, x, y);
  }
  if (!inside) return 0;
  // While a button is held the moves arrive as drags.
  if (GetState() == 2) return 1;
  return Report(MOUSE_MOVE, x, y);
}

int32_t cPad::ButtonDown(int32_t code, int16_t x, int16_t y) {
  if (!IsInside(x, y) || IsGrayed()) return 0;
  OrinInterface::SetGamepadWidgetOncePerFrame(this);
  // With the capture, the release is offered to this pad first, even when the pointer has left it.
  OrinInterface::SetMouseCapture(this);
  SetState(2);
  return Report(code, x, y);
}

int32_t cPad::ButtonUp(int32_t code, bool otherHeld, int16_t x, int16_t y) {
  if (OrinInterface::GetMouseCapture() != this) return 0;
  // A capture taken by one button lasts until the last of them goes up.
  if (!otherHeld) OrinInterface::ReleaseMouseCapture();
  if (!IsUsable()) return 0;
  SetState(0);
  return Report(code, x, y);
}

// No bounds check, so a drag may report points outside the pad, negative ones included.
int32_t cPad::Drag(int16_t x, int16_t y) {
  if (OrinInterface::GetMouseCapture() != this || !IsUsable()) return 0;
  return Report(MOUSE_DRAG, x, y);
}

int32_t cPad::OnMouseLeftDownMessage(int16_t x, int16_t y) {
  return ButtonDown(MOUSE_LEFT_DOWN, x, y);
}
int32_t cPad::OnMouseRightDownMessage(int16_t x, int16_t y) {
  return ButtonDown(MOUSE_RIGHT_DOWN, x, y);
}
int32_t cPad::OnMouseCenterDownMessage(int16_t x, int16_t y) {
  return ButtonDown(MOUSE_CENTER_DOWN, x, y);
}

int32_t cPad::OnMouseLeftUpMessage(int16_t x, int16_t y) {
  // The service clears the released button's flag before routing, so only the other two are asked.
  // With left and right held, releasing left keeps the capture and releasing right ends it.
  return ButtonUp(MOUSE_LEFT_UP,
                  OrinInterface::IsRightButtonDown() || OrinInterface::IsCenterButtonDown(), x, y);
}
int32_t cPad::OnMouseRightUpMessage(int16_t x, int16_t y) {
  return ButtonUp(MOUSE_RIGHT_UP,
                  OrinInterface::IsLeftButtonDown() || OrinInterface::IsCenterButtonDown(), x, y);
}
int32_t cPad::OnMouseCenterUpMessage(int16_t x, int16_t y) {
  return ButtonUp(MOUSE_CENTER_UP,
                  OrinInterface::IsLeftButtonDown() || OrinInterface::IsRightButtonDown(), x, y);
}

int32_t cPad::OnMouseLeftDragMessage(int16_t x, int16_t y) { return Drag(x, y); }
int32_t cPad::OnMouseRightDragMessage(int16_t x, int16_t y) { return Drag(x, y); }

int32_t cPad::OnMouseDoubleClickMessage(int16_t x, int16_t y) {
  if (!IsInside(x, y) || IsGrayed()) return 0;
  return Report(MOUSE_DOUBLE_CLICK, x, y);
}

int32_t cPad::OnMouseWheelMessage(int16_t x, int16_t y, int32_t step) {
  // The sign of the low 16 bits decides: 1 is up, -1 and 0 are down.
  return Report(static_cast<int16_t>(step) > 0 ? MOUSE_WHEEL_UP : MOUSE_WHEEL_DOWN, x, y);
}
