#pragma once
// The demo played in process: WinMain runs the game on a copy of the demo data, with a
// clock that every frame moves on by 17 ms, and a tour of steps gives it input (keys,
// clicks, a virtual pad), waits for what it shows (a menu in front, a log line) and takes
// screenshots to check. Every wait counts frames of the game clock, never time of its own.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/OrinPlatform.h"
#include "app/VantrellApplication.h"
#include "app/WinMain.h"
#include "compat/window/Window.h"
#include "compat/xinput/VirtualPad.h"
#include "foundation/SettingsRegistry.h"
#include "foundation/String.h"
#include "foundation/Timer.h"
#include "menus/OptionsMenu.h"
#include "options/OptionsManager.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/FreshPlatform.h"
#include "tests/support/Paths.h"
#include "ui/Desktop.h"
#include "ui/Menu.h"
#include "ui/OrinInterface.h"
#include "zorn/OrinGraphics.h"
#include "zorn/models.h"
#include "zorn/texture_cache.h"

namespace demotour {

using apptest::FakeNow;

// The name of the menu at the front of the desktop ("" when none is open), passing over
// the tour's notices, which stand in front of the screen they tell about without taking
// its input, and the screens of no input of their own that stand in front of a screen to
// give it keys (the options, the questions) or clicks (the cut scene, the loading sign).
inline Menu* FrontScreen();
inline std::string FrontMenu() {
  Menu* front = FrontScreen();
  return front ? cString(front->GetName()).ToUTF8() : std::string();
}

// The game's class, whose frame hook hands each frame to the test, and its draw hook
// each frame's draw once the menus and the scripts have had theirs (what the frame then
// shows); it gives up after many frames.
class TestGame : public VantrellApplication {
 public:
  void OnFrame() override {
    VantrellApplication::OnFrame();
    FakeNow() += 17;
    ++m_turns;
    if (m_onFrame) m_onFrame();
    if (m_turns > m_turnLimit) xGetPlatform()->Quit(99);
  }
  void Draw(bool gcOnly) override {
    VantrellApplication::Draw(gcOnly);
    if (m_onDraw) m_onDraw();
  }
  std::function<void()> m_onFrame;
  std::function<void()> m_onDraw;
  int m_turns = 0;
  int m_turnLimit = 5000;
};

inline void Post(plat::MessageKind kind, uint32_t virtualKey) {
  plat::Message message;
  message.kind = kind;
  message.window = xGetPlatform()->GetWindow();
  message.time = plat::MessageClockMs();
  message.virtualKey = virtualKey;
  plat::PostMessage(message);
}

// A key as the system reports it: pressed, the character it types if any, released.
inline void Key(uint32_t virtualKey, bool down, char16_t character = 0) {
  Post(down ? plat::MessageKind::KeyDown : plat::MessageKind::KeyUp, virtualKey);
  if (down && character) {
    plat::Message typed;
    typed.kind = plat::MessageKind::Char;
    typed.window = xGetPlatform()->GetWindow();
    typed.time = plat::MessageClockMs();
    typed.character = character;
    plat::PostMessage(typed);
  }
}

// A pointer message at a point of the virtual screen, in the window's client pixels
// (the window shows the virtual screen scaled to its client area, whatever its size).
inline void MouseAt(plat::MessageKind kind, int x, int y) {
  OrinPlatform* platform = xGetPlatform();
  const plat::Rect client = plat::GetClientRect(platform->GetWindow());
  plat::Message message;
  message.kind = kind;
  message.window = platform->GetWindow();
  message.time = plat::MessageClockMs();
  message.x = x * client.right / platform->GetVirtualWidth();
  message.y = y * client.bottom / platform->GetVirtualHeight();
  if (kind == plat::MessageKind::LButtonDown) message.mouseKeys = plat::MouseKeyLeft;
  if (kind == plat::MessageKind::RButtonDown) message.mouseKeys = plat::MouseKeyRight;
  plat::PostMessage(message);
}

// Where a wide screen puts the 1024 x 768 layout: its side offset.
inline int LayoutOffset() { return (xGetPlatform()->GetVirtualWidth() - 1024) / 2; }

// The menu in front (a notice and the screens in front that only pass input on passed
// over), or null.
inline Menu* FrontScreen() {
  cDesktop* desktop = cDesktop::GetInstance();
  for (Menu* menu = desktop->GetFirstMenu(); menu; menu = desktop->GetNextMenu(menu)) {
    const std::string name = cString(menu->GetName()).ToUTF8();
    if (name != "Notice" && name != "OptionKeys" && name != "AnswerKeys" &&
        name != "CutSceneSkip" && name != "LoadingClicks")
      return menu;
  }
  return nullptr;
}

// Whether a menu of the name is open on the desktop.
inline bool IsOpen(const std::string& name) {
  cDesktop* desktop = cDesktop::GetInstance();
  for (Menu* menu = desktop->GetFirstMenu(); menu; menu = desktop->GetNextMenu(menu))
    if (cString(menu->GetName()).ToUTF8() == name) return true;
  return false;
}

// Whether a loading sign stands in front with its line below the bar shown (its answer to
// something pressed).
inline bool LoadingSignAnswers() {
  if (FrontMenu() != "Loading") return false;
  cWindow* line = FrontScreen()->GetWidget(cString(u"str_wait"));
  return line && line->IsVisible();
}

// The name of the widget the keys and the pad highlight ("" when none is).
inline std::string Highlighted() {
  cWindow* widget = OrinInterface::GetGamepadWidget();
  return widget ? cString(widget->GetName()).ToUTF8() : std::string();
}

// Whether the widget gallery's frame (its four bars, three units outside the control)
// stands round the control of the front menu.
inline void ExpectFramed(const char16_t* control) {
  Menu* screen = FrontScreen();
  cWindow* frame = screen ? screen->GetWidget(cString(u"icon_focus_top")) : nullptr;
  cWindow* widget = screen ? screen->GetWidget(cString(control)) : nullptr;
  ASSERT_TRUE(frame && widget) << cString(control).ToUTF8();
  EXPECT_EQ(frame->GetX(), widget->GetX() - 3) << cString(control).ToUTF8();
  EXPECT_EQ(frame->GetY(), widget->GetY() - 3) << cString(control).ToUTF8();
}

// The middle of a widget of the front menu, on the virtual screen; false when the front
// menu has no such widget.
inline bool WidgetMiddle(const char16_t* widgetName, int* x, int* y) {
  Menu* front = FrontScreen();
  cWindow* widget = front ? front->GetWidget(cString(widgetName)) : nullptr;
  if (!widget) return false;
  *x = widget->GetAbsoluteX() + widget->GetWidth() / 2;
  *y = widget->GetAbsoluteY() + widget->GetHeight() / 2;
  return true;
}

// The pointer over the middle of a widget of the front menu with a button pressed or
// released.
inline void Mouse(plat::MessageKind kind, const char16_t* widgetName) {
  int x = 0, y = 0;
  ASSERT_TRUE(WidgetMiddle(widgetName, &x, &y))
      << cString(widgetName).ToUTF8() << " in " << FrontMenu();
  MouseAt(kind, x, y);
}

// The settings and the options read anew, as a new process would: what an earlier run in
// this process saved is not taken for the next run's. The options screen goes too: it
// binds its widgets to the options once, at its first opening, and would go on choosing
// for the options of the earlier run (a click's choice lost, OK applying nothing).
inline void ReadOptionsAnew() {
  if (OptionsMenu::HasInstance()) {
    OptionsMenu::GetInstance()->Close();
    OptionsMenu::DestroyInstance();
  }
  SettingsRegistry::DestroyInstance();
  OptionsManager::DestroyInstance();
}

// The pictures and models the graphics layer keeps by name let go, as a new process starts
// without them: kept, they would name the textures of an earlier run's device, whose
// numbers the next device gives to other pictures (a beam drawn with a glyph sheet).
inline void ForgetCachedPictures() {
  zorn::caching::clear_texture_cache();
  zorn::models::clear_model_cache();
}

// A copy of the demo data in a folder of its own, with the game's folders beside it; the
// game starts windowed, so that the window takes the size "-r" asks for.
class DemoRun : public ::testing::Test {
 protected:
  void SetUp() override {
    m_root = apptest::EnterCopyOf(std::string(vantrelltest::SourceDir()) + "/demo",
                                  "/tmp/vantrell-demomenu-XXXXXX", &m_previous);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("VANTRELL_DOCUMENTS_DIR", (m_root + "/docs").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (m_root + "/config").c_str(), 1);
    // Windowed (the setting "screen" 1), so that the window takes the size "-r" asks for
    // and clicks are scaled from its client area to the virtual screen.
    std::filesystem::create_directories(m_root + "/config/Morvane/Vantrell");
    std::ofstream(m_root + "/config/Morvane/Vantrell/settings")
        << "# settings: kind, name, value; one value a line\nnumber \"screen\" 1\n";
    setenv("XDG_RUNTIME_DIR", m_root.c_str(), 1);
    ReadOptionsAnew();
    ForgetCachedPictures();
    cTimer::SetSystemTimeSource(&apptest::ReadFakeNow);
    plat::SetMessageClock(&apptest::ReadFakeNow);
  }
  void TearDown() override {
    Drain();
    cTimer::SetSystemTimeSource(nullptr);
    plat::SetMessageClock(nullptr);
    EXPECT_EQ(chdir(m_previous.c_str()), 0);
    const std::string remove = "rm -rf '" + m_root + "'";
    EXPECT_EQ(std::system(remove.c_str()), 0);
  }

 public:
  std::string Log() const {
    return apptest::ReadFile(m_root + "/docs/Vantrell/Debug Logs/Vantrell.txt");
  }
  // Where the game wrote its n-th screenshot (from 1): the documents folder's
  // "Vantrell/Screenshots".
  std::string ScreenshotPath(int n) const {
    char name[32];
    std::snprintf(name, sizeof name, "Screen%03d.bmp", n);
    return m_root + "/docs/Vantrell/Screenshots/" + name;
  }
  // With VANTRELL_TOUR_SHOTS naming a folder, the n-th screenshot is copied there under
  // the test's name and what it shows, for a person to look at.
  void KeepScreenshot(int n, const std::string& what) const {
    const char* folder = std::getenv("VANTRELL_TOUR_SHOTS");
    if (!folder || !*folder) return;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "." + test->name() + "." +
                       std::to_string(n) + "." + what + ".bmp";
    for (char& c : name)
      if (c == '/' || c == ' ') c = '_';
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    std::filesystem::copy_file(ScreenshotPath(n), std::string(folder) + "/" + name,
                               std::filesystem::copy_options::overwrite_existing, ignored);
  }

 protected:
  // The quit that ended a run is still posted (the main loop stops at the platform's own
  // flag without taking it), and so may be input no run read: the next run starts with
  // none of it.
  static void Drain() {
    for (int taken = 0; taken < 10000; ++taken) {
      if (plat::PumpMessage() == plat::PumpResult::Idle) break;
    }
  }
  // Ready for another run of the game in the same folders, as after a restart.
  void Restart() {
    Drain();
    ForgetCachedPictures();
    m_platform.reset();
    m_platform = std::make_unique<apptest::FreshPlatform>();
  }

  std::string m_root;
  std::string m_previous;
  std::unique_ptr<apptest::FreshPlatform> m_platform = std::make_unique<apptest::FreshPlatform>();
};

// A screenshot: a 24-bit bottom-up BMP of any size.
struct Shot {
  int width = 0;
  int height = 0;
  std::string bmp;

  bool Read(const std::string& bytes) {
    if (bytes.size() < 54) return false;
    auto u32 = [&](size_t at) {
      return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
             uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
    };
    width = int(u32(18));
    height = int(u32(22));
    if (width <= 0 || height <= 0 || bytes.size() < 54 + size_t(Stride()) * size_t(height))
      return false;
    bmp = bytes;
    return true;
  }
  int Stride() const { return (width * 3 + 3) & ~3; }
  // The pixel as RGB; outside the picture an impossible colour.
  uint32_t Rgb(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0xFF000000u;
    const size_t at = 54 + size_t(height - 1 - y) * size_t(Stride()) + size_t(x) * 3;
    return uint32_t(uint8_t(bmp[at + 2])) << 16 | uint32_t(uint8_t(bmp[at + 1])) << 8 |
           uint8_t(bmp[at]);
  }
};

// Whether two colours are within the tolerance in every channel.
inline bool Close(uint32_t a, uint32_t b, int tolerance = 12) {
  for (int shift = 0; shift < 24; shift += 8)
    if (std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) > tolerance) return false;
  return true;
}

inline bool Dark(uint32_t c) { return Close(c, 0x000000u, 8); }

// Colours of the demo's pictures (tools/ makes them).
constexpr uint32_t kPanel = 0x28405Cu;         // the menus' panel
constexpr uint32_t kButton = 0x3C6E9Eu;        // a button at rest
constexpr uint32_t kHighlight = 0x5A90C8u;     // the highlighted button
constexpr uint32_t kBeaconStripe = 0xE8B040u;  // the lit stripes of the beacon model
constexpr uint32_t kLoadingPanel = 0x3A5F8Fu;  // the loading screen's panel

// How many pixels of the rectangle (right and bottom excluded) satisfy the test.
inline int Count(const Shot& shot, int left, int top, int right, int bottom,
                 const std::function<bool(uint32_t)>& test) {
  int count = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) count += test(shot.Rgb(x, y)) ? 1 : 0;
  return count;
}

// A run of the game played by a list of steps, one at a time: each runs every frame until
// it answers true. A step waits for what the game shows (a menu in front, a log line), or
// gives input, or takes a screenshot and checks it; no step waits a time of its own
// beyond frames of rest for the screens' animations.
class Tour {
 public:
  using Check = std::function<void(const Shot& shot)>;

  Tour(DemoRun& run, TestGame& game) : m_run(run) {
    game.m_turnLimit = 12000;
    game.m_onFrame = [this] { Frame(); };
    game.m_onDraw = [this] { Drawn(); };
  }

  // Waits until the menu has been in front for a rest of frames.
  void Front(const std::string& name) {
    Add("front " + name, [this, name] {
      m_steady = FrontMenu() == name ? m_steady + 1 : 0;
      return m_steady >= kRest;
    });
  }
  void Rest(int frames) {
    Add("rest", [this, frames] { return ++m_steady >= frames; });
  }
  // Waits until the log holds the line after the last input.
  void Logged(const std::string& line) {
    Add("log " + line, [this, line] {
      return ++m_steady % 5 == 0 && m_run.Log().find(line, m_mark) != std::string::npos;
    });
  }
  // A key pressed and released; the character it types if any.
  void Press(uint32_t virtualKey, char16_t character = 0) {
    Once(
        "press", [virtualKey, character] { Key(virtualKey, true, character); }, true);
    Once(
        "release", [virtualKey] { Key(virtualKey, false); }, false);
  }
  // Tab as the system sends it: the key, the character it types, the release; with Shift
  // held around them when asked.
  void Tab(bool shift) {
    Once(
        "tab",
        [shift] {
          if (shift) Key(plat::vk::Shift, true);
          Key(plat::vk::Tab, true, u'\t');
          Key(plat::vk::Tab, false);
          if (shift) Key(plat::vk::Shift, false);
        },
        true);
  }
  // Alt+Enter as the system sends it: the system keys of Alt and Enter, the Enter it types
  // with Alt held, the releases.
  void AltEnter() {
    Once(
        "alt+enter",
        [] {
          Post(plat::MessageKind::SysKeyDown, plat::vk::LMenu);
          Post(plat::MessageKind::SysKeyDown, plat::vk::Return);
          plat::Message typed;
          typed.kind = plat::MessageKind::Char;
          typed.window = xGetPlatform()->GetWindow();
          typed.time = plat::MessageClockMs();
          typed.character = u'\r';
          plat::PostMessage(typed);
          Post(plat::MessageKind::SysKeyUp, plat::vk::Return);
          Post(plat::MessageKind::KeyUp, plat::vk::LMenu);
        },
        true);
  }
  // A letter key: its virtual key is its upper-case letter, it types the lower case.
  void Letter(char letter) { Press(uint32_t(letter - 'a' + 'A'), char16_t(letter)); }
  void Pad(plat::VirtualPad* pad, plat::VirtualPad::Button button) {
    Once(
        "pad down", [pad, button] { pad->SetButton(button, true); }, true, 8);
    Once(
        "pad up", [pad, button] { pad->SetButton(button, false); }, false, 8);
  }
  // The pointer moved to a point of the 1024 x 768 layout (a wide screen's offset added).
  void MoveTo(int x, int y) {
    Once(
        "move", [x, y] { MouseAt(plat::MessageKind::MouseMove, LayoutOffset() + x, y); }, false);
  }
  // A click at a point of the 1024 x 768 layout.
  void Click(int x, int y) {
    for (plat::MessageKind kind : {plat::MessageKind::MouseMove, plat::MessageKind::LButtonDown,
                                   plat::MessageKind::LButtonUp}) {
      Once(
          "click", [kind, x, y] { MouseAt(kind, LayoutOffset() + x, y); },
          kind == plat::MessageKind::MouseMove);
    }
  }
  // A click on a widget of the menu in front.
  void ClickWidget(const char16_t* name) {
    for (plat::MessageKind kind : {plat::MessageKind::MouseMove, plat::MessageKind::LButtonDown,
                                   plat::MessageKind::LButtonUp})
      Once(
          "click widget", [kind, name] { Mouse(kind, name); },
          kind == plat::MessageKind::MouseMove);
  }
  // A right click on a widget of the menu in front (a little left of its middle); the
  // point is taken before the click, which may open a menu in front.
  void RightClickWidget(const char16_t* name) {
    auto at = std::make_shared<std::pair<int, int>>();
    for (plat::MessageKind kind : {plat::MessageKind::MouseMove, plat::MessageKind::RButtonDown,
                                   plat::MessageKind::RButtonUp})
      Once(
          "right click widget",
          [kind, name, at] {
            if (kind == plat::MessageKind::MouseMove) {
              ASSERT_TRUE(WidgetMiddle(name, &at->first, &at->second)) << cString(name).ToUTF8();
              at->first -= 40;
            }
            MouseAt(kind, at->first, at->second);
          },
          kind == plat::MessageKind::MouseMove);
  }
  // The input again every few frames until the log holds the line (after the first
  // input): clicking or pressing through a conversation or a scene.
  void Until(const std::string& line, std::function<void()> input, int every = 10) {
    Add("until " + line, [this, line, input, every] {
      if (m_steady == 0) m_mark = m_run.Log().size();
      if (m_steady++ % every != 0) return false;
      if (m_steady > 1 && m_run.Log().find(line, m_mark) != std::string::npos) return true;
      input();
      return false;
    });
  }
  // Any action, once.
  void Do(const std::string& label, std::function<void()> action) {
    Add(label, [action] {
      action();
      return true;
    });
  }
  // Escape on the main menu asks whether to quit; Enter answers yes and the game ends
  // (the last step: no frame follows it).
  void Quit() {
    Press(plat::vk::Escape, 27);
    Logged("Main menu: butt_quit");
    Front("YesNoMenu");
    Do("Enter", [] {
      Key(plat::vk::Return, true, u'\r');
      Key(plat::vk::Return, false);
    });
  }
  // A screenshot of the next frame, handed to the check once written.
  void Shot(const std::string& what, const Check& check) {
    ShotWhen(
        what, [] { return true; }, check);
  }
  // A screenshot of the frame in which the condition first holds (asked each frame),
  // handed to the check once written.
  void ShotWhen(const std::string& what, std::function<bool()> ready, const Check& check) {
    auto number = std::make_shared<int>(0);
    Add("screenshot " + what, [this, what, ready, check, number] {
      if (m_steady == 0) {
        if (!ready()) return false;
        ++m_steady;
        *number = RequestShot();
        return false;
      }
      return Checked(what, *number, check);
    });
  }
  // A screenshot of the first frame in which the condition holds (asked as each frame is
  // drawn, once the menus' and the scripts' draw handlers have run, so that the shot shows
  // what the condition saw, even where another thread (the loading screen's worker) moves
  // it on; asked from the first frame on, whichever step the tour is at: for a frame that
  // comes between two steps, such as the first frame of a screen the game builds by
  // itself), handed to the check once written. The tour is unfinished until it is checked.
  void ShotOfFirstFrame(const std::string& what, std::function<bool()> ready, const Check& check) {
    m_watches.push_back({what, std::move(ready), check, 0, false});
  }
  // Where the run stopped: "" once every step ran.
  std::string Unfinished() const {
    for (const Watch& watch : m_watches)
      if (!watch.checked) return "screenshot " + watch.what + " (never taken)";
    return m_at < m_steps.size() ? m_steps[m_at].first + " (in front: " + m_front + ")"
                                 : std::string();
  }

 private:
  static constexpr int kRest = 20;

  void Add(const std::string& label, std::function<bool()> step) {
    m_steps.emplace_back(label, std::move(step));
  }
  // Input given once, then a few frames for the game to take it; an input that starts
  // something marks the log, so that the lines waited for next are looked for after it.
  void Once(const std::string& label, std::function<void()> input, bool marks, int rest = 3) {
    Add(label, [this, input, marks, rest] {
      if (m_steady++ == 0) {
        if (marks) m_mark = m_run.Log().size();
        input();
      }
      return m_steady > rest;
    });
  }
  // The number of the screenshot the next draw (or the draw under way) writes.
  int RequestShot() {
    if (!m_shotAsked) {
      xGetGraphics()->RequestScreenshot();
      m_shotAsked = true;
      ++m_shots;
    }
    return m_shots;
  }
  // Whether the screenshot has been written; once it has, it is checked.
  bool Checked(const std::string& what, int number, const Check& check) {
    demotour::Shot shot;
    if (!shot.Read(apptest::ReadFile(m_run.ScreenshotPath(number)))) return false;
    m_run.KeepScreenshot(number, what);
    SCOPED_TRACE(what);
    check(shot);
    return true;
  }
  void Frame() {
    m_front = FrontMenu();
    for (Watch& watch : m_watches) {
      if (watch.number != 0 && !watch.checked)
        watch.checked = Checked(watch.what, watch.number, watch.check);
    }
    if (m_at >= m_steps.size()) return;
    if (m_steps[m_at].second()) ++m_at, m_steady = 0;
  }
  // A frame's draw, before its widgets: the watches asked; the screenshot asked for is
  // written at the end of this draw.
  void Drawn() {
    for (Watch& watch : m_watches) {
      if (watch.number == 0 && watch.ready()) watch.number = RequestShot();
    }
    m_shotAsked = false;
  }

  struct Watch {
    std::string what;
    std::function<bool()> ready;
    Check check;
    int number;  // of its screenshot, once asked for
    bool checked;
  };

  DemoRun& m_run;
  std::vector<std::pair<std::string, std::function<bool()>>> m_steps;
  size_t m_at = 0;
  int m_steady = 0;
  int m_shots = 0;           // screenshots asked for
  bool m_shotAsked = false;  // one asked for that no draw has written yet
  std::vector<Watch> m_watches;
  size_t m_mark = 0;
  std::string m_front;
};

// Runs the game at the resolution ("-r"); answers its exit code.
inline int RunGame(TestGame&, const char* resolution = "640x480") {
  const char* argv[] = {"vantrell", "-r", resolution};
  return WinMain(nullptr, 3, argv);
}

}  // namespace demotour
