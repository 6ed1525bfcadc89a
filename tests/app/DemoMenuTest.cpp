// The demo in process (tests/app/DemoTour.h) on SDL's offscreen driver, in a 640x480
// window. Once the main menu is up, a way of choosing its World button (a table of inputs:
// Down then Enter, a click on the button, a virtual pad's d-pad down then A) must bring
// the world screen to the front, and Escape must bring the main menu back. Then the tour
// visits every stop of the main menu three times: by keys alone, by mouse clicks alone and
// by the pad alone, each time leaving every screen the way that input leaves it (clicking
// or pressing through the conversation and the scene, closing the short message and the
// popups, answering the yes/no screens) and quitting through the question Quit asks. The
// key tour checks a screenshot of each screen's own content; a save made in one run is
// loaded by Continue in the next.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/app/DemoTour.h"

namespace {

using namespace demotour;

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
  constexpr int kLoadingBound = 2000;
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
        // The first visit shows the loading sign first, for half a second or more.
        if (since < kRest || (front == "Loading" && since < kLoadingBound)) break;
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
  const int code = RunGame(game);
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

using DemoTourTest = DemoRun;

// Where a point of the 1024 x 768 layout lies in a 640 x 480 screenshot.
int S(int layout) { return layout * 5 / 8; }

// The lines of the log that start with the prefix, each cut to the end of its line and
// followed by a space.
std::string Lines(const std::string& log, const std::string& prefix) {
  std::string lines;
  for (size_t at = log.find(prefix); at != std::string::npos; at = log.find(prefix, at + 1))
    lines +=
        log.substr(at + prefix.size(), log.find_first_of("\r\n", at) - at - prefix.size()) + " ";
  return lines;
}

// A question's two buttons worked by a table of keys: each key, then the button it leaves
// highlighted.
void KeysMoveTheHighlight(Tour& tour, const std::vector<std::pair<uint32_t, const char*>>& keys) {
  for (const auto& [key, highlighted] : keys) {
    tour.Press(key);
    tour.Do(std::string("the highlight on ") + highlighted,
            [highlighted = std::string(highlighted)] { EXPECT_EQ(Highlighted(), highlighted); });
  }
}

TEST_F(DemoTourTest, KeysVisitEveryStopAndLeaveEach) {
  TestGame game;
  Tour tour(*this, game);
  tour.Front("MainMenu");
  tour.Shot("main menu", [](const Shot& shot) {
    // The 400 x 480 panel in the middle of the screen, its eleven buttons.
    EXPECT_TRUE(Close(shot.Rgb(205, 200), kPanel));
    EXPECT_TRUE(Close(shot.Rgb(435, 200), kPanel));
    EXPECT_FALSE(Close(shot.Rgb(150, 200), kPanel));
    // Continue is highlighted, the others at rest.
    EXPECT_TRUE(Close(shot.Rgb(262, 133), kHighlight));
    for (int button = 1; button < 11; ++button)
      EXPECT_TRUE(Close(shot.Rgb(262, 133 + button * 45 / 2), kButton)) << button;
  });

  // The world: W opens it in place of the main menu; S saves, L loads, Escape goes back.
  tour.Letter('w');
  tour.Logged("World demo opened");
  tour.Front("World");
  tour.Rest(40);
  tour.Shot("world", [](const Shot& shot) {
    // The beacon's sparks over the sky above its top (additive: red saturates, blue stays
    // below the white of the beam beside them), and the beam's white middle.
    EXPECT_GT(Count(shot, 440, 150, 600, 262,
                    [](uint32_t c) { return (c >> 16 & 0xFF) >= 250 && (c & 0xFF) < 235; }),
              200);
    EXPECT_GT(
        Count(shot, 100, 190, 300, 245, [](uint32_t c) { return (c & 0xFFFFFF) == 0xFFFFFF; }),
        100);
    // The Save, Load and Back buttons at the bottom right.
    for (int x : {676, 804, 932}) EXPECT_TRUE(Close(shot.Rgb(S(x), S(724)), kButton)) << x;
  });
  tour.Letter('s');
  tour.Logged("World: saved walker at");
  tour.Logged("Notice: Game saved");
  tour.Rest(30);
  tour.Letter('l');
  tour.Logged("World: loaded walker at");
  tour.Press(plat::vk::Escape, 27);
  tour.Logged("World: back to the main menu");
  tour.Front("MainMenu");

  // The conversation, in front of its own backdrop, pressed through to its end by Enter.
  tour.Letter('t');
  tour.Logged("Demo conversation: opening Assets/Conversations/Demo.xml from the main menu");
  tour.Rest(80);
  tour.Shot("conversation", [](const Shot& shot) {
    EXPECT_TRUE(Close(shot.Rgb(320, 20), 0x101418u)) << "the top bar";
    EXPECT_TRUE(Close(shot.Rgb(320, 460), 0x101418u)) << "the bottom bar";
    EXPECT_TRUE(Close(shot.Rgb(420, 170), 0x90C0F0u)) << "the window of the hall";
    EXPECT_TRUE(Close(shot.Rgb(497, 228), 0xE8E8E8u)) << "the sage's beard";
    EXPECT_TRUE(Close(shot.Rgb(250, 100), 0x23344Cu)) << "the speech bubble";
    // Its own black backdrop where the main menu's panel lies below it.
    EXPECT_TRUE(Close(shot.Rgb(300, 370), 0x000000u, 4)) << "the backdrop";
  });
  tour.Until("Demo conversation: closed (true)", [] {
    Key(plat::vk::Return, true, u'\r');
    Key(plat::vk::Return, false);
  });
  tour.Front("MainMenu");

  // The scripted scene: its sky fades in over two seconds above its text, and the scene
  // holds at three seconds; a key moves it on past its pause, and it ends by itself.
  tour.Letter('s');
  tour.Logged("Demo scene: opening Demo");
  tour.Rest(240);
  tour.Shot("scripted scene", [](const Shot& shot) {
    // The moon of the sky (its middle at x 669, y 274 of the layout).
    EXPECT_TRUE(Close(shot.Rgb(S(669), S(274)), 0xF4E8C0u));
    // The night sky over the picture's upper half.
    EXPECT_GT(Count(shot, S(260), S(214), S(600), S(300),
                    [](uint32_t c) { return Close(c, 0x101830u, 16); }),
              S(340) * S(86) / 2);
    // Black between the picture and the screen's top, where the main menu lies below.
    EXPECT_EQ(Count(shot, S(320), S(150), S(704), S(200), [](uint32_t c) { return !Dark(c); }), 0);
  });
  tour.Until(
      "Demo scene: ended (true)",
      [] {
        Key(plat::vk::Space, true, u' ');
        Key(plat::vk::Space, false);
      },
      20);
  tour.Front("MainMenu");

  // The cut scene; a key ends it after two seconds.
  tour.Letter('u');
  tour.Logged("Demo cut scene: opening CutScenes/Demo.xml");
  tour.Rest(40);
  tour.Shot("cut scene", [](const Shot& shot) {
    EXPECT_TRUE(Close(shot.Rgb(195, 195), 0xFFF0A0u)) << "the sun of the first slide";
    EXPECT_TRUE(Close(shot.Rgb(300, 280), 0x4A8A3Au)) << "its field";
    EXPECT_TRUE(Close(shot.Rgb(300, 60), 0x91AED0u)) << "its sky";
    // Black below the slide, where the main menu lies below.
    EXPECT_EQ(Count(shot, S(320), S(528), S(704), S(592), [](uint32_t c) { return !Dark(c); }), 0);
  });
  tour.Rest(100);
  tour.Press(plat::vk::Escape, 27);
  tour.Logged("Demo cut scene: ended (true)");
  tour.Front("MainMenu");

  // The dialogs, worked by Up, Down and Enter: the short message (a key closes it), the
  // yes/no screen (Enter answers yes), the message (Enter is OK) and the options (Escape
  // cancels).
  tour.Letter('d');
  tour.Logged("Dialogs demo opened");
  tour.Front("Dialogs");
  tour.Shot("dialogs", [](const Shot& shot) {
    EXPECT_TRUE(Close(shot.Rgb(262, S(240)), kHighlight)) << "Message, highlighted";
    EXPECT_TRUE(Close(shot.Rgb(262, S(290)), kButton)) << "Short message";
    EXPECT_TRUE(Close(shot.Rgb(262, S(480)), kButton)) << "Back";
    EXPECT_TRUE(Close(shot.Rgb(S(350), S(444)), kPanel)) << "the panel beside its buttons";
  });
  tour.Press(plat::vk::Down);
  tour.Press(plat::vk::Return, 13);
  tour.Logged("Dialogs demo: short message open");
  tour.Rest(30);
  tour.Press(plat::vk::Space, u' ');
  tour.Logged("Dialogs demo: short message closed (key)");
  tour.Front("Dialogs");
  tour.Press(plat::vk::Down);
  tour.Press(plat::vk::Return, 13);
  tour.Front("YesNoMenu");
  tour.Press(plat::vk::Return, 13);
  tour.Logged("Dialogs demo: yes/no answered true");
  tour.Front("Dialogs");
  // Again: the arrows and Tab move the highlight between Yes and No, and Enter presses
  // No where it lies.
  tour.Press(plat::vk::Return, 13);
  tour.Front("YesNoMenu");
  tour.Do("the highlight on Yes", [] { EXPECT_EQ(Highlighted(), "butt_yes"); });
  KeysMoveTheHighlight(tour, {{plat::vk::Right, "butt_no"},
                              {plat::vk::Right, "butt_no"},
                              {plat::vk::Left, "butt_yes"},
                              {plat::vk::Left, "butt_yes"},
                              {plat::vk::Down, "butt_no"},
                              {plat::vk::Up, "butt_yes"},
                              {plat::vk::Tab, "butt_no"}});
  tour.Shot("the yes/no screen, No highlighted", [](const Shot& shot) {
    // Its buttons at (332, 434) and (552, 434) of the layout, 140 x 32: left of their
    // captions.
    EXPECT_TRUE(Close(shot.Rgb(S(345), S(440)), kButton)) << "Yes";
    EXPECT_TRUE(Close(shot.Rgb(S(565), S(440)), kHighlight)) << "No";
  });
  tour.Press(plat::vk::Return, 13);
  tour.Logged("Dialogs demo: yes/no answered false");
  tour.Front("Dialogs");
  tour.Press(plat::vk::Up);
  tour.Press(plat::vk::Up);
  tour.Press(plat::vk::Return, 13);
  tour.Front("MessageMenu");
  tour.Press(plat::vk::Return, 13);
  tour.Logged("Dialogs demo: message closed");
  tour.Front("Dialogs");
  for (int down = 0; down < 3; ++down) tour.Press(plat::vk::Down);
  tour.Press(plat::vk::Return, 13);
  tour.Front("OptionsMenu");
  // The window mode and the music chosen anew, then cancelled: the options screen shows
  // them as they were at its next opening, and OK there applies those.
  tour.Press(plat::vk::Down);
  tour.Press(plat::vk::Right);
  tour.Press(plat::vk::Down);
  tour.Press(plat::vk::Right);
  tour.Do("full screen and the music at its loudest, chosen", [] {
    EXPECT_EQ(FrontScreen()->get_text(cString(u"scrolltext_screen")).ToUTF8(), "Full screen");
    EXPECT_EQ(FrontScreen()->get_list_option(cString(u"drop_music")).ToUTF8(), "100%");
  });
  tour.Press(plat::vk::Escape, 27);
  tour.Logged("Dialogs demo: options closed false");
  tour.Front("Dialogs");
  tour.Press(plat::vk::Escape, 27);
  tour.Front("MainMenu");

  // The widget gallery, its lists and progress bar filled.
  tour.Letter('g');
  tour.Front("Widgets");
  tour.Shot("widget gallery", [](const Shot& shot) {
    // The list box's five items in white with the second highlighted, the drop list's
    // choice, and the progress bar seven tenths full.
    auto white = [](uint32_t c) {
      return (c >> 16 & 0xFF) > 200 && (c >> 8 & 0xFF) > 200 && (c & 0xFF) > 200;
    };
    EXPECT_GT(Count(shot, 278, 138, 360, 200, white), 80) << "the list's items";
    EXPECT_TRUE(Close(shot.Rgb(340, 157), 0x40608Cu)) << "the list's highlighted item";
    EXPECT_GT(Count(shot, 408, 134, 500, 148, white), 10) << "the drop list's choice";
    const int fill =
        Count(shot, 276, 256, 394, 268, [](uint32_t c) { return Close(c, 0x40C060u); });
    EXPECT_GT(fill, 450) << "the bar's fill";
    EXPECT_LT(fill, 700) << "the bar's fill";
    EXPECT_TRUE(Close(shot.Rgb(385, 262), 0x182838u)) << "the bar's empty end";
    // The labels of the two edit boxes, left of them.
    EXPECT_GT(Count(shot, S(212), S(304), S(268), S(328), white), 10) << "Name";
    EXPECT_GT(Count(shot, S(212), S(339), S(268), S(363), white), 10) << "Town";
  });
  // Every control by keys: the highlight starts on OK; Down goes on to Reset, the two
  // halves and Close, then round to the check box (Enter toggles it), the radio buttons
  // (Enter selects), the edit boxes (Enter starts typing, Enter ends it), the list, the
  // three scrollbars and the drop list (Left and Right step them); Reset puts everything
  // back, and OK, pressed by Enter, closes the gallery.
  auto gallery = [](const char16_t* widget) {
    return FrontScreen()->get_widget_value(cString(widget));
  };
  for (int down = 0; down < 4; ++down) tour.Press(plat::vk::Down);
  tour.Press(plat::vk::Return, 13);
  tour.Press(plat::vk::Tab);
  tour.Press(plat::vk::Down);
  tour.Press(plat::vk::Space, u' ');
  tour.Press(plat::vk::Down);
  tour.Press(plat::vk::Return, 13);
  tour.Letter('a');
  tour.Letter('b');
  tour.Press(plat::vk::Return, 13);
  tour.Press(plat::vk::Down);
  tour.Press(plat::vk::Down);
  tour.Press(plat::vk::Right);
  tour.Press(plat::vk::Right);
  for (int scrollbar = 0; scrollbar < 3; ++scrollbar) {
    tour.Press(plat::vk::Down);
    tour.Press(plat::vk::Left);
    tour.Press(plat::vk::Left);
    tour.Press(plat::vk::Right);
  }
  tour.Press(plat::vk::Down);
  tour.Press(plat::vk::Right);
  tour.Do("the gallery's controls as the keys left them", [gallery] {
    Menu* screen = FrontScreen();
    ASSERT_EQ(cString(screen->GetName()).ToUTF8(), "Widgets");
    EXPECT_EQ(gallery(u"chk_sound"), 1);
    EXPECT_EQ(gallery(u"radio_easy"), 0);
    EXPECT_EQ(gallery(u"radio_hard"), 1);
    EXPECT_EQ(screen->get_text(cString(u"edit_name")).ToUTF8(), "ab");
    EXPECT_EQ(screen->get_list_value(cString(u"list_items")), 3) << "Rope";
    EXPECT_EQ(gallery(u"scroll_items"), 1);
    EXPECT_EQ(gallery(u"scroll_prop"), 1);
    EXPECT_EQ(gallery(u"scroll_volume"), 6) << "7, two steps back, one on";
    EXPECT_EQ(screen->get_progress(cString(u"bar_load")), 6) << "the bar follows it";
    EXPECT_EQ(screen->get_list_value(cString(u"drop_mode")), 1) << "Puzzle";
  });
  // Down to OK; Right along the row to Reset and the two halves, where Right moves the
  // bar on; Up back to Reset, whose Enter puts everything back; Up to OK, whose Enter
  // closes the gallery.
  tour.Press(plat::vk::Down);
  tour.Press(plat::vk::Right);
  tour.Press(plat::vk::Right);
  tour.Press(plat::vk::Right);
  tour.Do("the halves moved the bar", [gallery] {
    EXPECT_EQ(gallery(u"scroll_volume"), 7);
    EXPECT_EQ(FrontScreen()->get_progress(cString(u"bar_load")), 7);
  });
  tour.Press(plat::vk::Up);
  tour.Press(plat::vk::Return, 13);
  tour.Do("the gallery as it opened", [gallery] {
    Menu* screen = FrontScreen();
    EXPECT_EQ(gallery(u"chk_sound"), 0);
    EXPECT_EQ(gallery(u"radio_easy"), 1);
    EXPECT_EQ(gallery(u"scroll_prop"), 0);
    EXPECT_EQ(screen->get_list_value(cString(u"list_items")), 1) << "Shield";
  });
  tour.Press(plat::vk::Up);
  tour.Press(plat::vk::Return, 13);
  tour.Front("MainMenu");

  // The options, by their volume labels in percent, worked by keys: Down goes from the
  // resolution to the window mode (Right and Left step it there and back), the music and
  // the effects, whose lists Left and Right step and which stop at their ends: the music
  // at its loudest stays there; Enter on OK keeps and saves the choices.
  tour.Letter('o');
  tour.Front("OptionsMenu");
  tour.Shot("options", [](const Shot& shot) {
    // The window mode's arrow buttons; the music's and the effects' drop lists.
    for (int y : {210, 240, 270}) {
      EXPECT_TRUE(Close(shot.Rgb(309, y), kButton)) << y;
      EXPECT_TRUE(Close(shot.Rgb(430, y), kButton)) << y;
    }
    EXPECT_TRUE(Close(shot.Rgb(200, 300), kPanel));
  });
  auto shows = [](const char16_t* list) {
    return FrontScreen()->get_list_option(cString(list)).ToUTF8();
  };
  tour.Do("the choices cancelled on the dialogs' options gone", [] {
    EXPECT_EQ(FrontScreen()->get_text(cString(u"scrolltext_screen")).ToUTF8(), "Windowed");
  });
  tour.Press(plat::vk::Right);
  tour.Press(plat::vk::Left);
  tour.Press(plat::vk::Down);
  tour.Press(plat::vk::Right);
  tour.Press(plat::vk::Left);
  tour.Press(plat::vk::Down);
  tour.Do("the music at 80 %", [shows] { EXPECT_EQ(shows(u"drop_music"), "80%"); });
  tour.Press(plat::vk::Right);
  tour.Do("the music at its loudest", [shows] { EXPECT_EQ(shows(u"drop_music"), "100%"); });
  tour.Press(plat::vk::Right);
  tour.Do("still at its loudest", [shows] { EXPECT_EQ(shows(u"drop_music"), "100%"); });
  tour.Press(plat::vk::Down);
  tour.Press(plat::vk::Left);
  tour.Do("the effects a step down", [shows] { EXPECT_EQ(shows(u"drop_sfx"), "60%"); });
  // The window mode stepped to full screen: OK asks whether to keep it, where the keys
  // move the highlight between Keep and Revert, and Enter on Revert brings the window back.
  tour.Press(plat::vk::Up);
  tour.Press(plat::vk::Up);
  tour.Press(plat::vk::Right);
  for (int down = 0; down < 3; ++down) tour.Press(plat::vk::Down);
  tour.Press(plat::vk::Return, 13);
  tour.Logged("Options: closed true");
  tour.Front("TimerMenu");
  tour.Do("full screen, the highlight on Keep", [] {
    EXPECT_FALSE(xGetPlatform()->IsWindowed());
    EXPECT_EQ(Highlighted(), "btn_yes");
  });
  KeysMoveTheHighlight(tour, {{plat::vk::Right, "btn_no"}});
  tour.Shot("the display confirmation, Revert highlighted", [](const Shot& shot) {
    // Full screen: the frame is the display's; its buttons where the yes/no screen has them.
    const auto at = [&shot](int x, int y) {
      return shot.Rgb(x * shot.width / 1024, y * shot.height / 768);
    };
    EXPECT_TRUE(Close(at(345, 440), kButton)) << "Keep";
    EXPECT_TRUE(Close(at(565, 440), kHighlight)) << "Revert";
  });
  KeysMoveTheHighlight(tour, {{plat::vk::Left, "btn_yes"},
                              {plat::vk::Down, "btn_no"},
                              {plat::vk::Tab, "btn_yes"},
                              {plat::vk::Up, "btn_no"}});
  tour.Press(plat::vk::Return, 13);
  tour.Front("MainMenu");
  tour.Do("windowed again", [] { EXPECT_TRUE(xGetPlatform()->IsWindowed()); });

  tour.Quit();
  EXPECT_EQ(RunGame(game), 0);
  EXPECT_EQ(tour.Unfinished(), "");
  const std::string log = Log();
  EXPECT_EQ(log.find("Lua Error"), std::string::npos) << log;
  EXPECT_EQ(Lines(log, "Main menu: "),
            "butt_world butt_conversation butt_scene butt_cutscene butt_dialogs butt_widgets "
            "butt_options butt_quit quit answered true ");
  // The music at its loudest (75 of the option's values), the effects a step down.
  const std::string settings = apptest::ReadFile(m_root + "/config/Morvane/Vantrell/settings");
  EXPECT_NE(settings.find("\"music\" 75"), std::string::npos) << settings;
  EXPECT_NE(settings.find("\"sfx\" 60"), std::string::npos) << settings;
  EXPECT_NE(settings.find("\"screen\" 1"), std::string::npos) << settings;
}

// The tour by mouse clicks alone: every stop is opened, worked and left by clicking, the
// conversation and the scene clicked through, the cut scene cut short by a click, the
// popups shown by a right click and closed by moving away from their button, the
// gallery's controls and the options' lists clicked, and Quit answered by a click on Yes.
TEST_F(DemoTourTest, ClicksAloneVisitEveryStopAndLeaveEach) {
  // Sessions of this run on ports of its own, so that its search finds no other test's.
  setenv("VANTRELL_NET_PORT_BASE", std::to_string(40000 + getpid() % 1500 * 16).c_str(), 1);
  TestGame game;
  Tour tour(*this, game);
  auto click = [] {
    MouseAt(plat::MessageKind::MouseMove, LayoutOffset() + 512, 600);
    MouseAt(plat::MessageKind::LButtonDown, LayoutOffset() + 512, 600);
    MouseAt(plat::MessageKind::LButtonUp, LayoutOffset() + 512, 600);
  };
  tour.Front("MainMenu");

  // Continue without a save: the world opens with a notice. Its buttons save and load;
  // a click on the sage opens the conversation, clicked through to its end.
  tour.ClickWidget(u"butt_continue");
  tour.Logged("Notice: No saved game yet");
  tour.Front("World");
  tour.ClickWidget(u"butt_save");
  tour.Logged("World: saved walker at");
  tour.Rest(30);
  tour.ClickWidget(u"butt_load");
  tour.Logged("World: loaded walker at");
  tour.Click(400, 468);
  tour.Logged("Demo conversation: opening Assets/Conversations/Demo.xml from the world");
  tour.Until("Demo conversation: closed (true)", click);
  tour.Front("World");
  tour.ClickWidget(u"butt_back");
  tour.Logged("World: back to the main menu");
  tour.Front("MainMenu");

  // The conversation from the main menu, ended by its Skip button.
  tour.ClickWidget(u"butt_conversation");
  tour.Front("ConversationMenu");
  tour.Rest(30);
  tour.ClickWidget(u"butt_skip");
  tour.Logged("Demo conversation: closed (true)");
  tour.Front("MainMenu");

  // The scripted scene, clicked past its pause to its end; the cut scene, which a click
  // ends once two seconds have passed (as a key does), clicked three seconds in.
  tour.ClickWidget(u"butt_scene");
  tour.Until("Demo scene: ended (true)", click, 20);
  tour.Front("MainMenu");
  tour.ClickWidget(u"butt_cutscene");
  tour.Logged("Demo cut scene: opening");
  tour.Rest(180);
  tour.Click(512, 400);
  tour.Logged("Demo cut scene: skipped by a click");
  tour.Logged("Demo cut scene: ended (true)");
  tour.Front("MainMenu");

  // The dialogs: a right click shows a button's popup, which goes when the pointer leaves
  // the button; each dialog answered by a click (a click anywhere closes the short message).
  tour.ClickWidget(u"butt_dialogs");
  tour.Front("Dialogs");
  tour.RightClickWidget(u"butt_yesno");
  tour.Logged("Dialogs demo: popup butt_yesno at");
  tour.Rest(40);
  tour.MoveTo(100, 700);
  tour.Logged("Dialogs demo: popup closed (left its button)");
  tour.ClickWidget(u"butt_message");
  tour.Front("MessageMenu");
  tour.ClickWidget(u"butt_ok");
  tour.Logged("Dialogs demo: message closed");
  tour.Front("Dialogs");
  tour.ClickWidget(u"butt_short");
  tour.Logged("Dialogs demo: short message open");
  tour.Rest(30);
  tour.Click(100, 100);
  tour.Logged("Dialogs demo: short message closed (click)");
  tour.Front("Dialogs");
  tour.ClickWidget(u"butt_yesno");
  tour.Front("YesNoMenu");
  tour.ClickWidget(u"butt_no");
  tour.Logged("Dialogs demo: yes/no answered false");
  tour.Front("Dialogs");
  tour.ClickWidget(u"butt_options");
  tour.Front("OptionsMenu");
  tour.ClickWidget(u"butt_cancel");
  tour.Logged("Dialogs demo: options closed false");
  tour.Front("Dialogs");
  tour.ClickWidget(u"butt_back");
  tour.Front("MainMenu");

  // The gallery: the check box, a radio button and the right half of the two-text button
  // clicked, then Reset (the plain button) puts them back; Close goes back.
  tour.ClickWidget(u"butt_widgets");
  tour.Front("Widgets");
  tour.ClickWidget(u"chk_sound");
  tour.ClickWidget(u"radio_hard");
  // The right half of the two-text button (at (462, 564) of the layout, 200 x 32).
  tour.Click(462 + 150, 580);
  tour.Do("the gallery's controls as the clicks left them", [] {
    Menu* screen = FrontScreen();
    EXPECT_EQ(screen->get_widget_value(cString(u"chk_sound")), 1);
    EXPECT_EQ(screen->get_widget_value(cString(u"radio_hard")), 1);
    EXPECT_EQ(screen->get_widget_value(cString(u"radio_easy")), 0);
    EXPECT_EQ(screen->get_progress(cString(u"bar_load")), 8) << "the right half: one on";
  });
  tour.ClickWidget(u"btn_plain");
  tour.Do("the gallery as it opened", [] {
    Menu* screen = FrontScreen();
    EXPECT_EQ(screen->get_widget_value(cString(u"chk_sound")), 0);
    EXPECT_EQ(screen->get_widget_value(cString(u"radio_easy")), 1);
    EXPECT_EQ(screen->get_progress(cString(u"bar_load")), 7);
  });
  tour.ClickWidget(u"btn_close");
  tour.Front("MainMenu");

  // The options: the effects' list opened by a click and its second choice (20 %) clicked,
  // then Cancel; at the next opening the effects are as they were (80 %). The music's list
  // opened by a click and its last choice (100 %) clicked, kept by OK with the effects as
  // they were.
  tour.ClickWidget(u"butt_options");
  tour.Front("OptionsMenu");
  tour.ClickWidget(u"drop_sfx");
  // The list's rows below the box (at 430 to 454 in the layout): its top strip of 8, then
  // six rows of 20; the second's middle.
  tour.Click(602, 454 + 8 + 20 + 10);
  tour.Do("the effects at 20 %",
          [] { EXPECT_EQ(FrontScreen()->get_list_option(cString(u"drop_sfx")).ToUTF8(), "20%"); });
  tour.ClickWidget(u"butt_cancel");
  tour.Logged("Options: closed false");
  tour.Front("MainMenu");
  tour.ClickWidget(u"butt_options");
  tour.Front("OptionsMenu");
  tour.Do("the effects as they were",
          [] { EXPECT_EQ(FrontScreen()->get_list_option(cString(u"drop_sfx")).ToUTF8(), "80%"); });
  tour.ClickWidget(u"drop_music");
  // The list's rows below the box (at 382 to 406 in the layout): its top strip of 8,
  // then six rows of 20; the sixth's middle.
  tour.Click(602, 406 + 8 + 5 * 20 + 10);
  tour.Do("the music at its loudest", [] {
    EXPECT_EQ(FrontScreen()->get_list_option(cString(u"drop_music")).ToUTF8(), "100%");
  });
  tour.ClickWidget(u"butt_done");
  tour.Logged("Options: closed true");
  tour.Front("MainMenu");

  // Hosting and joining show what they do; Back leaves the session.
  tour.ClickWidget(u"butt_host");
  tour.Logged("Notice: Hosting a game");
  tour.Front("World");
  tour.ClickWidget(u"butt_back");
  tour.Logged("Network: left the session (left the world)");
  tour.Front("MainMenu");
  tour.ClickWidget(u"butt_join");
  tour.Logged("Notice: Searching for a game");
  tour.Front("World");
  tour.ClickWidget(u"butt_back");
  tour.Logged("Network: left the session (left the world)");
  tour.Front("MainMenu");

  tour.ClickWidget(u"butt_quit");
  tour.Front("YesNoMenu");
  tour.Do("a click on Yes", [] {
    Mouse(plat::MessageKind::MouseMove, u"butt_yes");
    Mouse(plat::MessageKind::LButtonDown, u"butt_yes");
    Mouse(plat::MessageKind::LButtonUp, u"butt_yes");
  });
  EXPECT_EQ(RunGame(game), 0);
  unsetenv("VANTRELL_NET_PORT_BASE");
  EXPECT_EQ(tour.Unfinished(), "");
  const std::string log = Log();
  EXPECT_EQ(log.find("Lua Error"), std::string::npos) << log;
  EXPECT_EQ(Lines(log, "Main menu: "),
            "butt_continue butt_conversation butt_scene butt_cutscene butt_dialogs butt_widgets "
            "butt_options butt_options butt_host butt_join butt_quit quit answered true ");
  const std::string settings = apptest::ReadFile(m_root + "/config/Morvane/Vantrell/settings");
  EXPECT_NE(settings.find("\"music\" 75"), std::string::npos) << settings;
  EXPECT_NE(settings.find("\"sfx\" 80"), std::string::npos) << settings;
}

// The same tour with the virtual pad: the d-pad moves the highlight down from Continue, A
// presses it, B ends each screen; A moves the conversation and the scene on, X and Y save
// and load in the world, Y shows a popup on the dialogs screen and another button closes
// it. Back on the main menu, the highlight is on the button that opened the screen; B
// there asks whether to quit, and A answers yes.
// A question's two buttons worked by a table of the pad's buttons: each button, then the
// button of the screen it leaves highlighted.
void PadMovesTheHighlight(
    Tour& tour, plat::VirtualPad* pad,
    const std::vector<std::pair<plat::VirtualPad::Button, const char*>>& buttons) {
  for (const auto& [button, highlighted] : buttons) {
    tour.Pad(pad, button);
    tour.Do(std::string("the highlight on ") + highlighted,
            [highlighted = std::string(highlighted)] { EXPECT_EQ(Highlighted(), highlighted); });
  }
}

TEST_F(DemoTourTest, ThePadVisitsEveryStopAndLeavesEach) {
  plat::VirtualPad pad;
  ASSERT_TRUE(pad.ok()) << plat::VirtualPad::Error();
  using Button = plat::VirtualPad::Button;
  TestGame game;
  Tour tour(*this, game);
  // A press of A every other call: down, then up.
  auto pressA = [&pad, down = false]() mutable {
    down = !down;
    pad.SetButton(Button::A, down);
  };
  // The next button down, pressed.
  auto next = [&tour, &pad] {
    tour.Pad(&pad, Button::DPadDown);
    tour.Pad(&pad, Button::A);
  };
  tour.Front("MainMenu");

  next();
  tour.Logged("World demo opened");
  tour.Front("World");
  tour.Pad(&pad, Button::X);
  tour.Logged("World: saved walker at");
  tour.Pad(&pad, Button::Y);
  tour.Logged("World: loaded walker at");
  tour.Pad(&pad, Button::B);
  tour.Front("MainMenu");

  next();
  tour.Logged("Demo conversation: opening");
  tour.Until("Demo conversation: closed (true)", pressA, 6);
  tour.Do("A up", [&pad] { pad.SetButton(Button::A, false); });
  tour.Front("MainMenu");

  next();
  tour.Logged("Demo scene: opening Demo");
  tour.Until("Demo scene: ended (true)", pressA, 10);
  tour.Do("A up", [&pad] { pad.SetButton(Button::A, false); });
  tour.Front("MainMenu");

  next();
  tour.Logged("Demo cut scene: opening");
  tour.Rest(150);
  tour.Pad(&pad, Button::A);
  tour.Logged("Demo cut scene: ended (true)");
  tour.Front("MainMenu");

  next();
  tour.Front("Dialogs");
  tour.Pad(&pad, Button::Y);
  tour.Logged("Dialogs demo: popup butt_message at");
  tour.Pad(&pad, Button::X);
  tour.Logged("Dialogs demo: popup closed (pad)");
  tour.Pad(&pad, Button::A);
  tour.Front("MessageMenu");
  tour.Pad(&pad, Button::A);
  tour.Logged("Dialogs demo: message closed");
  tour.Front("Dialogs");
  next();
  tour.Logged("Dialogs demo: short message open");
  tour.Rest(30);
  tour.Pad(&pad, Button::A);
  tour.Logged("Dialogs demo: short message closed (pad)");
  tour.Front("Dialogs");
  next();
  tour.Front("YesNoMenu");
  tour.Pad(&pad, Button::B);
  tour.Logged("Dialogs demo: yes/no answered false");
  tour.Front("Dialogs");
  // Again: the d-pad moves the highlight between Yes and No, and A presses No where it lies.
  tour.Pad(&pad, Button::A);
  tour.Front("YesNoMenu");
  PadMovesTheHighlight(tour, &pad,
                       {{Button::DPadRight, "butt_no"},
                        {Button::DPadRight, "butt_no"},
                        {Button::DPadLeft, "butt_yes"},
                        {Button::DPadDown, "butt_no"},
                        {Button::DPadUp, "butt_yes"}});
  tour.Pad(&pad, Button::DPadRight);
  tour.Pad(&pad, Button::A);
  tour.Logged("Dialogs demo: yes/no answered false");
  tour.Front("Dialogs");
  next();
  tour.Front("OptionsMenu");
  tour.Pad(&pad, Button::B);
  tour.Logged("Dialogs demo: options closed false");
  tour.Front("Dialogs");
  tour.Pad(&pad, Button::B);
  tour.Front("MainMenu");

  for (const char* front : {"Widgets", "OptionsMenu"}) {
    next();
    tour.Front(front);
    tour.Pad(&pad, Button::B);
    tour.Front("MainMenu");
  }
  // The options again: the window mode stepped to full screen by its > button and OK
  // pressed; the question whether to keep it is answered Revert by the d-pad and A.
  tour.Pad(&pad, Button::A);
  tour.Front("OptionsMenu");
  tour.Pad(&pad, Button::DPadDown);
  tour.Pad(&pad, Button::A);
  for (int down = 0; down < 3; ++down) tour.Pad(&pad, Button::DPadDown);
  tour.Do("the highlight on OK", [] { EXPECT_EQ(Highlighted(), "butt_done"); });
  tour.Pad(&pad, Button::A);
  tour.Logged("Options: closed true");
  tour.Front("TimerMenu");
  tour.Do("full screen, the highlight on Keep", [] {
    EXPECT_FALSE(xGetPlatform()->IsWindowed());
    EXPECT_EQ(Highlighted(), "btn_yes");
  });
  PadMovesTheHighlight(
      tour, &pad,
      {{Button::DPadRight, "btn_no"}, {Button::DPadLeft, "btn_yes"}, {Button::DPadUp, "btn_no"}});
  tour.Pad(&pad, Button::A);
  tour.Front("MainMenu");
  tour.Do("windowed again", [] { EXPECT_TRUE(xGetPlatform()->IsWindowed()); });

  tour.Pad(&pad, Button::B);
  tour.Front("YesNoMenu");
  tour.Do("A", [&pad] { pad.SetButton(Button::A, true); });
  EXPECT_EQ(RunGame(game), 0);
  EXPECT_EQ(tour.Unfinished(), "");
  const std::string log = Log();
  EXPECT_EQ(log.find("Lua Error"), std::string::npos) << log;
  EXPECT_EQ(Lines(log, "Main menu: "),
            "butt_world butt_conversation butt_scene butt_cutscene butt_dialogs butt_widgets "
            "butt_options butt_options butt_quit quit answered true ");
  EXPECT_NE(log.find("Options: closed false"), std::string::npos);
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
    // The window closed: the stock menus (the yes/no screen of Quit among them) stay
    // unopened for the next run in this process.
    tour.Do("close the window", [] { xGetPlatform()->Quit(0); });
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
    tour.Logged("Notice: Saved game loaded");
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

// The first visit of the world, by Continue without a save, on a machine where each frame
// of the load takes a second (the clock moves on by a second a frame while the loading
// sign is up): the sign is drawn before the world is built (over the main menu), stays in
// front while the world draws its first frames, and the notice of the missing save, shown
// while the world loaded, starts its time when the world shows, so that it is still up
// once the sign has gone.
TEST_F(DemoTourTest, TheFirstWorldVisitShowsTheLoadingSignBeforeItsLoad) {
  TestGame game;
  Tour tour(*this, game);
  const std::function<void()> tourFrame = game.m_onFrame;
  game.m_onFrame = [tourFrame] {
    tourFrame();
    if (FrontMenu() == "Loading") FakeNow() += 1000;
  };
  // The sign's panel in the middle of the screen (320 x 96 at (352, 336) of the layout).
  auto sign = [](const Shot& shot) {
    return Count(shot, S(362), S(346), S(662), S(422),
                 [](uint32_t c) { return Close(c, 0x3A5F8Fu, 40); });
  };
  tour.Front("MainMenu");
  // The key pressed and released in one frame: the next step watches the frames that
  // follow it.
  tour.Do("C", [] {
    Key('C', true, u'c');
    Key('C', false);
  });
  bool built = true;
  tour.ShotWhen(
      "the sign, before the world is built",
      [this, &built] {
        if (FrontMenu() != "Loading") return false;
        built = Log().find("World: building") != std::string::npos;
        return true;
      },
      [&built, sign](const Shot& shot) {
        EXPECT_FALSE(built) << "the world was built before the sign was drawn";
        EXPECT_GT(sign(shot), S(300) * S(76) / 2);
        // The main menu's panel beside it, the world not yet there.
        EXPECT_TRUE(Close(shot.Rgb(S(330), S(200)), kPanel));
      });
  tour.ShotWhen(
      "the sign over the world",
      [this] {
        return FrontMenu() == "Loading" && Log().find("World demo opened") != std::string::npos;
      },
      [sign](const Shot& shot) {
        EXPECT_GT(sign(shot), S(300) * S(76) / 2);
        EXPECT_FALSE(Close(shot.Rgb(S(330), S(200)), kPanel)) << "the main menu is gone";
      });
  tour.Logged("World: loaded");
  tour.Front("World");
  tour.Shot("the notice, still up", [](const Shot& shot) {
    // The notice's panel at the top of the layout (16 to 60).
    EXPECT_TRUE(Close(shot.Rgb(S(300), S(20)), kPanel)) << std::hex << shot.Rgb(S(300), S(20));
  });
  tour.Do("close the window", [] { xGetPlatform()->Quit(0); });
  EXPECT_EQ(RunGame(game), 0);
  EXPECT_EQ(tour.Unfinished(), "");
  const std::string log = Log();
  EXPECT_EQ(log.find("Lua Error"), std::string::npos) << log;
  EXPECT_LT(log.find("World: loading"), log.find("World: building"));
  EXPECT_LT(log.find("Notice: No saved game yet"), log.find("World: loaded"));
}

// The world's beam lives ten minutes, and the world shows it for as long as it is open:
// with the clock moving on by a second a frame in the world, the beam is drawn past the
// end of the life of the one the world opened with, and no ended beam is touched.
TEST_F(DemoTourTest, TheWorldKeepsItsBeamPastTheBeamsLife) {
  TestGame game;
  Tour tour(*this, game);
  bool fast = false;
  const std::function<void()> tourFrame = game.m_onFrame;
  game.m_onFrame = [tourFrame, &fast] {
    tourFrame();
    if (fast && FrontMenu() == "World") FakeNow() += 1000 - 17;
  };
  // The beam's white middle left of the sage.
  auto beam = [](const Shot& shot) {
    return Count(shot, 100, 190, 300, 245, [](uint32_t c) { return (c & 0xFFFFFF) == 0xFFFFFF; });
  };
  int32_t opened = 0;
  tour.Front("MainMenu");
  tour.Letter('w');
  tour.Logged("World demo opened");
  tour.Front("World");
  tour.Do("the clock at the world's opening", [&opened] { opened = xGetGameClock().GetTime(); });
  tour.Shot("the beam", [beam](const Shot& shot) { EXPECT_GT(beam(shot), 100); });
  tour.Do("a second a frame", [&fast] { fast = true; });
  // Eleven minutes on: past the end of the first beam's ten minutes.
  tour.ShotWhen(
      "the beam eleven minutes on",
      [&opened] { return xGetGameClock().GetTime() - opened > 11 * 60 * 1000; },
      [beam](const Shot& shot) { EXPECT_GT(beam(shot), 100); });
  tour.Do("close the window", [] { xGetPlatform()->Quit(0); });
  EXPECT_EQ(RunGame(game), 0);
  EXPECT_EQ(tour.Unfinished(), "");
  const std::string log = Log();
  EXPECT_EQ(log.find("Lua Error"), std::string::npos) << log;
  EXPECT_EQ(log.find("ERROR (beams)"), std::string::npos) << log;
}

// On SDL's offscreen display, which offers one mode (1024 x 768), with "-r 640x480": full
// screen, the game settles on the display's mode and its window covers the display;
// windowed, the window has the row's size. Either way the frame has the window's size and
// a click where it shows the World button presses it.
TEST_F(DemoTourTest, OnAOneModeDisplayTheFrameFillsTheWindowAndClicksHit) {
  struct Mode {
    bool windowed;
    int row, width, height;
  };
  for (const Mode mode : {Mode{false, 11, 1024, 768}, Mode{true, 5, 640, 480}}) {
    SCOPED_TRACE(mode.windowed ? "windowed" : "full screen");
    std::ofstream(m_root + "/config/Morvane/Vantrell/settings")
        << "# settings: kind, name, value; one value a line\nnumber \"screen\" "
        << (mode.windowed ? 1 : 0) << "\n";
    // Read again, as a new process would; and the display options registered anew.
    ReadOptionsAnew();
    std::filesystem::remove_all(m_root + "/docs/Vantrell/Screenshots");
    int row = -1;
    plat::Rect client;
    TestGame game;
    Tour tour(*this, game);
    tour.Front("MainMenu");
    tour.Do("the mode", [&] {
      row = xGetPlatform()->GetResolution();
      client = plat::GetClientRect(xGetPlatform()->GetWindow());
    });
    tour.Shot("main menu", [mode](const Shot& shot) {
      EXPECT_EQ(shot.width, mode.width);
      EXPECT_EQ(shot.height, mode.height);
      // The main menu's panel, 400 wide in the middle of the 1024 x 768 layout.
      EXPECT_TRUE(Close(shot.Rgb(mode.width * 328 / 1024, mode.height * 320 / 768), kPanel));
      EXPECT_FALSE(Close(shot.Rgb(mode.width * 240 / 1024, mode.height * 320 / 768), kPanel));
    });
    tour.ClickWidget(u"butt_world");
    tour.Logged("World demo opened");
    tour.Front("World");
    tour.Do("close the window", [] { xGetPlatform()->Quit(0); });
    EXPECT_EQ(RunGame(game), 0);
    EXPECT_EQ(tour.Unfinished(), "");
    EXPECT_EQ(row, mode.row);
    EXPECT_EQ(client.right, mode.width);
    EXPECT_EQ(client.bottom, mode.height);
    Restart();
  }
  ReadOptionsAnew();
}

// From the main menu, by clicks: the options opened, the window mode stepped on by its >
// button and OK pressed; the question whether to keep the new mode in front.
void ClickToANewMode(Tour& tour) {
  tour.ClickWidget(u"butt_options");
  tour.Front("OptionsMenu");
  tour.ClickWidget(u"scrollforward_screen");
  tour.ClickWidget(u"butt_done");
  tour.Front("TimerMenu");
}

// The pad or the pointer moves the highlight of a screen the keys work (the options, the
// display confirmation, the Quit question): Enter then presses the button the screen shows
// highlighted, and the arrows move on from it, not from where the keys last left it.
TEST_F(DemoTourTest, EnterAndTheArrowsGoFromTheHighlightThePadOrThePointerMoved) {
  plat::VirtualPad pad;
  ASSERT_TRUE(pad.ok()) << plat::VirtualPad::Error();
  using Button = plat::VirtualPad::Button;
  TestGame game;
  Tour tour(*this, game);
  tour.Front("MainMenu");

  // The pointer rests on OK, Right moves to Cancel, Enter presses Cancel.
  tour.ClickWidget(u"butt_options");
  tour.Front("OptionsMenu");
  tour.Do("the pointer on OK", [] { Mouse(plat::MessageKind::MouseMove, u"butt_done"); });
  tour.Rest(5);
  tour.Do("OK highlighted by the pointer", [] { EXPECT_EQ(Highlighted(), "butt_done"); });
  tour.Press(plat::vk::Right);
  tour.Do("Cancel highlighted", [] { EXPECT_EQ(Highlighted(), "butt_cancel"); });
  tour.Press(plat::vk::Return, 13);
  tour.Logged("Options: closed false");
  tour.Front("MainMenu");

  // A new mode: the pad moves to Revert, Enter reverts it.
  ClickToANewMode(tour);
  tour.Pad(&pad, Button::DPadRight);
  tour.Do("Revert highlighted by the pad", [] { EXPECT_EQ(Highlighted(), "btn_no"); });
  tour.Press(plat::vk::Return, 13);
  tour.Front("MainMenu");
  tour.Do("windowed again", [] { EXPECT_TRUE(xGetPlatform()->IsWindowed()); });

  // The Quit question, No highlighted by the pad and then by the pointer: Enter answers no.
  const std::pair<const char*, std::function<void()>> toNo[] = {
      {"the pad", [&tour, &pad] { tour.Pad(&pad, Button::DPadRight); }},
      {"the pointer",
       [&tour] {
         tour.Do("the pointer on No", [] { Mouse(plat::MessageKind::MouseMove, u"butt_no"); });
         tour.Rest(5);
       }},
  };
  for (const auto& move : toNo) {
    tour.Press(plat::vk::Escape, 27);
    tour.Front("YesNoMenu");
    move.second();
    tour.Do(std::string("No highlighted by ") + move.first,
            [] { EXPECT_EQ(Highlighted(), "butt_no"); });
    tour.Press(plat::vk::Return, 13);
    tour.Rest(60);
    tour.Do(std::string("still running after Enter on No highlighted by ") + move.first,
            [] { EXPECT_EQ(FrontMenu(), "MainMenu"); });
  }
  tour.Quit();
  EXPECT_EQ(RunGame(game), 0);
  EXPECT_EQ(tour.Unfinished(), "");
  ReadOptionsAnew();
}

// The options screen took the game from windowed to full screen and saved it on OK; the
// window closed while "Keep this display mode?" counted down. The quit refused the new
// mode: the settings the next start reads say windowed again.
TEST_F(DemoTourTest, AQuitWhileANewModeAwaitsItsConfirmationKeepsTheModeBefore) {
  const std::string settings = m_root + "/config/Morvane/Vantrell/settings";
  TestGame game;
  Tour tour(*this, game);
  tour.Front("MainMenu");
  ClickToANewMode(tour);
  tour.Do("the new mode saved", [&settings] {
    EXPECT_FALSE(xGetPlatform()->IsWindowed());
    EXPECT_NE(apptest::ReadFile(settings).find("number \"screen\" 0"), std::string::npos);
  });
  tour.Do("close the window", [] { xGetPlatform()->Quit(0); });
  EXPECT_EQ(RunGame(game), 0);
  EXPECT_EQ(tour.Unfinished(), "");
  const std::string saved = apptest::ReadFile(settings);
  EXPECT_NE(saved.find("number \"screen\" 1"), std::string::npos) << saved;
  EXPECT_EQ(Log().find("Lua Error"), std::string::npos) << Log();
  ReadOptionsAnew();
}

}  // namespace
