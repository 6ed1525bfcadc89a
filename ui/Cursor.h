#pragma once
// Cursor: the mouse pointer that the game shows: an image taken from an asset and
// handed to the graphics device as its cursor (with the hot spot of a cursor asset), a
// position in virtual-screen units, and the switches active and shown. The input
// service keeps the cursors (cursor 0 is made on first use); scripts hold weak
// references. The graphics facade switches the cursor off while the device is lost and
// refreshes it every frame while mouse input is on. Main thread only.

#include <cstdint>
#include <memory>

#include "foundation/String.h"
#include "foundation/Vector.h"

class CursorImpl;

class Cursor {
 public:
  Cursor();
  ~Cursor();
  Cursor(const Cursor&) = delete;
  Cursor& operator=(const Cursor&) = delete;

  // 0, or -1 (and the old image kept) when the name gives no loaded bitmap.
  int16_t SetGraphic(const cString& name);
  void SetActive(bool active);
  bool IsActive() const;
  // Active and shown.
  bool IsVisible() const;
  // The pointer in virtual-screen units; (0, 0) while inactive.
  orin::math::vector2s GetPosition();
  // Moves the pointer (clamped to the virtual screen) and routes the move to the menus
  // when it changes the position. Nothing while inactive.
  void SetPosition(int16_t x, int16_t y);
  void Show();
  void Hide();
  // Gives the device the image again after it was dropped (device loss).
  void Refresh();

 private:
  std::unique_ptr<CursorImpl> m_impl;
};

class CursorImpl {
 public:
  int16_t SetGraphic(const cString& name);
  // Hands the image to the device: nothing while the device is not usable.
  void ApplyImage();
  orin::math::vector2s GetPosition();
  // Returns the clamped position.
  orin::math::vector2s SetPosition(int16_t x, int16_t y);
  bool IsActive() const { return m_active; }
  bool IsShown() const { return m_shown; }
  void Show();
  void Hide();
  void SetActive(bool active);
  void Refresh();

 private:
  int16_t m_x = 0;
  int16_t m_y = 0;
  bool m_shown = false;
  bool m_active = false;
  bool m_deviceCursorSet = false;
  cString m_graphic;
  int32_t m_hotSpotX = 0;
  int32_t m_hotSpotY = 0;
};
