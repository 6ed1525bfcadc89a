#include "ui/OrinInterface.h"

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <utility>

#include "compat/window/Window.h"
#include "foundation/Debug.h"
#include "foundation/Timer.h"
#include "ui/Cursor.h"
#include "ui/Desktop.h"
#include "ui/GamepadManager.h"
#include "ui/KeyTranslation.h"
#include "ui/Menu.h"
#include "ui/MenuAssetLibrary.h"
#include "ui/TimerMenu.h"
#include "zorn/OrinGraphics.h"

namespace {

struct InterfaceState {
  bool initialized = false;
  // From the start of Shutdown until the next Initialize: nothing is routed.
  bool shutDown = false;
  plat::WindowHandle window = nullptr;
  bool leftButtonDown = false;
  bool rightButtonDown = false;
  bool centerButtonDown = false;
  cWindow* captureWindow = nullptr;
  cWindow* keyFocus = nullptr;
  cWindow* gamepadWidget = nullptr;
  std::map<int32_t, boost::shared_ptr<Cursor>> cursors;
  int32_t currentCursor = 0;
  bool gamepadActive = false;
  bool mouseActive = false;
  bool menuModeActive = false;
  bool oncePerFrameCalled = false;
  int32_t oncePerFrameTime = 0;
  std::function<void()> mouseOffPressListener;
  // Frames still to draw before held input flows again (HoldInputUntilShown).
  int heldFrames = 0;
  // The window layer's dropped ticks when the service started, and whether a drop since
  // has been told.
  uint64_t droppedAtStart = 0;
  bool dropReported = false;
  // The slowest part of a tick's own work since the service started.
  std::string slowestTickWork;
  uint32_t slowestTickMs = 0;
  // The slowest whole tick of the menus' timers since the service started, and how many
  // menu timers ran in it: many small timers make a slow tick with no slow part.
  uint32_t slowestWholeTickMs = 0;
  int slowestWholeTickTimers = 0;

  ~InterfaceState() {
    // At exit the window layer may be gone already: the timer goes with it.
    if (initialized) {
      shutDown = true;
      cDesktop::DestroyInstance();
      GamepadManager::DestroyInstance();
    }
  }
};

InterfaceState& State() {
  static InterfaceState state;
  return state;
}

// Input waits while the screen fades or changes, or is held.
bool InputGateClosed() {
  if (State().shutDown || State().heldFrames > 0) return true;
  OrinGraphics* graphics = xGetGraphics();
  return graphics && (graphics->IsFading() || graphics->IsInTransition());
}

bool InActiveMenu(cWindow* window) {
  Menu* root = window ? window->GetRootMenu() : nullptr;
  return root && root->IsActive();
}

using MouseOperation = int32_t (cWindow::*)(int16_t, int16_t);

// The capture window first, then the menus from the front; with a capture only the
// front menu is asked, and a modal menu ends the walk whether or not it is active.
template <class Call>
bool MouseRoute(int x, int y, Call call) {
  InterfaceState& state = State();
  if (cWindow* capture = state.captureWindow; capture && InActiveMenu(capture)) {
    if (call(capture, static_cast<int16_t>(x - capture->GetAbsoluteX()),
             static_cast<int16_t>(y - capture->GetAbsoluteY())) != 0) {
      return true;
    }
  }
  bool handled = false;
  cDesktop* desktop = cDesktop::GetInstance();
  cMenuVisits visits(*desktop);
  for (Menu* menu = desktop->GetFirstMenu(); menu;) {
    const std::shared_ptr<void> hold = menu->HoldForCall();  // read again after the call
    if (visits.First(menu) && menu->IsActive() &&
        call(menu, static_cast<int16_t>(x - menu->GetAbsoluteX()),
             static_cast<int16_t>(y - menu->GetAbsoluteY())) != 0) {
      handled = true;
    }
    if (state.captureWindow || menu->IsModal() || handled) break;
    menu = desktop->GetNextMenu(menu);
  }
  return handled;
}

bool MouseRoute(int x, int y, MouseOperation operation) {
  return MouseRoute(x, y, [operation](cWindow* window, int16_t wx, int16_t wy) {
    return (window->*operation)(wx, wy);
  });
}

// A button message: the button's flag first, then the route.
bool ButtonRoute(bool InterfaceState::*button, bool down, int x, int y, MouseOperation operation) {
  if (InputGateClosed()) return false;
  if (!State().mouseActive) {
    // A copy: the listener may change it.
    if (down && State().mouseOffPressListener)
      std::function<void()>(State().mouseOffPressListener)();
    return false;
  }
  State().*button = down;
  return MouseRoute(x, y, operation);
}

bool RouteMouse(int x, int y, MouseOperation operation) {
  if (InputGateClosed() || !State().mouseActive) return false;
  return MouseRoute(x, y, operation);
}

// The gamepad widget first (only an answer of exactly 1 ends the route there), then the
// menus from the front, stopping when handled or at a modal menu.
template <class Call>
bool GamepadRoute(Call call) {
  InterfaceState& state = State();
  if (InputGateClosed() || !state.gamepadActive) return false;
  if (cWindow* widget = state.gamepadWidget;
      widget && InActiveMenu(widget) && widget->IsActive() && call(widget) == MESSAGE_HANDLED) {
    return true;
  }
  bool handled = false;
  cDesktop* desktop = cDesktop::GetInstance();
  cMenuVisits visits(*desktop);
  for (Menu* menu = desktop->GetFirstMenu(); menu;) {
    const std::shared_ptr<void> hold = menu->HoldForCall();  // read again after the call
    if (visits.First(menu) && menu->IsActive() && call(menu) != 0) handled = true;
    if (handled || menu->IsModal()) break;
    menu = desktop->GetNextMenu(menu);
  }
  return handled;
}

// A count with its thousands grouped: 3,000.
std::string GroupedCount(long long count) {
  std::string digits = std::to_string(count < 0 ? -count : count);
  for (int at = int(digits.size()) - 3; at > 0; at -= 3) digits.insert(size_t(at), ",");
  return count < 0 ? "-" + digits : digits;
}

// The slowest work of a tick so far, for the reports of dropped ticks: its slowest part,
// and the slowest whole tick when many timers together made it slower than that part. A
// run of ticks lasts a period when a tick is slow, or when a long frame left many ticks to
// make up.
std::string SlowestTickWork() {
  const InterfaceState& state = State();
  std::string said = state.slowestTickMs == 0
                         ? std::string("no part of a tick's work took a millisecond")
                         : "the slowest work of a tick: " + state.slowestTickWork + ", " +
                               std::to_string(state.slowestTickMs) + " ms";
  if (state.slowestWholeTickTimers > 1 && state.slowestWholeTickMs > state.slowestTickMs) {
    said += "; the slowest tick took " + std::to_string(state.slowestWholeTickMs) +
            " ms: " + GroupedCount(state.slowestWholeTickTimers) + " menu timers ran in it";
  }
  if (std::max(state.slowestTickMs, state.slowestWholeTickMs) * 2 < OrinInterface::kTimerPeriodMs)
    said += "; the ticks made up after long frames outlasted the period together";
  return said;
}

// The ticks the window layer has dropped since the service started (none when the layer
// was started again since).
uint64_t DroppedSinceStart() {
  const uint64_t all = plat::DroppedTimerTicks();
  const uint64_t atStart = State().droppedAtStart;
  return all > atStart ? all - atStart : 0;
}

}  // namespace

int16_t OrinInterface::Initialize(plat::WindowHandle window) {
  InterfaceState& state = State();
  if (state.initialized) return 0;
  ClearKeyboardState();
  plat::StartTimer(window, kTimerId, kTimerPeriodMs);
  state.droppedAtStart = plat::DroppedTimerTicks();
  state.dropReported = false;
  state.slowestTickWork.clear();
  state.slowestTickMs = 0;
  state.slowestWholeTickMs = 0;
  state.slowestWholeTickTimers = 0;
  state.window = window;
  state.initialized = true;
  state.shutDown = false;
  state.heldFrames = 0;
  return 0;
}

void OrinInterface::NoteTickWork(const std::string& what, uint32_t ms) {
  InterfaceState& state = State();
  if (ms <= state.slowestTickMs) return;
  state.slowestTickMs = ms;
  state.slowestTickWork = what;
}

int16_t OrinInterface::Shutdown() {
  InterfaceState& state = State();
  if (!state.initialized) return 0;
  const uint64_t dropped = DroppedSinceStart();
  if (dropped > 0) {
    xDebugPrintf(
        "OrinInterface: %llu timer ticks were dropped in all, coming slower than their "
        "%u ms period (%s)\n",
        static_cast<unsigned long long>(dropped), unsigned(kTimerPeriodMs),
        SlowestTickWork().c_str());
  }
  state.shutDown = true;
  MenuAssetLibrary::DestroyInstance();
  // The stock timed message menu is the input service's; the desktop deletes the menus
  // handed over to it.
  TimerMenu::DestroyInstance();
  cDesktop::DestroyInstance();
  plat::StopTimer(state.window, kTimerId);
  GamepadManager::DestroyInstance();
  state.window = nullptr;
  state.initialized = false;
  return 0;
}

bool OrinInterface::IsInitialized() { return State().initialized; }

bool OrinInterface::IsGamepadActive() { return State().gamepadActive; }
void OrinInterface::SetIsGamepadActive(bool active) { State().gamepadActive = active; }
bool OrinInterface::IsMouseActive() { return State().mouseActive; }
void OrinInterface::SetIsMouseActive(bool active) { State().mouseActive = active; }
void OrinInterface::SetMouseOffPressListener(std::function<void()> listener) {
  State().mouseOffPressListener = std::move(listener);
}

void OrinInterface::HoldInputUntilShown() { State().heldFrames = 2; }
bool OrinInterface::IsInputHeld() { return State().heldFrames > 0; }
bool OrinInterface::IsMenuModeActive() { return State().menuModeActive; }
void OrinInterface::SetIsMenuModeActive(bool active) { State().menuModeActive = active; }

void OrinInterface::SetMouseCapture(cWindow* window) { State().captureWindow = window; }
cWindow* OrinInterface::GetMouseCapture() { return State().captureWindow; }
void OrinInterface::ReleaseMouseCapture() { State().captureWindow = nullptr; }

void OrinInterface::SetKeyFocus(cWindow* window) {
  InterfaceState& state = State();
  if (window != state.keyFocus && state.keyFocus) state.keyFocus->SetState(0);
  state.keyFocus = window;
}

cWindow* OrinInterface::GetKeyFocus() { return State().keyFocus; }

void OrinInterface::ClearKeyFocus() {
  InterfaceState& state = State();
  cWindow* previous = state.keyFocus;
  state.keyFocus = nullptr;
  if (previous) previous->SetState(0);
}

void OrinInterface::SetGamepadWidget(cWindow* window) {
  InterfaceState& state = State();
  if (window == state.gamepadWidget) return;
  if (!window) {
    ClearGamepadWidget();
    return;
  }
  if (!window->IsGamepadEnabled()) return;
  cWindow* previous = state.gamepadWidget;
  state.gamepadWidget = window;
  if (previous) previous->SetGamepadFocusFlag(false);
  window->SetGamepadFocusFlag(true);
}

void OrinInterface::SetGamepadWidgetOncePerFrame(cWindow* window) {
  InterfaceState& state = State();
  const int32_t now = xGetGameClock().GetTime();
  if (state.oncePerFrameCalled && now == state.oncePerFrameTime) return;
  state.oncePerFrameCalled = true;
  state.oncePerFrameTime = now;
  SetGamepadWidget(window);
}

cWindow* OrinInterface::GetGamepadWidget() { return State().gamepadWidget; }

void OrinInterface::ClearGamepadWidget() {
  InterfaceState& state = State();
  cWindow* previous = state.gamepadWidget;
  state.gamepadWidget = nullptr;
  if (previous) previous->SetGamepadFocusFlag(false);
}

bool OrinInterface::IsLeftButtonDown() { return State().leftButtonDown; }
bool OrinInterface::IsRightButtonDown() { return State().rightButtonDown; }
bool OrinInterface::IsCenterButtonDown() { return State().centerButtonDown; }

bool OrinInterface::ClearLeftButtonDown() {
  State().leftButtonDown = false;
  return false;
}

bool OrinInterface::OnKey(uint32_t key) {
  InterfaceState& state = State();
  if (InputGateClosed()) return false;
  if (cWindow* focus = state.keyFocus; focus && InActiveMenu(focus)) {
    if (focus->OnKeyMessage(key) != 0) return true;
  }
  bool handled = false;
  cDesktop* desktop = cDesktop::GetInstance();
  cMenuVisits visits(*desktop);
  for (Menu* menu = desktop->GetFirstMenu(); menu;) {
    const std::shared_ptr<void> hold = menu->HoldForCall();  // read again after the call
    if (visits.First(menu) && menu->IsActive() && menu->OnKeyMessage(key) != 0) handled = true;
    if (handled || menu->IsModal()) break;
    menu = desktop->GetNextMenu(menu);
  }
  return handled;
}

bool OrinInterface::OnTimer(int32_t time) {
  InterfaceState& state = State();
  if (state.shutDown) return false;
  // Ticks slower than their period: the window layer has dropped missed ones rather than
  // make the frames longer (told once, with the slowest work of a tick; the count of all is
  // told at Shutdown).
  if (!state.dropReported && DroppedSinceStart() > 0) {
    state.dropReported = true;
    xDebugPrintf(
        "OrinInterface: timer ticks came slower than their %u ms period (%s); %llu missed "
        "ticks were dropped (the drops are counted, and told at the end)\n",
        unsigned(kTimerPeriodMs), SlowestTickWork().c_str(),
        static_cast<unsigned long long>(DroppedSinceStart()));
  }
  cDesktop* desktop = cDesktop::GetInstance();
  const uint32_t tickStart = plat::MessageClockMs();
  if (Menu* front = desktop->GetFirstMenu()) {
    const std::shared_ptr<void> hold = front->HoldForCall();
    const uint32_t start = plat::MessageClockMs();
    front->OnTimerMessage(time);
    if (const uint32_t ms = plat::MessageClockMs() - start; ms > 0)
      NoteTickWork("the timer of the front menu '" + cString(front->GetName()).ToUTF8() + "'", ms);
  }
  int timers = 0;
  desktop->BroadcastTimer(time, &timers);
  if (const uint32_t ms = plat::MessageClockMs() - tickStart; ms > state.slowestWholeTickMs) {
    state.slowestWholeTickMs = ms;
    state.slowestWholeTickTimers = timers;
  }
  return false;
}

bool OrinInterface::OnMouseLeftDown(int x, int y) {
  return ButtonRoute(&InterfaceState::leftButtonDown, true, x, y, &cWindow::OnMouseLeftDownMessage);
}

bool OrinInterface::OnMouseLeftUp(int x, int y) {
  return ButtonRoute(&InterfaceState::leftButtonDown, false, x, y, &cWindow::OnMouseLeftUpMessage);
}

bool OrinInterface::OnMouseLeftDoubleClick(int x, int y) {
  return ButtonRoute(&InterfaceState::leftButtonDown, true, x, y,
                     &cWindow::OnMouseDoubleClickMessage);
}

bool OrinInterface::OnMouseRightDown(int x, int y) {
  return ButtonRoute(&InterfaceState::rightButtonDown, true, x, y,
                     &cWindow::OnMouseRightDownMessage);
}

bool OrinInterface::OnMouseRightUp(int x, int y) {
  return ButtonRoute(&InterfaceState::rightButtonDown, false, x, y,
                     &cWindow::OnMouseRightUpMessage);
}

bool OrinInterface::OnMouseCenterDown(int x, int y) {
  return ButtonRoute(&InterfaceState::centerButtonDown, true, x, y,
                     &cWindow::OnMouseCenterDownMessage);
}

bool OrinInterface::OnMouseCenterUp(int x, int y) {
  return ButtonRoute(&InterfaceState::centerButtonDown, false, x, y,
                     &cWindow::OnMouseCenterUpMessage);
}

bool OrinInterface::OnMouseMove(int x, int y) {
  InterfaceState& state = State();
  if (!state.leftButtonDown && !state.rightButtonDown) {
    return RouteMouse(x, y, &cWindow::OnMouseMoveMessage);
  }
  bool handled = false;
  if (state.leftButtonDown) handled |= RouteMouse(x, y, &cWindow::OnMouseLeftDragMessage);
  if (state.rightButtonDown) handled |= RouteMouse(x, y, &cWindow::OnMouseRightDragMessage);
  return handled;
}

bool OrinInterface::OnMouseWheel(int x, int y, int direction) {
  if (InputGateClosed() || !State().mouseActive) return false;
  return MouseRoute(x, y, [direction](cWindow* window, int16_t wx, int16_t wy) {
    return window->OnMouseWheelMessage(wx, wy, direction);
  });
}

bool OrinInterface::OnGamepadButton(int32_t pad, int32_t input, int32_t pressed) {
  return GamepadRoute(
      [&](cWindow* window) { return window->OnGamepadButtonMessage(pad, input, pressed); });
}

bool OrinInterface::OnGamepadSlider(int32_t pad, int32_t input, int32_t value) {
  return GamepadRoute(
      [&](cWindow* window) { return window->OnGamepadSliderMessage(pad, input, value); });
}

bool OrinInterface::OnGamepadDPad(int32_t pad, int32_t input, int32_t x, int32_t y) {
  return GamepadRoute(
      [&](cWindow* window) { return window->OnGamepadDPadMessage(pad, input, x, y); });
}

bool OrinInterface::OnGamepadJoystick(int32_t pad, int32_t input, int32_t x, int32_t y) {
  return GamepadRoute(
      [&](cWindow* window) { return window->OnGamepadJoystickMessage(pad, input, x, y); });
}

bool OrinInterface::OnGamepadMotion(int32_t pad, int32_t input, int32_t value) {
  return GamepadRoute(
      [&](cWindow* window) { return window->OnGamepadMotionMessage(pad, input, value); });
}

void OrinInterface::Draw() {
  InterfaceState& state = State();
  if (state.heldFrames > 0) --state.heldFrames;
  if (state.shutDown) return;
  cDesktop::GetInstance()->Draw();
}

boost::shared_ptr<Cursor> OrinInterface::GetCurrentCursor() {
  InterfaceState& state = State();
  if (state.cursors.empty()) {
    state.currentCursor = 0;
    state.cursors[0] = boost::shared_ptr<Cursor>(new Cursor());
    return state.cursors[0];
  }
  return GetCursor(state.currentCursor);
}

boost::shared_ptr<Cursor> OrinInterface::GetCursor(int32_t id) {
  InterfaceState& state = State();
  auto at = state.cursors.find(id);
  return at != state.cursors.end() ? at->second : boost::shared_ptr<Cursor>();
}

void OrinInterface::RefreshCursors() {
  // A copy: a refresh may reach code that changes the registry.
  const std::map<int32_t, boost::shared_ptr<Cursor>> cursors = State().cursors;
  for (const auto& [id, cursor] : cursors) cursor->Refresh();
}
