#pragma once
// Message records handed out by the window layer's pump. Their vocabulary is the
// desktop-window one the engine's window procedure is written against: virtual-key
// codes with an extended-key bit, characters as UTF-16 units, client-pixel mouse
// positions, a signed wheel delta in 120ths of a notch, activation, size, timer ticks.

#include "compat/window/WindowHandle.h"

#include <cstdint>

namespace plat {

enum class MessageKind : uint16_t {
  None = 0,
  Create,    // sent during CreateWindow to the procedure given in its options
  Destroy,   // sent synchronously by DestroyWindow
  Close,     // the user or the system asks the window to close (default: DestroyWindow)
  Move,      // x, y: new client origin in screen pixels
  Size,      // width, height: new client size; sizeKind tells restored/minimised/maximised
  Activate,  // active; minimized
  Paint,     // the window content must be drawn again
  KeyDown,   // virtualKey, extended, scanCode, repeat
  KeyUp,
  SysKeyDown,  // a key pressed while Alt is held, F10, or Alt itself
  SysKeyUp,
  Char,         // character: one UTF-16 unit (a surrogate pair arrives as two messages)
  SetCursor,    // the pointer moves over the window (hitTest): choose its image;
                // comes before every MouseMove
  MouseMove,    // x, y: client pixels
  LButtonDown,  // x, y: client pixels
  LButtonUp,
  LButtonDoubleClick,
  RButtonDown,
  RButtonUp,
  RButtonDoubleClick,
  MButtonDown,
  MButtonUp,
  MButtonDoubleClick,
  MouseWheel,  // wheelDelta (+120 per notch away from the user); x, y: screen pixels
  Timer,       // timerId
  SysCommand,  // sysCommand
  // Mouse over the window frame (x, y: screen pixels; hitTest: the part of the frame).
  // The window manager draws the frame here, so the SDL backend never produces these;
  // they exist so that code handling them can be driven by tests.
  NcMouseMove,
  NcLButtonDown,
  NcLButtonDoubleClick,
  SessionChange,  // never produced on this platform; kept so the engine's switch is complete
  // The window manager has framed the window (a little after it shows or leaves full
  // screen), or changed its frame: the frame metrics say how much of the display's usable
  // area a client area can have, and the window's place is known again.
  FrameChanged,
};

// The ten messages of the pointer over the client area: MouseMove and each button's down,
// up and double click (x, y: client pixels; mouseKeys: the buttons and keys held).
constexpr bool IsMouseMessage(MessageKind kind) {
  switch (kind) {
    case MessageKind::MouseMove:
    case MessageKind::LButtonDown:
    case MessageKind::LButtonUp:
    case MessageKind::LButtonDoubleClick:
    case MessageKind::RButtonDown:
    case MessageKind::RButtonUp:
    case MessageKind::RButtonDoubleClick:
    case MessageKind::MButtonDown:
    case MessageKind::MButtonUp:
    case MessageKind::MButtonDoubleClick:
      return true;
    default:
      return false;
  }
}

// Parts of a window that the pointer can be over (the desktop system's hit-test codes).
enum class HitTest : uint16_t {
  Nowhere = 0,
  Client = 1,
  Caption = 2,
  SystemMenu = 3,
  MinButton = 8,
  MaxButton = 9,
  CloseButton = 20,
};

// Size kinds of a Size message (same values as the desktop system's).
enum class SizeKind : uint8_t { Restored = 0, Minimized = 1, Maximized = 2 };

// System commands a SysCommand message may carry.
enum class SysCommand : uint16_t {
  None = 0,
  Minimize = 0xF020,
  Maximize = 0xF030,
  Close = 0xF060,
  KeyMenu = 0xF100,
  Restore = 0xF120,
  ScreenSave = 0xF140,
  MonitorPower = 0xF170,
};

// Button and modifier flags carried by mouse messages (wParam of the desktop system).
enum MouseKeyFlags : uint32_t {
  MouseKeyLeft = 0x0001,
  MouseKeyRight = 0x0002,
  MouseKeyShift = 0x0004,
  MouseKeyControl = 0x0008,
  MouseKeyMiddle = 0x0010,
};

// One wheel notch.
constexpr int kWheelDelta = 120;

struct Message {
  MessageKind kind = MessageKind::None;
  WindowHandle window = nullptr;
  uint32_t time = 0;  // the layer's clock when the message was made

  // Keys: virtualKey is a desktop virtual-key code (see VirtualKeys.h).
  uint32_t virtualKey = 0;
  bool extended = false;  // right Ctrl/Alt, keypad Enter and divide, navigation cluster, ...
  bool repeat = false;    // auto-repeat of a held key
  uint16_t scanCode = 0;  // the layer's physical key number (informative only)

  // Char: one UTF-16 code unit.
  char16_t character = 0;

  // Mouse, Move: positions. Wheel and frame messages: screen pixels; other mouse
  // messages: client pixels.
  int32_t x = 0;
  int32_t y = 0;
  uint32_t mouseKeys = 0;  // MouseKeyFlags held when the message was made
  int32_t wheelDelta = 0;

  // Activate.
  bool active = false;
  bool minimized = false;

  // Size.
  int32_t width = 0;
  int32_t height = 0;
  SizeKind sizeKind = SizeKind::Restored;

  // Timer.
  uint32_t timerId = 0;

  // SysCommand.
  SysCommand sysCommand = SysCommand::None;

  // SetCursor, NcMouseMove, NcLButtonDown, NcLButtonDoubleClick.
  HitTest hitTest = HitTest::Nowhere;

  // The two message parameters packed as the desktop system packs them, for code that
  // reads bit fields (the extended-key bit is bit 24 of LParam, a wheel delta the signed
  // high word of WParam, a mouse position the two 16-bit halves of LParam).
  uint32_t WParam() const;
  int32_t LParam() const;
};

}  // namespace plat
