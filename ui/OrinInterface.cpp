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

bool OrinInterface::OnKey(uint16_t) { return false; }
bool OrinInterface::OnMouseLeftDown(int, int) { return false; }
bool OrinInterface::OnMouseLeftDoubleClick(int, int) { return false; }
bool OrinInterface::OnMouseLeftUp(int, int) { return false; }
bool OrinInterface::OnMouseRightDown(int, int) { return false; }
bool OrinInterface::OnMouseRightUp(int, int) { return false; }
bool OrinInterface::OnMouseCenterDown(int, int) { return false; }
bool OrinInterface::OnMouseCenterUp(int, int) { return false; }
bool OrinInterface::OnMouseMove(int, int) { return false; }
bool OrinInterface::OnMouseWheel(int32_t, int, int) { return false; }
bool OrinInterface::OnTimer(int32_t) { return false; }

boost::shared_ptr<Cursor> OrinInterface::GetCurrentCursor() { return State().cursor; }
void OrinInterface::SetCurrentCursor(const boost::shared_ptr<Cursor>& cursor) { State().cursor = cursor; }
void OrinInterface::Draw() {}
void OrinInterface::RefreshCursors() {}
