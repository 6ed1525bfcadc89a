#pragma once
// OrinInterface: the one input service. It receives the keys, mouse messages and timer
// ticks that the window procedure decoded and the pad events of the gamepads, and hands
// each to a window of the widget tree: first the window that holds the mouse capture,
// the key focus or the gamepad focus, then the menus of the desktop from the front,
// stopping at the first window that handles it or at a modal menu. It starts and stops
// the 50 ms input timer, keeps the registry of mouse cursors, draws the desktop, and
// holds the three switches that scripts set: gamepad input, mouse input and menu mode.
//
// The service never keeps a pointer to a destroyed window: a window's destructor leaves
// every slot it holds. Once shutdown has begun nothing is routed, so that the pads'
// releases at shutdown do not reach (and bring back) the destroyed desktop. Main
// thread only.

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <functional>
#include <string>

#include "compat/window/WindowHandle.h"

class Cursor;
class cWindow;

class OrinInterface {
 public:
  static constexpr uint32_t kTimerId = 1;
  static constexpr uint32_t kTimerPeriodMs = 50;

  // The first call clears the key-down table and starts timer 1 (50 ms) on the game
  // window. Returns 0.
  static int16_t Initialize(plat::WindowHandle window);
  // When initialised: destroys the skin library, the timed message menu and the
  // desktop, stops the timer and destroys the gamepad manager. Returns 0. The switches, focus slots
  // and cursors live on.
  static int16_t Shutdown();
  static bool IsInitialized();

  // --- Switches ---
  static bool IsGamepadActive();
  static void SetIsGamepadActive(bool active);
  static bool IsMouseActive();
  static void SetIsMouseActive(bool active);
  // Told of each mouse button pressed while mouse input is off (which routes nothing), so
  // that a screen that switched the mouse off can answer a click; an empty function tells
  // nobody.
  static void SetMouseOffPressListener(std::function<void()> listener);
  static bool IsMenuModeActive();
  static void SetIsMenuModeActive(bool active);

  // --- Focus and capture ---
  static void SetMouseCapture(cWindow* window);
  static cWindow* GetMouseCapture();
  static void ReleaseMouseCapture();
  // The previous key-focus window goes back to its normal state.
  static void SetKeyFocus(cWindow* window);
  static cWindow* GetKeyFocus();
  static void ClearKeyFocus();
  // Moves the gamepad focus; a window that may not hold it changes nothing.
  static void SetGamepadWidget(cWindow* window);
  // SetGamepadWidget once per value of the game clock: the first call of a frame wins.
  static void SetGamepadWidgetOncePerFrame(cWindow* window);
  static cWindow* GetGamepadWidget();
  static void ClearGamepadWidget();
  static bool IsLeftButtonDown();
  static bool IsRightButtonDown();
  static bool IsCenterButtonDown();
  // Clears the left button without routing anything; answers false.
  static bool ClearLeftButtonDown();

  // Input made while what was on the screen is going away reaches none of what comes
  // next: the keys, mouse and pad input handed out from now until a frame has been drawn
  // (the first to show what is open then) and the input that came during that frame has
  // been handed out (the loop draws the next frame only once no message waits) is routed
  // nowhere. Timer ticks go on.
  static void HoldInputUntilShown();
  static bool IsInputHeld();

  // A part of a timer tick's own work (a menu's timer handler, the scripts' OnTick) and how
  // long it took on the window layer's clock: the slowest is named when ticks come too
  // slowly for their period and missed ones are dropped (told once, then counted; the
  // count is told at Shutdown).
  static void NoteTickWork(const std::string& what, uint32_t ms);

  // --- Messages (true when some window handled it) ---
  // A key input of KeyTranslation.h: a key code or a typed character.
  static bool OnKey(uint32_t key);
  // The front menu's timer message, then every menu's timer handler. Always false.
  static bool OnTimer(int32_t time);
  static bool OnMouseLeftDown(int x, int y);
  static bool OnMouseLeftUp(int x, int y);
  static bool OnMouseLeftDoubleClick(int x, int y);
  static bool OnMouseRightDown(int x, int y);
  static bool OnMouseRightUp(int x, int y);
  static bool OnMouseCenterDown(int x, int y);
  static bool OnMouseCenterUp(int x, int y);
  // A left drag, then a right drag, for the held buttons; a plain move when none is.
  static bool OnMouseMove(int x, int y);
  // Virtual-screen position; direction +1 or -1.
  static bool OnMouseWheel(int x, int y, int direction);
  static bool OnGamepadButton(int32_t pad, int32_t input, int32_t pressed);
  static bool OnGamepadSlider(int32_t pad, int32_t input, int32_t value);
  static bool OnGamepadDPad(int32_t pad, int32_t input, int32_t x, int32_t y);
  static bool OnGamepadJoystick(int32_t pad, int32_t input, int32_t x, int32_t y);
  static bool OnGamepadMotion(int32_t pad, int32_t input, int32_t value);

  // --- Drawing and cursors ---
  static void Draw();
  // Cursor 0 is made (and made current) when the registry is empty.
  static boost::shared_ptr<Cursor> GetCurrentCursor();
  static boost::shared_ptr<Cursor> GetCursor(int32_t id);
  static void RefreshCursors();
};
