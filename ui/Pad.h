#pragma once
// cPad: an invisible rectangle that hands raw mouse input to its menu. Every press,
// release, drag, move, double click, wheel step, entry and exit becomes a
// WINDOW_EVENT_MOUSE record whose value is the mouse code and whose position is the
// pointer relative to the pad, so that scripted screens can build their own mouse
// behaviour over a region. The window state is 2 while a button that went down on the pad
// is held; a grayed pad (state 3) reports wheel steps only. Created by the screen reader
// ("Pad"); it draws nothing.

#include <cstdint>

#include "ui/Window.h"

class cPad : public cWindow {
 public:
  // Enabled and active, id 0, at (0, 0), size 0.
  cPad();
  cPad(int16_t id, int16_t x, int16_t y, int16_t width, int16_t height);

  bool IsHovered() const { return m_hovered; }

  int32_t OnMouseMoveMessage(int16_t x, int16_t y) override;
  int32_t OnMouseCenterDownMessage(int16_t x, int16_t y) override;
  int32_t OnMouseCenterUpMessage(int16_t x, int16_t y) override;
  int32_t OnMouseRightDownMessage(int16_t x, int16_t y) override;
  int32_t OnMouseRightUpMessage(int16_t x, int16_t y) override;
  int32_t OnMouseRightDragMessage(int16_t x, int16_t y) override;
  int32_t OnMouseLeftDownMessage(int16_t x, int16_t y) override;
  int32_t OnMouseLeftUpMessage(int16_t x, int16_t y) override;
  int32_t OnMouseLeftDragMessage(int16_t x, int16_t y) override;
  int32_t OnMouseDoubleClickMessage(int16_t x, int16_t y) override;
  int32_t OnMouseWheelMessage(int16_t x, int16_t y, int32_t step) override;

 private:
  bool IsInside(int16_t x, int16_t y) { return HitTest(x, y) && IsVisible(); }
  bool IsGrayed() const { return GetState() == 3; }
  bool IsUsable() const { return IsVisible() && !IsGrayed(); }
  int32_t Report(int32_t code, int16_t x, int16_t y);
  int32_t ButtonDown(int32_t code, int16_t x, int16_t y);
  // `otherHeld`: whether either of the other two buttons is still down.
  int32_t ButtonUp(int32_t code, bool otherHeld, int16_t x, int16_t y);
  int32_t Drag(int16_t x, int16_t y);

  bool m_hovered = false;
};
