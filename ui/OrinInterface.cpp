#include "ui/OrinInterface.h"

#include "compat/window/Window.h"
#include "ui/Cursor.h"
#include "ui/KeyTranslation.h"

namespace {

struct InterfaceState {
  bool initialized = false;
  plat::WindowHandle window = nullptr;
  bool gamepadActive = false;
  bool mouseActive = false;
  boost::shared_ptr<Cursor> cursor;
};

InterfaceState& State() {
  static InterfaceState state;
  return state;
}

OrinInterfaceRoutes* Routes() { return OrinInterfaceRoutes::GetInstance(); }

}  // namespace

int OrinInterface::Initialize(plat::WindowHandle window) {
  InterfaceState& state = State();
  if (state.initialized) return 0;
  state.initialized = true;
  state.window = window;
  ClearKeyboardState();
  plat::StartTimer(window, kTimerId, kTimerPeriodMs);
  return 0;
}

int OrinInterface::Shutdown() {
  InterfaceState& state = State();
  if (!state.initialized) return 0;
  plat::StopTimer(state.window, kTimerId);
  state.initialized = false;
  state.window = nullptr;
  return 0;
}

bool OrinInterface::IsInitialized() { return State().initialized; }
bool OrinInterface::IsGamepadActive() { return State().gamepadActive; }
void OrinInterface::SetIsGamepadActive(bool active) { State().gamepadActive = active; }
bool OrinInterface::IsMouseActive() { return State().mouseActive; }
void OrinInterface::SetIsMouseActive(bool active) { State().mouseActive = active; }

bool OrinInterface::OnKey(uint16_t code) { return Routes()->OnKey(code); }
bool OrinInterface::OnMouseLeftDown(int x, int y) { return Routes()->OnMouseLeftDown(x, y); }
bool OrinInterface::OnMouseLeftDoubleClick(int x, int y) {
  return Routes()->OnMouseLeftDoubleClick(x, y);
}
bool OrinInterface::OnMouseLeftUp(int x, int y) { return Routes()->OnMouseLeftUp(x, y); }
bool OrinInterface::OnMouseRightDown(int x, int y) { return Routes()->OnMouseRightDown(x, y); }
bool OrinInterface::OnMouseRightUp(int x, int y) { return Routes()->OnMouseRightUp(x, y); }
bool OrinInterface::OnMouseCenterDown(int x, int y) { return Routes()->OnMouseCenterDown(x, y); }
bool OrinInterface::OnMouseCenterUp(int x, int y) { return Routes()->OnMouseCenterUp(x, y); }
bool OrinInterface::OnMouseMove(int x, int y) { return Routes()->OnMouseMove(x, y); }
bool OrinInterface::OnMouseWheel(int32_t lParam, int y, int direction) {
  return Routes()->OnMouseWheel(lParam, y, direction);
}
bool OrinInterface::OnTimer(int32_t) { return false; }

boost::shared_ptr<Cursor> OrinInterface::GetCurrentCursor() { return State().cursor; }
void OrinInterface::SetCurrentCursor(const boost::shared_ptr<Cursor>& cursor) {
  State().cursor = cursor;
}
void OrinInterface::Draw() {}
void OrinInterface::RefreshCursors() {}
