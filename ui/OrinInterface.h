#pragma once
// OrinInterface: the input service between the window messages and the menus. The
// window procedure hands it keys, mouse buttons, moves, the wheel and the 50 ms timer;
// the frame asks it to draw and to refresh the cursors. The menus themselves come
// later; until then every entry point answers "not handled" and only the switches,
// the timer and the current cursor are kept. Main thread only.

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <string>
#include <vector>

#include "compat/window/WindowHandle.h"

class Cursor;

class OrinInterface {
 public:
  static constexpr uint32_t kTimerId = 1;
  static constexpr uint32_t kTimerPeriodMs = 50;

  // On the first call clears the key-down table and starts the window timer (id 1,
  // 50 ms) on the game window. Returns 0.
  static int Initialize(plat::WindowHandle window);
  // When initialised: stops the timer. Returns 0.
  static int Shutdown();
  static bool IsInitialized();

  static bool IsGamepadActive();
  static void SetIsGamepadActive(bool active);
  static bool IsMouseActive();
  static void SetIsMouseActive(bool active);

  static bool OnKey(uint16_t code);
  static bool OnMouseLeftDown(int x, int y);
  static bool OnMouseLeftDoubleClick(int x, int y);
  static bool OnMouseLeftUp(int x, int y);
  static bool OnMouseRightDown(int x, int y);
  static bool OnMouseRightUp(int x, int y);
  static bool OnMouseCenterDown(int x, int y);
  static bool OnMouseCenterUp(int x, int y);
  static bool OnMouseMove(int x, int y);
  static bool OnMouseWheel(int32_t lParam, int y, int direction);
  static bool OnTimer(int32_t time);

  static boost::shared_ptr<Cursor> GetCurrentCursor();
  static void SetCurrentCursor(const boost::shared_ptr<Cursor>& cursor);
  static void Draw();
  static void RefreshCursors();

  // The input calls received, in order ("key 27", "leftdown 10 20", "move 10 20", ...).
  static const std::vector<std::string>& GetCalls();
  static void ClearCalls();
};
