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
  std::vector<std::string> calls;
};

InterfaceState& State() {
  static InterfaceState state;
  return state;
}

bool Record(const char* what, int a, int b) {
  std::vector<std::string>& calls = State().calls;
  if (calls.size() > 4096) calls.clear();
  calls.push_back(std::string(what) + " " + std::to_string(a) + " " + std::to_string(b));
  return false;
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

// Until the menus arrive nothing handles input: every entry point records and answers false.
bool OrinInterface::OnKey(uint16_t code) { return Record("key", code, 0); }
bool OrinInterface::OnMouseLeftDown(int x, int y) { return Record("leftdown", x, y); }
bool OrinInterface::OnMouseLeftDoubleClick(int x, int y) { return Record("leftdouble", x, y); }
bool OrinInterface::OnMouseLeftUp(int x, int y) { return Record("leftup", x, y); }
bool OrinInterface::OnMouseRightDown(int x, int y) { return Record("rightdown", x, y); }
bool OrinInterface::OnMouseRightUp(int x, int y) { return Record("rightup", x, y); }
bool OrinInterface::OnMouseCenterDown(int x, int y) { return Record("centerdown", x, y); }
bool OrinInterface::OnMouseCenterUp(int x, int y) { return Record("centerup", x, y); }
bool OrinInterface::OnMouseMove(int x, int y) { return Record("move", x, y); }
bool OrinInterface::OnMouseWheel(int32_t lParam, int, int direction) {
  return Record("wheel", static_cast<int16_t>(lParam & 0xFFFF), direction);
}
bool OrinInterface::OnTimer(int32_t) { return false; }
const std::vector<std::string>& OrinInterface::GetCalls() { return State().calls; }
void OrinInterface::ClearCalls() { State().calls.clear(); }

boost::shared_ptr<Cursor> OrinInterface::GetCurrentCursor() { return State().cursor; }
void OrinInterface::SetCurrentCursor(const boost::shared_ptr<Cursor>& cursor) {
  State().cursor = cursor;
}
void OrinInterface::Draw() {}
void OrinInterface::RefreshCursors() {}
