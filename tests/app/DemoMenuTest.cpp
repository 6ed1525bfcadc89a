// The demo in process: WinMain runs the game on a copy of the demo data on SDL's
// offscreen driver, in a 640x480 window, with a clock that every frame moves on by 17 ms.
// Once the main menu is up, a way of choosing its World button (a table of inputs: Down
// then Enter, a click on the button, a virtual pad's d-pad down then A) must bring the
// world screen to the front, and Escape must bring the main menu back. The tour then
// visits every screen of the main menu with key presses (and the world with the pad),
// checking at each the log and a screenshot of that screen's own content, and a save made
// in one run is loaded by Continue in the next.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "app/OrinPlatform.h"
#include "app/VantrellApplication.h"
#include "app/WinMain.h"
#include "compat/window/Window.h"
#include "compat/xinput/VirtualPad.h"
#include "foundation/String.h"
#include "foundation/Timer.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/FreshPlatform.h"
#include "ui/Desktop.h"
#include "ui/Menu.h"
#include "zorn/OrinGraphics.h"

using apptest::FakeNow;

namespace {

// The name of the menu at the front of the desktop ("" when none is open).
std::string FrontMenu() {
  Menu* front = cDesktop::GetInstance()->GetCurrentMenu();
  return front ? cString(front->GetName()).ToUTF8() : std::string();
}

// The game's class, whose frame hook hands each frame to the test; it gives up after
// many frames.
class TestGame : public VantrellApplication {
 public:
  void OnFrame() override {
    VantrellApplication::OnFrame();
    FakeNow() += 17;
    ++m_turns;
    if (m_onFrame) m_onFrame();
    if (m_turns > m_turnLimit) xGetPlatform()->Quit(99);
  }
  std::function<void()> m_onFrame;
  int m_turns = 0;
  int m_turnLimit = 5000;
};

void Post(plat::MessageKind kind, uint32_t virtualKey) {
  plat::Message message;
  message.kind = kind;
  message.window = xGetPlatform()->GetWindow();
  message.time = plat::MessageClockMs();
  message.virtualKey = virtualKey;
  plat::PostMessage(message);
}

// A key as the system reports it: pressed, the character it types if any, released.
void Key(uint32_t virtualKey, bool down, char16_t character = 0) {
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

// The pointer over the middle of a widget of the front menu, in the window's client
// pixels (the window shows the virtual screen scaled to its size), with the left button
// pressed or released.
void Mouse(plat::MessageKind kind, const char16_t* widgetName) {
  Menu* front = cDesktop::GetInstance()->GetCurrentMenu();
  cWindow* widget = front ? front->GetWidget(cString(widgetName)) : nullptr;
  ASSERT_NE(widget, nullptr);
  OrinPlatform* platform = xGetPlatform();
  EXPECT_EQ(platform->GetWidth(), 640) << "the click is scaled to the virtual screen";
  const int x = widget->GetAbsoluteX() + widget->GetWidth() / 2;
  const int y = widget->GetAbsoluteY() + widget->GetHeight() / 2;
  plat::Message message;
  message.kind = kind;
  message.window = platform->GetWindow();
  message.time = plat::MessageClockMs();
  message.x = x * platform->GetWidth() / platform->GetVirtualWidth();
  message.y = y * platform->GetHeight() / platform->GetVirtualHeight();
  if (kind == plat::MessageKind::LButtonDown) message.mouseKeys = plat::MouseKeyLeft;
  plat::PostMessage(message);
}

using Step = std::function<void(plat::VirtualPad*)>;

struct InputCase {
  const char* name;
  bool usesPad;
  std::vector<Step> steps;  // one every few frames
};

void PrintTo(const InputCase& input, std::ostream* out) { *out << input.name; }

const InputCase kCases[] = {
    {"Down then Enter",
     false,
     {[](plat::VirtualPad*) { Key(plat::vk::Down, true); },
      [](plat::VirtualPad*) { Key(plat::vk::Down, false); },
      [](plat::VirtualPad*) { Key(plat::vk::Return, true, u'\r'); },
      [](plat::VirtualPad*) { Key(plat::vk::Return, false); }}},
    {"a click on World",
     false,
     {[](plat::VirtualPad*) { Mouse(plat::MessageKind::MouseMove, u"butt_world"); },
      [](plat::VirtualPad*) { Mouse(plat::MessageKind::LButtonDown, u"butt_world"); },
      [](plat::VirtualPad*) { Mouse(plat::MessageKind::LButtonUp, u"butt_world"); }}},
    {"pad down then A",
     true,
     {[](plat::VirtualPad* pad) { pad->SetButton(plat::VirtualPad::Button::DPadDown, true); },
      [](plat::VirtualPad* pad) { pad->SetButton(plat::VirtualPad::Button::DPadDown, false); },
      [](plat::VirtualPad* pad) { pad->SetButton(plat::VirtualPad::Button::A, true); },
      [](plat::VirtualPad* pad) { pad->SetButton(plat::VirtualPad::Button::A, false); }}},
};

// A copy of the demo data in a folder of its own, with the game's folders beside it.
class DemoRun : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vantrell-demomenu-XXXXXX";
    m_root = mkdtemp(pattern);
    const std::string copy =
        "cp -r '" + std::string(VANTRELL_SOURCE_ROOT) + "/demo' '" + m_root + "/demo'";
    ASSERT_EQ(std::system(copy.c_str()), 0);
    char* cwd = getcwd(nullptr, 0);
    m_previous = cwd ? cwd : "/";
    free(cwd);
    ASSERT_EQ(chdir((m_root + "/demo").c_str()), 0);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("VANTRELL_DOCUMENTS_DIR", (m_root + "/docs").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (m_root + "/config").c_str(), 1);
    // Windowed (the setting "screen" 1), so that the window takes the size "-r" asks for
    // and clicks are scaled from its client area to the virtual screen.
    std::filesystem::create_directories(m_root + "/config/Morvane/Vantrell");
    std::ofstream(m_root + "/config/Morvane/Vantrell/settings")
        << "# settings: kind, name, value; one value a line\nnumber \"screen\" 1\n";
    setenv("XDG_RUNTIME_DIR", m_root.c_str(), 1);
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
    m_platform.reset();
    m_platform = std::make_unique<apptest::FreshPlatform>();
  }

  std::string m_root;
  std::string m_previous;
  std::unique_ptr<apptest::FreshPlatform> m_platform = std::make_unique<apptest::FreshPlatform>();
};

class DemoMenuTest : public DemoRun, public ::testing::WithParamInterface<InputCase> {};

TEST_P(DemoMenuTest, BringsTheWorldToTheFrontAndEscapeGoesBack) {
  const InputCase& input = GetParam();
  std::unique_ptr<plat::VirtualPad> pad;
  if (input.usesPad) {
    pad = std::make_unique<plat::VirtualPad>();
    ASSERT_TRUE(pad->ok()) << plat::VirtualPad::Error();
  }
  // Frames of rest between steps: longer than the menus' open and close animations.
  constexpr int kRest = 20;
  enum class Stage { WaitForMainMenu, Choose, WaitForWorld, Escape, WaitForMainMenuAgain };
  Stage stage = Stage::WaitForMainMenu;
  int since = 0;
  size_t step = 0;
  bool worldInFront = false;
  bool mainMenuBack = false;
  std::string frontAfterInput;
  TestGame game;
  game.m_onFrame = [&] {
    ++since;
    const std::string front = FrontMenu();
    switch (stage) {
      case Stage::WaitForMainMenu:
        if (front != "MainMenu") since = 0;
        if (since >= kRest) stage = Stage::Choose, since = 0;
        break;
      case Stage::Choose:
        if (since % 3 != 0) break;
        input.steps[step](pad.get());
        if (++step == input.steps.size()) stage = Stage::WaitForWorld, since = 0;
        break;
      case Stage::WaitForWorld:
        if (since < kRest) break;
        frontAfterInput = front;
        worldInFront = front == "World";
        if (!worldInFront) return xGetPlatform()->Quit(1);
        stage = Stage::Escape, since = 0;
        Key(plat::vk::Escape, true, 27);
        break;
      case Stage::Escape:
        Key(plat::vk::Escape, false);
        stage = Stage::WaitForMainMenuAgain, since = 0;
        break;
      case Stage::WaitForMainMenuAgain:
        if (since < kRest) break;
        mainMenuBack = front == "MainMenu";
        xGetPlatform()->Quit(mainMenuBack ? 0 : 2);
        break;
    }
  };
  const char* argv[] = {"vantrell", "-r", "640x480"};
  const int code = WinMain(nullptr, 3, argv);
  EXPECT_TRUE(worldInFront) << input.name << ": in front after the input: \"" << frontAfterInput
                              << "\"";
  EXPECT_TRUE(mainMenuBack) << input.name;
  EXPECT_EQ(code, 0);
  const std::string log = Log();
  EXPECT_NE(log.find("Main menu: butt_world"), std::string::npos) << input.name;
  EXPECT_EQ(log.find("Main menu: butt_quit"), std::string::npos) << input.name;
}

std::string CaseName(const ::testing::TestParamInfo<InputCase>& info) {
  static const char* const kNames[] = {"DownEnter", "Click", "PadDownA"};
  return kNames[info.index];
}

INSTANTIATE_TEST_SUITE_P(Inputs, DemoMenuTest, ::testing::ValuesIn(kCases), CaseName);


// A pixel of a 640 x 480 screenshot (rows bottom first, three bytes a pixel, BGR) as RGB.
uint32_t Rgb(const std::string& bmp, int x, int y) {
  const size_t at = 54 + size_t(479 - y) * 1920 + size_t(x) * 3;
  if (at + 3 > bmp.size()) return 0xFF000000u;
  return uint32_t(uint8_t(bmp[at + 2])) << 16 | uint32_t(uint8_t(bmp[at + 1])) << 8 |
         uint8_t(bmp[at]);
}

// Whether two colours are within the tolerance in every channel.
bool Close(uint32_t a, uint32_t b, int tolerance = 12) {
  for (int shift = 0; shift < 24; shift += 8)
    if (std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) > tolerance) return false;
  return true;
}

// How many pixels of the rectangle satisfy the test.
int Count(const std::string& bmp, int left, int top, int right, int bottom,
          const std::function<bool(uint32_t)>& test) {
  int count = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) count += test(Rgb(bmp, x, y)) ? 1 : 0;
  return count;
}

// A run of the game played by a list of steps, one at a time: each runs every frame until
// it answers true. A step waits for what the game shows (a menu in front, a log line), or
// gives input, or takes a screenshot and checks it; no step waits a time of its own
// beyond frames of rest for the screens' animations.
class Tour {
 public:
  using Check = std::function<void(const std::string& bmp)>;

  Tour(DemoRun& run, TestGame& game) : m_run(run), m_game(game) {
    game.m_turnLimit = 8000;
    game.m_onFrame = [this] { Frame(); };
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
    Once("press", [virtualKey, character] { Key(virtualKey, true, character); }, true);
    Once("release", [virtualKey] { Key(virtualKey, false); }, false);
  }
  // A letter key: its virtual key is its upper-case letter, it types the lower case.
  void Letter(char letter) { Press(uint32_t(letter - 'a' + 'A'), char16_t(letter)); }
  void Pad(plat::VirtualPad* pad, plat::VirtualPad::Button button) {
    Once("pad down", [pad, button] { pad->SetButton(button, true); }, true, 8);
    Once("pad up", [pad, button] { pad->SetButton(button, false); }, false, 8);
  }
  // A click at a point of the 1024 x 768 virtual screen.
  void Click(int x, int y) {
    for (plat::MessageKind kind : {plat::MessageKind::MouseMove, plat::MessageKind::LButtonDown,
                                   plat::MessageKind::LButtonUp}) {
      Once("click", [kind, x, y] {
        OrinPlatform* platform = xGetPlatform();
        plat::Message message;
        message.kind = kind;
        message.window = platform->GetWindow();
        message.time = plat::MessageClockMs();
        message.x = x * platform->GetWidth() / platform->GetVirtualWidth();
        message.y = y * platform->GetHeight() / platform->GetVirtualHeight();
        if (kind == plat::MessageKind::LButtonDown) message.mouseKeys = plat::MouseKeyLeft;
        plat::PostMessage(message);
      }, kind == plat::MessageKind::MouseMove);
    }
  }
  // A click on a widget of the menu in front.
  void ClickWidget(const char16_t* name) {
    for (plat::MessageKind kind : {plat::MessageKind::MouseMove, plat::MessageKind::LButtonDown,
                                   plat::MessageKind::LButtonUp})
      Once("click widget", [kind, name] { Mouse(kind, name); }, kind == plat::MessageKind::MouseMove);
  }
  // Escape on the main menu, the last step: the game ends with it.
  void Quit() {
    Add("quit", [this] {
      m_mark = m_run.Log().size();
      Key(plat::vk::Escape, true, 27);
      return true;
    });
  }
  // A screenshot of the next frame, handed to the check once written.
  void Shot(const std::string& what, const Check& check) {
    Add("screenshot " + what, [this, what, check] {
      char name[32];
      std::snprintf(name, sizeof name, "Screen%03d.bmp", m_shots + 1);
      if (m_steady++ == 0) {
        xGetGraphics()->RequestScreenshot();
        return false;
      }
      const std::string bmp = apptest::ReadFile(name);
      if (bmp.size() < 54 + 640 * 480 * 3) return false;
      ++m_shots;
      SCOPED_TRACE(what);
      check(bmp);
      return true;
    });
  }
  // Where the run stopped: "" once every step ran.
  std::string Unfinished() const {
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
  void Frame() {
    m_front = FrontMenu();
    if (m_at >= m_steps.size()) return;
    if (m_steps[m_at].second()) ++m_at, m_steady = 0;
  }

  DemoRun& m_run;
  TestGame& m_game;
  std::vector<std::pair<std::string, std::function<bool()>>> m_steps;
  size_t m_at = 0;
  int m_steady = 0;
  int m_shots = 0;
  size_t m_mark = 0;
  std::string m_front;
};

using DemoTourTest = DemoRun;

// The virtual pad's place in every run of the tour: the run with the pad makes one.
int RunGame(TestGame&) {
  const char* argv[] = {"vantrell", "-r", "640x480"};
  return WinMain(nullptr, 3, argv);
}

// Colours of the demo's pictures (tools/ makes them).
constexpr uint32_t kPanel = 0x28405Cu;   // the menus' panel
constexpr uint32_t kButton = 0x3C6E9Eu;  // a button at rest
constexpr uint32_t kHighlight = 0x5A90C8u;  // the highlighted button

TEST_F(DemoTourTest, KeysVisitEveryScreenOfTheMainMenuAndComeBack) {
  TestGame game;
  Tour tour(*this, game);
  tour.Front("MainMenu");
  tour.Shot("main menu", [](const std::string& bmp) {
    // The 400 x 480 panel in the middle of the screen (at 0.625 here), its eleven buttons.
    EXPECT_TRUE(Close(Rgb(bmp, 205, 200), kPanel));
    EXPECT_TRUE(Close(Rgb(bmp, 435, 200), kPanel));
    EXPECT_FALSE(Close(Rgb(bmp, 150, 200), kPanel));
    // Continue is highlighted, the others at rest.
    EXPECT_TRUE(Close(Rgb(bmp, 262, 133), kHighlight));
    for (int button = 1; button < 11; ++button)
      EXPECT_TRUE(Close(Rgb(bmp, 262, 133 + button * 45 / 2), kButton)) << button;
  });

  // The world: W opens it in place of the main menu.
  tour.Letter('w');
  tour.Logged("World demo opened");
  tour.Front("World");
  tour.Rest(40);
  tour.Shot("world", [](const std::string& bmp) {
    // The beacon's sparks over the sky above its top (additive: red saturates, blue stays
    // below the white of the beam beside them), and the beam's white middle.
    EXPECT_GT(Count(bmp, 440, 150, 600, 262, [](uint32_t c) {
                return (c >> 16 & 0xFF) >= 250 && (c & 0xFF) < 235;
              }),
              200);
    EXPECT_GT(Count(bmp, 100, 190, 300, 245, [](uint32_t c) { return (c & 0xFFFFFF) == 0xFFFFFF; }),
              100);
  });
  tour.Letter('s');
  tour.Logged("World: saved walker at");
  tour.Rest(30);
  tour.Letter('l');
  tour.Logged("World: loaded walker at");
  // A click on the sage's glow (the world's y runs up from the bottom) opens the conversation over the world; Escape ends it.
  tour.Click(400, 468);
  tour.Logged("Demo conversation: opening Assets/Conversations/Demo.xml from the world");
  tour.Rest(40);
  tour.Press(plat::vk::Escape, 27);
  tour.Logged("Demo conversation: closed (true)");
  tour.Front("World");
  tour.Press(plat::vk::Escape, 27);
  tour.Logged("World: back to the main menu");
  tour.Front("MainMenu");

  // The conversation from the main menu, in front of its own backdrop.
  tour.Letter('t');
  tour.Logged("Demo conversation: opening Assets/Conversations/Demo.xml from the main menu");
  tour.Rest(80);
  tour.Shot("conversation", [](const std::string& bmp) {
    EXPECT_TRUE(Close(Rgb(bmp, 320, 20), 0x101418u)) << "the top bar";
    EXPECT_TRUE(Close(Rgb(bmp, 320, 460), 0x101418u)) << "the bottom bar";
    EXPECT_TRUE(Close(Rgb(bmp, 420, 170), 0x90C0F0u)) << "the window of the hall";
    EXPECT_TRUE(Close(Rgb(bmp, 497, 228), 0xE8E8E8u)) << "the sage's beard";
    EXPECT_TRUE(Close(Rgb(bmp, 250, 100), 0x23344Cu)) << "the speech bubble";
    // Its own black backdrop where the main menu's panel lies below it.
    EXPECT_TRUE(Close(Rgb(bmp, 300, 370), 0x000000u, 4)) << "the backdrop";
  });
  tour.Press(plat::vk::Escape, 27);
  tour.Logged("Demo conversation: closed (true)");
  tour.Front("MainMenu");

  // The scripted scene; Escape ends it.
  tour.Letter('s');
  tour.Logged("Demo scene: opening Demo");
  tour.Rest(40);
  tour.Shot("scripted scene", [](const std::string& bmp) {
    EXPECT_TRUE(Close(Rgb(bmp, 318, 140), 0xF4E8C0u)) << "the moon";
    EXPECT_TRUE(Close(Rgb(bmp, 100, 130), 0x0C1129u)) << "the night sky";
  });
  tour.Press(plat::vk::Escape, 27);
  tour.Logged("Demo scene: ended (true)");
  tour.Front("MainMenu");

  // The cut scene; a key ends it after two seconds.
  tour.Letter('u');
  tour.Logged("Demo cut scene: opening CutScenes/Demo.xml");
  tour.Rest(40);
  tour.Shot("cut scene", [](const std::string& bmp) {
    EXPECT_TRUE(Close(Rgb(bmp, 195, 195), 0xFFF0A0u)) << "the sun of the first slide";
    EXPECT_TRUE(Close(Rgb(bmp, 300, 280), 0x4A8A3Au)) << "its field";
    EXPECT_TRUE(Close(Rgb(bmp, 300, 60), 0x91AED0u)) << "its sky";
  });
  tour.Rest(100);
  tour.Press(plat::vk::Escape, 27);
  tour.Logged("Demo cut scene: ended (true)");
  tour.Front("MainMenu");

  // The dialogs: its message button opens the stock message screen.
  tour.Letter('d');
  tour.Logged("Dialogs demo opened");
  tour.Front("Dialogs");
  tour.Shot("dialogs", [](const std::string& bmp) {
    EXPECT_TRUE(Close(Rgb(bmp, 262, 175), kHighlight)) << "Message, highlighted";
    EXPECT_TRUE(Close(Rgb(bmp, 262, 206), kButton)) << "Short message";
    EXPECT_TRUE(Close(Rgb(bmp, 262, 318), kButton)) << "Back";
    EXPECT_TRUE(Close(Rgb(bmp, 220, 300), kPanel)) << "the panel below its buttons";
  });
  tour.ClickWidget(u"butt_message");
  tour.Front("MessageMenu");
  tour.Press(plat::vk::Return, 13);
  tour.Logged("Dialogs demo: message closed");
  tour.Front("Dialogs");
  tour.Press(plat::vk::Escape, 27);
  tour.Front("MainMenu");

  // The widget gallery, its lists and progress bar filled.
  tour.Letter('g');
  tour.Front("Widgets");
  tour.Shot("widget gallery", [](const std::string& bmp) {
    // The list box's five items in white with the second highlighted, the drop list's
    // choice, and the progress bar seven tenths full.
    auto white = [](uint32_t c) { return (c >> 16 & 0xFF) > 200 && (c >> 8 & 0xFF) > 200 && (c & 0xFF) > 200; };
    EXPECT_GT(Count(bmp, 278, 138, 360, 200, white), 80) << "the list's items";
    EXPECT_TRUE(Close(Rgb(bmp, 340, 157), 0x40608Cu)) << "the list's highlighted item";
    EXPECT_GT(Count(bmp, 408, 134, 500, 148, white), 10) << "the drop list's choice";
    const int fill = Count(bmp, 276, 256, 394, 268, [](uint32_t c) { return Close(c, 0x40C060u); });
    EXPECT_GT(fill, 450) << "the bar's fill";
    EXPECT_LT(fill, 700) << "the bar's fill";
    EXPECT_TRUE(Close(Rgb(bmp, 385, 262), 0x182838u)) << "the bar's empty end";
  });
  tour.Press(plat::vk::Escape, 27);
  tour.Front("MainMenu");

  // The options: the music one step up, kept by OK.
  tour.Letter('o');
  tour.Front("OptionsMenu");
  tour.Shot("options", [](const std::string& bmp) {
    // The rows of the window mode, the music and the effects have their arrow buttons.
    for (int y : {210, 240, 270}) {
      EXPECT_TRUE(Close(Rgb(bmp, 309, y), kButton)) << y;
      EXPECT_TRUE(Close(Rgb(bmp, 430, y), kButton)) << y;
    }
    EXPECT_TRUE(Close(Rgb(bmp, 200, 300), kPanel));
  });
  tour.ClickWidget(u"scrollforward_music");
  tour.ClickWidget(u"butt_done");
  tour.Logged("Options: closed true");
  tour.Front("MainMenu");

  // Escape on the main menu is Quit's key.
  tour.Quit();
  EXPECT_EQ(RunGame(game), 0);
  EXPECT_EQ(tour.Unfinished(), "");
  const std::string log = Log();
  EXPECT_EQ(log.find("Lua Error"), std::string::npos) << log;
  EXPECT_NE(log.find("Main menu: butt_quit"), std::string::npos);
  const std::string settings = apptest::ReadFile(m_root + "/config/Morvane/Vantrell/settings");
  EXPECT_NE(settings.find("\"music\" 75"), std::string::npos) << settings;
}

// The same tour with the virtual pad: the d-pad moves the highlight down from Continue, A
// presses it, B ends each screen; X saves in the world. Back on the main menu, the
// highlight is on the button that opened the screen.
TEST_F(DemoTourTest, ThePadVisitsTheScreensOfTheMainMenuAndComesBack) {
  plat::VirtualPad pad;
  ASSERT_TRUE(pad.ok()) << plat::VirtualPad::Error();
  using Button = plat::VirtualPad::Button;
  TestGame game;
  Tour tour(*this, game);
  struct Stop {
    int downs;
    const char* opened;
    const char* front;
  };
  const Stop stops[] = {{1, "World demo opened", "World"},
                        {1, "Demo conversation: opening", "ConversationMenu"},
                        {3, "Dialogs demo opened", "Dialogs"},
                        {1, "Main menu: butt_widgets", "Widgets"}};
  for (const Stop& stop : stops) {
    tour.Front("MainMenu");
    for (int down = 0; down < stop.downs; ++down) tour.Pad(&pad, Button::DPadDown);
    tour.Pad(&pad, Button::A);
    tour.Logged(stop.opened);
    tour.Front(stop.front);
    if (std::string(stop.front) == "World") {
      tour.Rest(40);
      tour.Shot("world by pad", [](const std::string&) {});
      tour.Pad(&pad, Button::X);
      tour.Logged("World: saved walker at");
    }
    tour.Pad(&pad, Button::B);
  }
  tour.Front("MainMenu");
  tour.Quit();
  EXPECT_EQ(RunGame(game), 0);
  EXPECT_EQ(tour.Unfinished(), "");
  const std::string log = Log();
  EXPECT_EQ(log.find("Lua Error"), std::string::npos) << log;
  EXPECT_NE(log.find("Demo conversation: closed (true)"), std::string::npos);
  std::string chosen;
  for (size_t at = log.find("Main menu: "); at != std::string::npos;
       at = log.find("Main menu: ", at + 1))
    chosen += log.substr(at + 11, log.find_first_of("\r\n", at) - at - 11) + " ";
  EXPECT_EQ(chosen, "butt_world butt_conversation butt_dialogs butt_widgets butt_quit ");
}

// The text after the first occurrence of the prefix, to the end of its line.
std::string After(const std::string& log, const std::string& prefix) {
  const size_t at = log.find(prefix);
  if (at == std::string::npos) return std::string();
  const size_t start = at + prefix.size();
  return log.substr(start, log.find_first_of("\r\n", start) - start);
}

// A save made in the world is what Continue loads after a restart: the walker's place and
// walk, the looper's step and the conversations held.
TEST_F(DemoTourTest, ContinueLoadsTheSaveOfThePreviousRun) {
  const std::string logFile = m_root + "/docs/Vantrell/Debug Logs/Vantrell.txt";
  {
    TestGame game;
    Tour tour(*this, game);
    tour.Front("MainMenu");
    tour.Letter('w');
    tour.Front("World");
    tour.Rest(40);
    tour.Letter('s');
    tour.Logged("World: saved walker at");
    tour.Press(plat::vk::Escape, 27);
    tour.Front("MainMenu");
    tour.Quit();
    EXPECT_EQ(RunGame(game), 0);
    EXPECT_EQ(tour.Unfinished(), "");
  }
  const std::string saved = After(Log(), "World: saved ");
  ASSERT_NE(saved, "");
  std::filesystem::remove(logFile);
  Restart();
  {
    TestGame game;
    Tour tour(*this, game);
    tour.Front("MainMenu");
    tour.Letter('c');
    tour.Logged("World: loaded walker at");
    tour.Front("World");
    tour.Press(plat::vk::Escape, 27);
    tour.Front("MainMenu");
    tour.Quit();
    EXPECT_EQ(RunGame(game), 0);
    EXPECT_EQ(tour.Unfinished(), "");
  }
  const std::string log = Log();
  EXPECT_EQ(After(log, "World: loaded "), saved) << log;
  EXPECT_EQ(log.find("Lua Error"), std::string::npos) << log;
}

}  // namespace
