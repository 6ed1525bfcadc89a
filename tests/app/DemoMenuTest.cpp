// The demo's first screen in process: WinMain runs the game on a copy of the demo data on
// SDL's offscreen driver, in a 640x480 window, with a clock that every frame moves on by
// 17 ms. Once the main menu is up, a way of choosing its Widgets button (a table of
// inputs: Down then Enter, a click on the button, a virtual pad's d-pad down then A) must
// bring the widget gallery to the front, and Escape must bring the main menu back.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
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
    if (m_turns > 5000) xGetPlatform()->Quit(99);
  }
  std::function<void()> m_onFrame;
  int m_turns = 0;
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
    {"a click on Widgets",
     false,
     {[](plat::VirtualPad*) { Mouse(plat::MessageKind::MouseMove, u"butt_widgets"); },
      [](plat::VirtualPad*) { Mouse(plat::MessageKind::LButtonDown, u"butt_widgets"); },
      [](plat::VirtualPad*) { Mouse(plat::MessageKind::LButtonUp, u"butt_widgets"); }}},
    {"pad down then A",
     true,
     {[](plat::VirtualPad* pad) { pad->SetButton(plat::VirtualPad::Button::DPadDown, true); },
      [](plat::VirtualPad* pad) { pad->SetButton(plat::VirtualPad::Button::DPadDown, false); },
      [](plat::VirtualPad* pad) { pad->SetButton(plat::VirtualPad::Button::A, true); },
      [](plat::VirtualPad* pad) { pad->SetButton(plat::VirtualPad::Button::A, false); }}},
};

class DemoMenuTest : public ::testing::TestWithParam<InputCase> {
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
    // The quit that ended the run is still posted (the main loop stops at the platform's
    // own flag without taking it), and so may be input no run read: the next case starts
    // with none of it.
    for (int taken = 0; taken < 10000; ++taken) {
      if (plat::PumpMessage() == plat::PumpResult::Idle) break;
    }
    cTimer::SetSystemTimeSource(nullptr);
    plat::SetMessageClock(nullptr);
    EXPECT_EQ(chdir(m_previous.c_str()), 0);
    const std::string remove = "rm -rf '" + m_root + "'";
    EXPECT_EQ(std::system(remove.c_str()), 0);
  }
  std::string Log() const {
    return apptest::ReadFile(m_root + "/docs/Vantrell/Debug Logs/Vantrell.txt");
  }

  std::string m_root;
  std::string m_previous;
  apptest::FreshPlatform m_platform;
};

TEST_P(DemoMenuTest, BringsTheGalleryToTheFrontAndEscapeGoesBack) {
  const InputCase& input = GetParam();
  std::unique_ptr<plat::VirtualPad> pad;
  if (input.usesPad) {
    pad = std::make_unique<plat::VirtualPad>();
    ASSERT_TRUE(pad->ok()) << plat::VirtualPad::Error();
  }
  // Frames of rest between steps: longer than the menus' open and close animations.
  constexpr int kRest = 20;
  enum class Stage { WaitForMainMenu, Choose, WaitForGallery, Escape, WaitForMainMenuAgain };
  Stage stage = Stage::WaitForMainMenu;
  int since = 0;
  size_t step = 0;
  bool galleryInFront = false;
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
        if (++step == input.steps.size()) stage = Stage::WaitForGallery, since = 0;
        break;
      case Stage::WaitForGallery:
        if (since < kRest) break;
        frontAfterInput = front;
        galleryInFront = front == "Widgets";
        if (!galleryInFront) return xGetPlatform()->Quit(1);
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
  EXPECT_TRUE(galleryInFront) << input.name << ": in front after the input: \"" << frontAfterInput
                              << "\"";
  EXPECT_TRUE(mainMenuBack) << input.name;
  EXPECT_EQ(code, 0);
  const std::string log = Log();
  EXPECT_NE(log.find("Main menu: butt_widgets"), std::string::npos) << input.name;
  EXPECT_EQ(log.find("Main menu: butt_quit"), std::string::npos) << input.name;
}

std::string CaseName(const ::testing::TestParamInfo<InputCase>& info) {
  static const char* const kNames[] = {"DownEnter", "Click", "PadDownA"};
  return kNames[info.index];
}

INSTANTIATE_TEST_SUITE_P(Inputs, DemoMenuTest, ::testing::ValuesIn(kCases), CaseName);

}  // namespace
