#pragma once
// Test doubles of the widget tree: a menu and a widget that write down every message
// they receive (as "leftdown 10 20", "key 319", "char 27", "wheel 5 6 1", "button 0 15 1",
// "timer 50", "draw 7", "reload", "removed" ...) into a shared list, and answer with a
// value the test chooses; and the level a window stands at in its tree.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/Timer.h"
#include "ui/KeyTranslation.h"
#include "ui/Menu.h"
#include "ui/OrinInterface.h"
#include "ui/Window.h"

namespace uitest {

using CallList = std::vector<std::string>;

// The levels from the window up to its tree's root, both counted.
inline int Level(const cWindow* window) {
  int level = 0;
  for (; window; window = window->GetParent()) ++level;
  return level;
}

// What both doubles record; `Window` is cWindow or Menu.
template <class Window>
class Recording : public Window {
 public:
  Recording(std::string label, CallList* calls) : m_label(std::move(label)), m_calls(calls) {}

  // What the message handlers answer; with `forward` they answer what the base class
  // does (asking the children) instead.
  int32_t m_answer = 0;
  bool m_forward = false;

#define VANTRELL_MOUSE_MESSAGE(name, word)            \
  int32_t name(int16_t x, int16_t y) override {       \
    Mouse(word, x, y);                                \
    return m_forward ? Window::name(x, y) : m_answer; \
  }
#include "ui/MouseMessages.def"
  int32_t OnMouseWheelMessage(int16_t x, int16_t y, int32_t step) override {
    Record("wheel " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(step));
    if (m_onInput) m_onInput();
    return m_forward ? Window::OnMouseWheelMessage(x, y, step) : m_answer;
  }
  int32_t OnKeyMessage(uint32_t key) override {
    Record((xIsTypedCharacter(key) ? "char " : "key ") + std::to_string(xKeyNumber(key)));
    if (m_onInput) m_onInput();
    return m_forward ? Window::OnKeyMessage(key) : m_answer;
  }
  int32_t OnTimerMessage(int32_t time) override {
    Record("timermessage " + std::to_string(time));
    return Window::OnTimerMessage(time);
  }
  int32_t OnGamepadButtonMessage(int32_t pad, int32_t input, int32_t pressed) override {
    Pad("button", pad, input, pressed);
    return m_forward ? Window::OnGamepadButtonMessage(pad, input, pressed) : m_answer;
  }
  int32_t OnGamepadSliderMessage(int32_t pad, int32_t input, int32_t value) override {
    Pad("slider", pad, input, value);
    return m_forward ? Window::OnGamepadSliderMessage(pad, input, value) : m_answer;
  }
  int32_t OnGamepadDPadMessage(int32_t pad, int32_t input, int32_t x, int32_t y) override {
    Pad("dpad", pad, input, x, y);
    return m_forward ? Window::OnGamepadDPadMessage(pad, input, x, y) : m_answer;
  }
  int32_t OnGamepadJoystickMessage(int32_t pad, int32_t input, int32_t x, int32_t y) override {
    Pad("stick", pad, input, x, y);
    return m_forward ? Window::OnGamepadJoystickMessage(pad, input, x, y) : m_answer;
  }
  int32_t OnGamepadMotionMessage(int32_t pad, int32_t input, int32_t value) override {
    Pad("motion", pad, input, value);
    return m_forward ? Window::OnGamepadMotionMessage(pad, input, value) : m_answer;
  }
  int32_t OnGamepadFocus(bool focused) override {
    Record(focused ? "focus" : "unfocus");
    return m_forward ? Window::OnGamepadFocus(focused) : m_answer;
  }
  void OnRemovedFromDesktop() override { Record("removed"); }
  int32_t xMessage_Draw() override {
    if (this->IsVisible()) Record("paint");
    if (m_onPaint) m_onPaint();
    return Window::xMessage_Draw();
  }
  std::function<void()> m_onPaint;
  // Run by the key, wheel and pad handlers after they record.
  std::function<void()> m_onInput;

 protected:
  int32_t Record(const std::string& what) {
    m_calls->push_back(m_label + ": " + what);
    return m_answer;
  }
  void Mouse(const char* what, int16_t x, int16_t y) {
    Record(std::string(what) + " " + std::to_string(x) + " " + std::to_string(y));
  }
  void Pad(const char* what, int32_t pad, int32_t input, int32_t a, int32_t b = INT32_MIN) {
    std::string text = std::string(what) + " " + std::to_string(pad) + " " + std::to_string(input) +
                       " " + std::to_string(a);
    if (b != INT32_MIN) text += " " + std::to_string(b);
    Record(text);
    if (m_onInput) m_onInput();
  }

 private:
  std::string m_label;
  CallList* m_calls;
};

// An active widget.
class RecordingWidget : public Recording<cWindow> {
 public:
  RecordingWidget(std::string label, CallList* calls) : Recording(std::move(label), calls) {
    SetActive(true);
  }
};

// A menu of no screen file: it reads as an empty screen, so it opens as it is.
class ScreenlessMenu : public Menu {
 public:
  int16_t ParseXMLFile() override { return 0; }
};

// The widget tests' stage: a menu of no screen file that routes keys, ticks, the wheel
// and the pads as a plain window does (the first child that handles them, no key or pad
// events of its own), so that the tests see what the widgets do.
class WidgetStageMenu : public ScreenlessMenu {
 public:
  int32_t OnKeyMessage(uint32_t key) override { return cWindow::OnKeyMessage(key); }
  int32_t OnTimerMessage(int32_t time) override { return cWindow::OnTimerMessage(time); }
  int32_t OnMouseWheelMessage(int16_t x, int16_t y, int32_t step) override {
    return cWindow::OnMouseWheelMessage(x, y, step);
  }
  int32_t OnGamepadButtonMessage(int32_t pad, int32_t input, int32_t pressed) override {
    return cWindow::OnGamepadButtonMessage(pad, input, pressed);
  }
  int32_t OnGamepadSliderMessage(int32_t pad, int32_t input, int32_t value) override {
    return cWindow::OnGamepadSliderMessage(pad, input, value);
  }
  int32_t OnGamepadDPadMessage(int32_t pad, int32_t input, int32_t x, int32_t y) override {
    return cWindow::OnGamepadDPadMessage(pad, input, x, y);
  }
  int32_t OnGamepadJoystickMessage(int32_t pad, int32_t input, int32_t x, int32_t y) override {
    return cWindow::OnGamepadJoystickMessage(pad, input, x, y);
  }
  int32_t OnGamepadMotionMessage(int32_t pad, int32_t input, int32_t value) override {
    return cWindow::OnGamepadMotionMessage(pad, input, value);
  }
};

// A menu (active and modal, as menus are made) that also records its frame, timer,
// reload and close calls; with `closeAnimation` its first Close only starts closing. It
// reads no screen file: its name is the label.
class RecordingMenu : public Recording<WidgetStageMenu> {
 public:
  RecordingMenu(const std::string& label, CallList* calls) : Recording(label, calls) {
    SetXMLFile(cString(label.c_str()));
    SetMenuName(cString(label.c_str()));
  }
  int16_t ParseXMLFile() override { return 0; }

  bool m_closeAnimation = false;

  int32_t OnDraw(int32_t time) override {
    Record("draw " + std::to_string(time));
    if (m_onDraw) m_onDraw();
    return 0;
  }
  int32_t OnTimer(int32_t time) override {
    Record("timer " + std::to_string(time));
    if (m_onTimer) m_onTimer();
    return 0;
  }
  void Reload() override { Record("reload"); }
  int16_t Close() override {
    if (IsOpen() && m_closeAnimation && !m_closing) {
      m_closing = true;
      Record("closing");
      return 0;
    }
    m_closing = false;
    if (IsOpen()) Record("close");
    return Menu::Close();
  }
  std::function<void()> m_onDraw;
  std::function<void()> m_onTimer;

 private:
  bool m_closing = false;
};

// The input service is one object for the process: a test starts from released mouse
// buttons and empty focus slots whatever the tests before it left.
inline void ResetInputService() {
  const bool mouse = OrinInterface::IsMouseActive();
  OrinInterface::SetIsMouseActive(true);
  OrinInterface::OnMouseLeftUp(0, 0);
  OrinInterface::OnMouseRightUp(0, 0);
  OrinInterface::OnMouseCenterUp(0, 0);
  OrinInterface::SetIsMouseActive(mouse);
  OrinInterface::ReleaseMouseCapture();
  OrinInterface::ClearKeyFocus();
  OrinInterface::ClearGamepadWidget();
}

// The game clock at a time of the test's choosing.
class FakeGameClock {
 public:
  FakeGameClock() {
    s_now = 0;
    cTimer::SetSystemTimeSource([] { return s_now; });
    xGetGameClock().Start();
  }
  ~FakeGameClock() {
    cTimer::SetSystemTimeSource(nullptr);
    xGetGameClock().Start();
  }
  // Advances the game clock by `ms` (at most 1000 per step, as the main loop does).
  void Advance(uint32_t ms) {
    while (ms > 0) {
      const uint32_t step = ms > 1000 ? 1000 : ms;
      s_now += step;
      xGetGameClock().Update();
      ms -= step;
    }
  }
  int32_t Now() const { return xGetGameClock().GetTime(); }

 private:
  static inline uint32_t s_now = 0;
};

}  // namespace uitest
