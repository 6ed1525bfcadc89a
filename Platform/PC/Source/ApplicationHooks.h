#pragma once
// ApplicationHooks: what the platform layer (the window procedure and the graphics
// implementation) asks of the application: window activation and destruction, the
// 50 ms tick, the frame's draw steps, the device-loss notifications and the input the
// window procedure decoded. The application object (OrinApplication, in app/)
// implements it and installs itself while it lives, so this layer reaches the game, and
// through it the interface (menus, cursors, pads, key translation), without linking
// either. Main thread only.

#include <cstdint>

#include "compat/window/Message.h"

// A key message as the interface's key translation reads it (its table of held keys
// updated by the reading).
struct KeyMessageInput {
  // The inputs the window procedure treats itself.
  enum class Meaning { kOther, kEnterCharacter, kEscapeCharacter, kCtrlEscape, kAltF4, kF10 };
  // The key input the interface routes (OnKey).
  uint32_t key = 0;
  // False: nothing for the engine; the message goes to default processing.
  bool routable = false;
  Meaning meaning = Meaning::kOther;
  // A left or right Alt key, a left or right Ctrl key held.
  bool altDown = false;
  bool ctrlDown = false;
};

// The mouse entry points of the interface; x and y in the virtual screen.
enum class MouseInput {
  kLeftDown,
  kLeftDoubleClick,
  kLeftUp,
  kRightDown,
  kRightUp,
  kCenterDown,
  kCenterUp,
  kMove
};

class ApplicationHooks {
 public:
  // --- Device and frame ---
  virtual void OnDeviceLost() = 0;
  virtual void OnDeviceReset() = 0;
  // The frame render always passes false.
  virtual void Draw(bool gcOnly) = 0;
  // After Draw, in the same sprite batch: the interface's own drawing.
  virtual void DrawInterface() = 0;
  // The frame's scene has ended; the screenshot and the present follow.
  virtual void OnSceneEnded() = 0;
  // Whether the frame's drawing was cut short (the window asked to close meanwhile): the
  // frame is then neither shot nor shown.
  virtual bool IsFrameCutShort() { return false; }
  // A new row moved the layout's screen offset (x, y) from before to after: what is laid
  // out in the virtual screen follows.
  virtual void OnScreenOffsetChanged(const int16_t before[2], const int16_t after[2]) = 0;
  // The window manager's frame round the window became known or changed, and the window
  // metrics have taken it: the window's size may no longer fit the desktop's usable area.
  virtual void OnWindowFrameChanged() = 0;

  // --- Window ---
  virtual void OnDeactivate() = 0;
  virtual void OnActivate() = 0;
  virtual void OnDestroy() = 0;
  virtual void OnTick(int time) = 0;

  // --- Input (each answer true when the interface used it) ---
  // Each step of the message pump, with the window layer's millisecond clock.
  virtual void PollInput(uint32_t time) = 0;
  virtual KeyMessageInput TranslateKey(plat::MessageKind kind, uint32_t wParam, int32_t lParam) = 0;
  virtual bool OnKey(uint32_t key) = 0;
  // Whether the interface's current cursor takes the pointer's input; whether it shows.
  virtual bool IsCursorActive() = 0;
  virtual bool IsCursorVisible() = 0;
  virtual bool OnMouse(MouseInput input, int x, int y) = 0;
  // Virtual-screen position; direction +1 or -1.
  virtual bool OnMouseWheel(int x, int y, int direction) = 0;
  // The window timer's tick for the interface; true when it used the tick (the
  // application's OnTick then does not run).
  virtual bool OnInterfaceTimer(int32_t time) = 0;

 protected:
  ~ApplicationHooks() = default;
};

// The installed application; null when none is installed.
ApplicationHooks* xGetApplicationHooks();
// Installs the application (null: none) and returns the previous one.
ApplicationHooks* xSetApplicationHooks(ApplicationHooks* hooks);
