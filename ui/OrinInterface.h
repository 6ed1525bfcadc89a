#pragma once
// OrinInterface: the input service between the window messages and the menus. The
// window procedure hands it keys, mouse buttons, moves, the wheel and the 50 ms timer;
// the frame asks it to draw and to refresh the cursors. The menus themselves come
// later: until then the service keeps the switches, the timer and the current cursor,
// and hands every message to its routes (OrinInterfaceRoutes), which reach no window
// and answer "not handled". Main thread only.

#include <boost/shared_ptr.hpp>
#include <cstdint>

#include "compat/window/WindowHandle.h"
#include "foundation/Singleton.h"

class Cursor;

// Where the input service's messages go: the windows of the menus once they exist.
// Until then these routes answer "not handled"; tests exchange them for routes of
// their own (Singleton<OrinInterfaceRoutes>::ExchangeInstance) to see what arrives.
class OrinInterfaceRoutes : public Singleton<OrinInterfaceRoutes> {
 public:
  OrinInterfaceRoutes() = default;
  virtual ~OrinInterfaceRoutes() = default;

  virtual bool OnKey(uint16_t) { return false; }
  virtual bool OnMouseLeftDown(int, int) { return false; }
  virtual bool OnMouseLeftDoubleClick(int, int) { return false; }
  virtual bool OnMouseLeftUp(int, int) { return false; }
  virtual bool OnMouseRightDown(int, int) { return false; }
  virtual bool OnMouseRightUp(int, int) { return false; }
  virtual bool OnMouseCenterDown(int, int) { return false; }
  virtual bool OnMouseCenterUp(int, int) { return false; }
  virtual bool OnMouseMove(int, int) { return false; }
  virtual bool OnMouseWheel(int32_t, int, int) { return false; }
};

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
};
