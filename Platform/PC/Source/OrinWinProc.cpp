#include "Platform/PC/Source/OrinWinProc.h"

#include "Platform/PC/Source/ApplicationHooks.h"
#include "Platform/PC/Source/OrinGraphicsImpl.h"
#include "audio/SoundSystem.h"
#include "foundation/Debug.h"
#include "foundation/Timer.h"
#include "options/OptionsManager.h"
#include "zorn/GraphicsGlobals.h"
#include "zorn/OrinGraphics.h"
#include "zorn/PlatformFacts.h"

using plat::Message;
using plat::MessageKind;
using plat::MessageResult;

namespace {

bool g_ignoreNextDestroy = false;
bool g_timerInProgress = false;

MessageResult Default(const Message& message) { return plat::DefaultWindowProcedure(message); }

ApplicationHooks* App() { return xGetApplicationHooks(); }

void ToggleScreenMode() {
  OptionsManager* options = OptionsManager::GetInstance();
  OptionsManager::Handle screen = options->GetOption(cString(u"screen"));
  if (screen.expired()) return;
  const int value = xGetPlatformFacts()->IsWindowed() ? 0 : 1;
  const cString label = cString().Format(u"[SCREEN%d]", value);
  options->SelectOption(screen, label);
  options->ApplySelection(screen);
}

MessageResult KeyPath(const Message& message) {
  OrinPlatformFacts* platform = xGetPlatformFacts();
  if (platform->IsQuitting()) return Default(message);
  // Tab reaches the engine as its key code (9, or 11 with Shift) from the key-down; the
  // character the system types for it after the key-down would be a second Tab, and
  // Shift+Tab a step back followed by a step on.
  if (message.kind == MessageKind::Char && message.character == u'\t') return Default(message);
  if (message.kind != MessageKind::Char) {
    switch (message.virtualKey) {
      case plat::vk::LWin:
      case plat::vk::RWin:
      case plat::vk::Back:
      case plat::vk::Return:
      case plat::vk::Escape:
        return Default(message);
      default:
        break;
    }
  }
  // The interface reads the message (and keeps its table of held keys); without an
  // application there is no one to read it.
  if (!App()) return Default(message);
  // Shortcuts compare the kind too: a typed character never stands for a key code.
  using Meaning = KeyMessageInput::Meaning;
  const KeyMessageInput input =
      App()->TranslateKey(message.kind, message.WParam(), message.LParam());
  if (!input.routable) return Default(message);
  if (input.meaning == Meaning::kEscapeCharacter && input.ctrlDown) {
    if (App()) App()->OnDeactivate();
    return Default(message);
  }
  if (input.meaning == Meaning::kCtrlEscape) {
    if (App()) App()->OnDeactivate();
    return Default(message);
  }
  if (input.meaning == Meaning::kEnterCharacter && input.altDown) {
    if (platform->IsScreenSwitchAllowed()) ToggleScreenMode();
    return Default(message);
  }
  if (input.meaning == Meaning::kAltF4) {
    plat::DestroyWindow(message.window);
    return Default(message);
  }
  if (App() && App()->OnKey(input.key)) return 0;
  if (input.meaning == Meaning::kF10) return 0;  // F10 never opens the window menu
  return Default(message);
}

int16_t SignedHalf(int32_t value) {
  int32_t v = value & 0xFFFF;
  if (v > 32768) v -= 65536;
  return static_cast<int16_t>(v);
}

MessageResult MouseMove(const Message& message) {
  OrinPlatformFacts* platform = xGetPlatformFacts();
  if (platform->IsQuitting()) return Default(message);
  const int32_t lParam = message.LParam();
  int x = SignedHalf(lParam);
  int y = SignedHalf(lParam >> 16);
  // The pointer image follows the system pointer on this platform, which is already at the
  // point; the device cursor needs no move.
  if (!App() || !App()->IsCursorActive()) return Default(message);
  xScaleMouseToVirtual(&x, &y);
  if (App()->OnMouse(MouseInput::kMove, x, y)) return 0;
  return Default(message);
}

// The interface takes the pointer's input: the game is not quitting and its current cursor
// is active.
bool CursorUsable() {
  if (xGetPlatformFacts()->IsQuitting()) return false;
  return App() && App()->IsCursorActive();
}

// The interface's entry point of a button message (a right or middle double click is a
// press).
MouseInput ButtonInput(MessageKind kind) {
  switch (kind) {
    case MessageKind::LButtonDown:
      return MouseInput::kLeftDown;
    case MessageKind::LButtonDoubleClick:
      return MouseInput::kLeftDoubleClick;
    case MessageKind::LButtonUp:
      return MouseInput::kLeftUp;
    case MessageKind::RButtonDown:
    case MessageKind::RButtonDoubleClick:
      return MouseInput::kRightDown;
    case MessageKind::RButtonUp:
      return MouseInput::kRightUp;
    case MessageKind::MButtonDown:
    case MessageKind::MButtonDoubleClick:
      return MouseInput::kCenterDown;
    case MessageKind::MButtonUp:
      return MouseInput::kCenterUp;
    default:
      return MouseInput::kMove;
  }
}

MessageResult MouseButton(const Message& message) {
  const MessageKind kind = message.kind;
  const bool down = kind == MessageKind::LButtonDown || kind == MessageKind::RButtonDown ||
                    kind == MessageKind::MButtonDown;
  const bool up = kind == MessageKind::LButtonUp || kind == MessageKind::RButtonUp ||
                  kind == MessageKind::MButtonUp;
  if (down) xCaptureMouse();
  if (up) {
    plat::ClipCursor(xGetPlatformFacts()->GetWindow(), nullptr);
    plat::ReleaseMouse();
  }
  const uint32_t lParam = static_cast<uint32_t>(message.LParam());
  int x = static_cast<int>(lParam & 0xFFFF);
  int y = static_cast<int>(lParam >> 16);
  xScaleMouseToVirtual(&x, &y);
  if (!CursorUsable()) return Default(message);
  bool handled = false;
  if (kind == MessageKind::LButtonDoubleClick) {
    // The press comes before the double click, which the press may leave unwanted.
    App()->OnMouse(MouseInput::kLeftDown, x, y);
    if (!CursorUsable()) return Default(message);
    handled = App()->OnMouse(MouseInput::kLeftDoubleClick, x, y);
  } else {
    handled = App()->OnMouse(ButtonInput(kind), x, y);
  }
  if (handled) return 0;
  if (!CursorUsable()) return Default(message);
  if (App()->OnMouse(MouseInput::kMove, x, y)) return 0;
  return Default(message);
}

MessageResult Timer(const Message& message) {
  if (g_timerInProgress) return 0;
  g_timerInProgress = true;
  struct Guard {
    ~Guard() { g_timerInProgress = false; }
  } guard;
  const int32_t time = xGetGameClock().GetTime();
  if (App() && App()->OnInterfaceTimer(time)) return 0;
  if (App()) App()->OnTick(time);
  return Default(message);
}

// The window is going: the application hears it and the main loop ends (unless the
// destroy is one a screen switch makes and asked to be ignored).
MessageResult Destroy() {
  if (g_ignoreNextDestroy) {
    g_ignoreNextDestroy = false;
    return 0;
  }
  xDebugPrintf("OrinWinProc() - WM_DESTROY\n");
  if (App()) App()->OnDestroy();
  xGetPlatformFacts()->SetQuitting();
  plat::PostQuitMessage(0);
  return 0;
}

// The window's place is kept in the window metrics.
MessageResult Move(const Message& message) {
  if (plat::WindowHandle window = xGetPlatformFacts()->GetWindow()) {
    const plat::Rect rect = plat::GetWindowRect(window);
    xGetWindowMetrics().left = static_cast<int16_t>(rect.left);
    xGetWindowMetrics().top = static_cast<int16_t>(rect.top);
  }
  return Default(message);
}

// Leaving the window pauses the game's sound and tells the application; coming back
// (not minimised) resumes them.
MessageResult Activate(const Message& message) {
  OrinPlatformFacts* platform = xGetPlatformFacts();
  if (!message.active) {
    platform->SetActive(false);
    SoundSystem::GetInstance()->SetApplicationActive(false);
    if (App()) App()->OnDeactivate();
  } else if (!message.minimized) {
    platform->SetActive(true);
    SoundSystem::GetInstance()->SetApplicationActive(true);
    if (App()) App()->OnActivate();
  }
  return Default(message);
}

// The pointer shows the device cursor, the input service's current cursor, while it is
// visible; the system's own image is never shown over the game.
MessageResult SetCursor() {
  if (IDirect3DDevice9* device = zorn::get_d3d_device())
    device->ShowCursor(App() && App()->IsCursorVisible() ? TRUE : FALSE);
  return 1;
}

// The frame's maximise button switches the screen mode, its minimise button minimises,
// where a screen switch is allowed.
MessageResult FrameButton(const Message& message) {
  OrinPlatformFacts* platform = xGetPlatformFacts();
  if (platform->IsScreenSwitchAllowed()) {
    if (message.hitTest == plat::HitTest::MaxButton) {
      ToggleScreenMode();
    } else if (message.hitTest == plat::HitTest::MinButton) {
      plat::MinimizeWindow(platform->GetWindow());
    }
  }
  return Default(message);
}

// A double click on the caption chooses the first screen mode.
MessageResult CaptionDoubleClick(const Message& message) {
  if (xGetPlatformFacts()->IsScreenSwitchAllowed() && message.hitTest == plat::HitTest::Caption) {
    OptionsManager* options = OptionsManager::GetInstance();
    OptionsManager::Handle screen = options->GetOption(cString(u"screen"));
    options->SelectOption(screen, cString(u"[SCREEN0]"));
    options->ApplySelection(screen);
  }
  return Default(message);
}

// The window manager's frame became known (a little after the window shows or leaves full
// screen) or changed: the window metrics take it, the application fits the window's size
// to the usable area the frame leaves, and a window reaching past that area moves back
// onto it.
MessageResult FrameChanged(const Message& message) {
  OrinPlatformFacts* platform = xGetPlatformFacts();
  xUpdateWindowMetrics(0);
  if (App()) App()->OnWindowFrameChanged();
  if (plat::WindowHandle window = platform->GetWindow(); window && platform->IsWindowed()) {
    plat::KeepWindowInUsableArea(window);
    xUpdateWindowMetrics(1);
  }
  return Default(message);
}

// The screen saver, the monitor's power saving and the menu key are refused; a maximise
// restores the window.
MessageResult SysCommand(const Message& message) {
  switch (message.sysCommand) {
    case plat::SysCommand::ScreenSave:
    case plat::SysCommand::MonitorPower:
    case plat::SysCommand::KeyMenu:
      return 0;
    case plat::SysCommand::Maximize:
      plat::RestoreWindow(xGetPlatformFacts()->GetWindow());
      return 0;
    default:
      return Default(message);
  }
}

// The wheel comes in screen pixels: made client pixels, then virtual units.
MessageResult MouseWheel(const Message& message) {
  OrinPlatformFacts* platform = xGetPlatformFacts();
  if (!platform->IsQuitting()) {
    const int32_t lParam = message.LParam();
    int32_t originX = 0;
    int32_t originY = 0;
    plat::ClientToScreen(platform->GetWindow(), &originX, &originY);
    int x = SignedHalf(lParam) - originX;
    int y = SignedHalf(lParam >> 16) - originY;
    xScaleMouseToVirtual(&x, &y);
    const int16_t delta = static_cast<int16_t>(message.WParam() >> 16);
    const int direction = delta <= 0 ? 1 : -1;
    if (App() && App()->OnMouseWheel(x, y, direction)) return 0;
  }
  return Default(message);
}

}  // namespace

MessageResult OrinWinProc(const Message& message) {
  switch (message.kind) {
    case MessageKind::Create:
      return 0;
    case MessageKind::Destroy:
      return Destroy();
    case MessageKind::Move:
      return Move(message);
    case MessageKind::Activate:
      return Activate(message);
    case MessageKind::Paint:
      return 0;
    case MessageKind::SetCursor:
      return SetCursor();
    case MessageKind::NcMouseMove:
    case MessageKind::MouseMove:
      return MouseMove(message);
    case MessageKind::NcLButtonDown:
      return FrameButton(message);
    case MessageKind::NcLButtonDoubleClick:
      return CaptionDoubleClick(message);
    case MessageKind::KeyDown:
    case MessageKind::KeyUp:
    case MessageKind::SysKeyDown:
    case MessageKind::SysKeyUp:
    case MessageKind::Char:
      return KeyPath(message);
    case MessageKind::SysCommand:
      return SysCommand(message);
    case MessageKind::Timer:
      return Timer(message);
    case MessageKind::LButtonDown:
    case MessageKind::LButtonDoubleClick:
    case MessageKind::LButtonUp:
    case MessageKind::RButtonDown:
    case MessageKind::RButtonDoubleClick:
    case MessageKind::RButtonUp:
    case MessageKind::MButtonDown:
    case MessageKind::MButtonDoubleClick:
    case MessageKind::MButtonUp:
      return MouseButton(message);
    case MessageKind::MouseWheel:
      return MouseWheel(message);
    case MessageKind::FrameChanged:
      return FrameChanged(message);
    default:
      return Default(message);
  }
}

int xPumpMessage() {
  if (ApplicationHooks* application = App()) application->PollInput(xTimeGetTime());
  switch (plat::PumpMessage()) {
    case plat::PumpResult::Idle:
      return 1;
    case plat::PumpResult::Quit:
      // The pump hands a posted quit to one caller only; the quit flag keeps it for the
      // main loop, whichever caller that was.
      xGetPlatformFacts()->SetQuitting();
      return 2;
    default:
      return 0;
  }
}

void xCaptureMouse() {
  plat::WindowHandle window = xGetPlatformFacts()->GetWindow();
  plat::CaptureMouse(window);
  plat::Rect client = plat::GetClientRect(window);
  client.right += 1;
  client.bottom += 1;
  plat::ClipCursor(window, &client);
}

void xUpdateWindowMetrics(int mode) {
  WindowMetrics& metrics = xGetWindowMetrics();
  OrinPlatformFacts* platform = xGetPlatformFacts();
  if (mode == 1) {
    if (platform->GetWindow()) {
      const plat::Rect rect = plat::GetWindowRect(platform->GetWindow());
      metrics.left = static_cast<int16_t>(rect.left);
      metrics.top = static_cast<int16_t>(rect.top);
      metrics.windowed = platform->IsWindowed();
    }
    return;
  }
  const plat::FrameMetrics frame = plat::GetFrameMetrics(platform->GetWindow());
  metrics.dialogFrameWidth = static_cast<int16_t>(frame.dialogFrameWidth);
  metrics.frameAndCaptionHeight =
      static_cast<int16_t>(frame.dialogFrameHeight + frame.captionHeight);
  metrics.dialogFrameHeight = static_cast<int16_t>(frame.dialogFrameHeight);
  metrics.screenWidth = static_cast<int16_t>(frame.screenWidth);
  metrics.screenHeight = static_cast<int16_t>(frame.screenHeight);
  metrics.usableWidth = static_cast<int16_t>(frame.usableWidth);
  metrics.usableHeight = static_cast<int16_t>(frame.usableHeight);
}

void xIgnoreNextWindowDestroy() { g_ignoreNextDestroy = true; }

void xScaleMouseToVirtual(int* x, int* y) {
  OrinPlatformFacts* platform = xGetPlatformFacts();
  // The point is in the window's client pixels, and the frame is stretched over the whole
  // client area, whose size need not be the back buffer's.
  const int width = platform->GetClientWidth();
  const int height = platform->GetClientHeight();
  if (width <= 0 || height <= 0) return;
  *x = *x * platform->GetVirtualWidth() / width;
  *y = *y * platform->GetVirtualHeight() / height;
}

uint32_t xTimeGetTime() { return plat::MessageClockMs(); }
