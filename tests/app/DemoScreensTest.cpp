// The demo's screens as a wide and a 4:3 screen show them: the tour by keys in a window of
// 1366 x 768 and of 1024 x 768 on a virtual X display (Xvfb, 1920 x 1080, so that both
// windows fit; SDL's offscreen display is 1024 x 768 only), with a screenshot of every stop
// checked: each menu centred on the screen within a pixel, nothing of the main menu or its
// backdrop showing under the conversation, the scripted scene or the cut scene, nothing of
// the world under the conversation its sage opens, the scene's picture in line with its
// text box, the world's effects inside the world's area (the side bars of the wide screen
// black), the beam where the world puts it, a popup beside the pointer that asked for it,
// a notice centred at the top, and the main menu's backdrop the same before and after a
// visit of the world. Then what the tour's fixes show: the loading sign of the first visit
// centred, the cut scene's line that a click skips it, the short message clear of the
// dialogs' buttons, the gallery's frame round the control the keys highlight, its round
// radio buttons, its plain button's word and its drop list's last item clear of the list's
// bottom, the options' volumes as drop lists, and, after a change of the display mode by
// the options, one beam in the world.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/app/DemoTour.h"
#include "tests/compat/VirtualDisplay.h"

namespace {

using namespace demotour;

using testing_compat::VirtualDisplay;

struct Screen {
  const char* resolution;
  int width;
};

void PrintTo(const Screen& screen, std::ostream* out) { *out << screen.resolution; }

// The demo on a virtual X display of its own, whose screen is the one given.
class OnVirtualDisplay : public DemoRun {
 protected:
  explicit OnVirtualDisplay(const char* screen) : m_screen(screen) {}
  void SetUp() override {
    DemoRun::SetUp();
    m_display = std::make_unique<VirtualDisplay>(m_screen);
    ASSERT_NE(m_display->name(), "") << "Xvfb did not start (scripts/setup.sh installs it)";
    setenv("DISPLAY", m_display->name().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
  }
  void TearDown() override {
    // SDL lets go of the display before the display goes.
    plat::InstallSdlWindowBackend();
    m_display.reset();
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    unsetenv("DISPLAY");
    DemoRun::TearDown();
  }

  const char* m_screen;
  std::unique_ptr<VirtualDisplay> m_display;
};

class DemoScreensTest : public OnVirtualDisplay, public ::testing::WithParamInterface<Screen> {
 protected:
  DemoScreensTest() : OnVirtualDisplay("1920x1080x24") {}
};

// The panel of the menu drawn over the row (a row of the panel with nothing on it) spans
// the same width left and right of the screen's middle, to a pixel.
void ExpectCentredPanel(const Shot& shot, int row, uint32_t panel = kPanel) {
  const int middle = shot.width / 2;
  ASSERT_TRUE(Close(shot.Rgb(middle, row), panel))
      << "no panel in the middle of row " << row << ": " << std::hex << shot.Rgb(middle, row);
  int left = middle, right = middle;
  while (left > 0 && Close(shot.Rgb(left - 1, row), panel)) --left;
  while (right < shot.width - 1 && Close(shot.Rgb(right + 1, row), panel)) ++right;
  EXPECT_LE(std::abs(left + right - (shot.width - 1)), 2)
      << "row " << row << ": the panel spans " << left << " to " << right;
}

int NotDark(const Shot& shot, int left, int top, int right, int bottom) {
  return Count(shot, left, top, right, bottom, [](uint32_t c) { return !Dark(c); });
}

// The first column from the left (step 1) or the right (step -1) in which the row is not
// dark; -1 for none.
int FirstLit(const Shot& shot, int row, int step) {
  for (int x = step > 0 ? 0 : shot.width - 1; x >= 0 && x < shot.width; x += step)
    if (!Dark(shot.Rgb(x, row))) return x;
  return -1;
}

TEST_P(DemoScreensTest, EveryStopIsCentredAndCoversWhatLiesBelow) {
  const Screen screen = GetParam();
  const int off = (screen.width - 1024) / 2;              // where the 1024 x 768 layout starts
  const int menuLeft = off + 312, menuRight = off + 712;  // the main menu's panel
  auto mainMenu = std::make_shared<Shot>();
  TestGame game;
  Tour tour(*this, game);
  // The pointer out of the way of every check: low in the middle of the layout.
  tour.MoveTo(512, 740);
  tour.Front("MainMenu");
  tour.Shot("main menu", [mainMenu](const Shot& shot) {
    ExpectCentredPanel(shot, 202);
    *mainMenu = shot;
  });

  // The world: its side bars black on the wide screen, the beam where the world puts it,
  // the sun its script draws where its view puts it, and the notice of a save centred at
  // the top.
  tour.Letter('w');
  // The first visit: the loading sign (the start-up's loading panel) in the middle.
  tour.ShotWhen(
      "loading sign", [] { return FrontMenu() == "Loading"; },
      [](const Shot& shot) { ExpectCentredPanel(shot, 346, 0x3A5F8Fu); });
  tour.Front("World");
  tour.Rest(60);
  tour.Shot("world", [&](const Shot& shot) {
    EXPECT_EQ(shot.width, screen.width);
    EXPECT_EQ(NotDark(shot, 0, 0, off, 768), 0) << "the left side bar";
    EXPECT_EQ(NotDark(shot, off + 1024, 0, shot.width, 768), 0) << "the right side bar";
    EXPECT_GT(Count(shot, off + 100, 280, off + 500, 400,
                    [](uint32_t c) { return (c & 0xFFFFFF) == 0xFFFFFF; }),
              200)
        << "the beam's white middle";
    EXPECT_GT(
        Count(shot, off + 866, 94, off + 894, 122, [](uint32_t c) { return Close(c, 0xE0A020u); }),
        600)
        << "the middle of the script-drawn sun";
  });
  tour.Letter('s');
  tour.Logged("Notice: Game saved");
  tour.Rest(5);
  tour.Shot("notice", [](const Shot& shot) { ExpectCentredPanel(shot, 21); });
  // The conversation opened by a click on the sage: its backdrop covers the world, its
  // map, beam and sparks, between the conversation's panels and in the side bars.
  tour.Click(400, 468);
  tour.Logged("Demo conversation: opening Assets/Conversations/Demo.xml from the world");
  tour.MoveTo(512, 740);
  tour.Rest(80);
  tour.Shot("conversation over the world", [&](const Shot& shot) {
    EXPECT_EQ(NotDark(shot, menuLeft, 506, menuRight, 684), 0);
    EXPECT_EQ(NotDark(shot, 0, 0, off, 768), 0) << "the left side bar";
    EXPECT_EQ(NotDark(shot, off + 1024, 0, shot.width, 768), 0) << "the right side bar";
  });
  tour.Press(plat::vk::Escape, 27);
  tour.Logged("Demo conversation: closed (true)");
  tour.Front("World");
  tour.Press(plat::vk::Escape, 27);
  tour.Front("MainMenu");
  tour.Rest(40);
  // The spotlight of the world's shadow pass is off again: the backdrop is as it was.
  tour.Shot("main menu after the world", [&, mainMenu](const Shot& shot) {
    ExpectCentredPanel(shot, 202);
    // (Below the notice of the save, which may still show.)
    auto changed = [&](int left, int right) {
      int count = 0;
      for (int y = 80; y < 720; ++y)
        for (int x = left; x < right; ++x)
          count += Close(shot.Rgb(x, y), mainMenu->Rgb(x, y), 8) ? 0 : 1;
      return count;
    };
    EXPECT_LT(changed(off + 150, menuLeft) + changed(menuRight, off + 874), 20);
  });

  // The conversation over its backdrop: black between its panels and its bottom bar,
  // where the main menu lies below, and in the side bars.
  tour.Letter('t');
  tour.Logged("Demo conversation: opening");
  tour.Rest(80);
  tour.Shot("conversation", [&](const Shot& shot) {
    EXPECT_EQ(NotDark(shot, menuLeft, 506, menuRight, 684), 0);
    EXPECT_EQ(NotDark(shot, 0, 0, off, 768), 0) << "the left side bar";
  });
  tour.Press(plat::vk::Escape, 27);
  tour.Logged("Demo conversation: closed (true)");
  tour.Front("MainMenu");

  // The scripted scene, held at its pause: black above and below its picture and text,
  // and the picture's edges in line with the text box's.
  tour.Letter('s');
  tour.Logged("Demo scene: opening Demo");
  tour.Rest(240);
  tour.Shot("scripted scene", [&](const Shot& shot) {
    const int sceneLeft = (screen.width - 640) / 2;
    EXPECT_EQ(NotDark(shot, menuLeft, 144, menuRight, 200), 0);
    EXPECT_EQ(NotDark(shot, menuLeft, 570, menuRight, 624), 0);
    EXPECT_NEAR(FirstLit(shot, 334, 1), sceneLeft + 40, 1) << "the picture's left edge";
    EXPECT_NEAR(FirstLit(shot, 334, -1), sceneLeft + 599, 1) << "the picture's right edge";
    int textLeft = shot.width;
    for (int y = 492; y < 564; ++y) {
      const int lit = FirstLit(shot, y, 1);
      if (lit >= 0 && lit < textLeft) textLeft = lit;
    }
    EXPECT_GE(textLeft, sceneLeft + 40) << "the text's left end";
    EXPECT_LT(textLeft, sceneLeft + 52) << "the text's left end";
  });
  tour.Press(plat::vk::Escape, 27);
  tour.Logged("Demo scene: ended (true)");
  tour.Front("MainMenu");

  // The cut scene: black between its slide and its captions.
  tour.Letter('u');
  tour.Logged("Demo cut scene: opening");
  tour.Rest(40);
  tour.Shot("cut scene", [&](const Shot& shot) {
    EXPECT_EQ(NotDark(shot, menuLeft, 528, menuRight, 596), 0);
    EXPECT_EQ(NotDark(shot, 0, 0, off + 80, 768), 0) << "left of the slide";
  });
  tour.Rest(100);
  // Past its two seconds: the line at the bottom says a click or a key skips it.
  tour.Shot("cut scene's skip line", [&](const Shot& shot) {
    EXPECT_GT(NotDark(shot, off + 312, 728, off + 712, 752), 200);
    EXPECT_EQ(NotDark(shot, 0, 728, off + 300, 752), 0) << "centred";
    EXPECT_EQ(NotDark(shot, off + 724, 728, shot.width, 752), 0) << "centred";
  });
  tour.Press(plat::vk::Escape, 27);
  tour.Logged("Demo cut scene: ended (true)");
  tour.Front("MainMenu");

  // The dialogs and each of their screens, centred; a popup beside the pointer.
  tour.Letter('d');
  tour.Front("Dialogs");
  tour.Shot("dialogs", [](const Shot& shot) { ExpectCentredPanel(shot, 212); });
  tour.RightClickWidget(u"butt_yesno");
  tour.Logged("Dialogs demo: popup butt_yesno at");
  tour.Rest(60);
  tour.Shot("popup", [&](const Shot& shot) {
    // The pointer was at (472, 340) of the layout: the popup's border (its left line two
    // pixels in) starts four pixels right of it and below it.
    const int border = off + 472 + 4 + 2;
    int lines = 0;
    for (int y = 350; y < 370; ++y) lines += Close(shot.Rgb(border, y), 0xFFDCC8u, 40) ? 1 : 0;
    EXPECT_GT(lines, 15) << std::hex << shot.Rgb(border, 360);
  });
  tour.MoveTo(512, 740);
  tour.Logged("Dialogs demo: popup closed (left its button)");
  // The pointer over Yes or no moved the highlight there: Up is the short message.
  tour.Press(plat::vk::Up);
  tour.Press(plat::vk::Return, 13);
  tour.Logged("Dialogs demo: short message open");
  tour.Rest(20);
  tour.Shot("short message", [&](const Shot& shot) {
    // Below the dialogs' panel, whose Yes or no and Options buttons show.
    ExpectCentredPanel(shot, 658);
    EXPECT_FALSE(Close(shot.Rgb(off + 420, 340), kPanel)) << "Yes or no";
    EXPECT_FALSE(Close(shot.Rgb(off + 420, 390), kPanel)) << "Options";
    EXPECT_TRUE(Close(shot.Rgb(off + 420, 365), kPanel)) << "between them";
  });
  tour.Press(plat::vk::Space, u' ');
  tour.Logged("Dialogs demo: short message closed (key)");
  tour.Press(plat::vk::Down);
  tour.Press(plat::vk::Return, 13);
  tour.Front("YesNoMenu");
  tour.Shot("yes/no", [](const Shot& shot) { ExpectCentredPanel(shot, 343); });
  tour.Press(plat::vk::Return, 13);
  tour.Logged("Dialogs demo: yes/no answered true");
  tour.Front("Dialogs");
  tour.Press(plat::vk::Up);
  tour.Press(plat::vk::Up);
  tour.Press(plat::vk::Return, 13);
  tour.Front("MessageMenu");
  tour.Shot("message", [](const Shot& shot) { ExpectCentredPanel(shot, 340); });
  tour.Press(plat::vk::Return, 13);
  tour.Front("Dialogs");
  tour.Press(plat::vk::Escape, 27);
  tour.Front("MainMenu");

  // The gallery (at (192, 144) of the layout): Down four times from OK frames the check
  // box (at (20, 70), 200 x 20, the frame 3 outside it) and leaves OK; the radio buttons
  // are round (their corners the panel's); Reset's word on the plain button.
  tour.Letter('g');
  tour.Front("Widgets");
  tour.Shot("widget gallery", [](const Shot& shot) { ExpectCentredPanel(shot, 205); });
  for (int down = 0; down < 4; ++down) tour.Press(plat::vk::Down);
  tour.Shot("gallery, the check box framed", [&](const Shot& shot) {
    const int left = off + 192 + 20 - 3, top = 144 + 70 - 3;
    auto frame = [](uint32_t c) { return Close(c, 0xF0F0F0u, 24); };
    EXPECT_GT(Count(shot, left, top, left + 206, top + 2, frame), 350) << "its top";
    EXPECT_GT(Count(shot, left, top + 24, left + 206, top + 26, frame), 350) << "its bottom";
    EXPECT_EQ(Count(shot, off + 192 + 17, 144 + 417, off + 192 + 143, 144 + 419, frame), 0)
        << "the frame has left OK";
    EXPECT_TRUE(Close(shot.Rgb(off + 212, 269), kPanel)) << "the radio button's corner";
    EXPECT_TRUE(Close(shot.Rgb(off + 220, 279), 0x203040u)) << "the radio button's middle";
    auto white = [](uint32_t c) { return Close(c, 0xF0F0F0u, 40); };
    EXPECT_GT(Count(shot, off + 352, 564, off + 448, 596, white), 20) << "Reset";
  });
  // The drop list opened (at (460, 70), 150 x 24): its three rows of 20 below its top
  // strip of 8; the last item's letters end above the list's bottom strip.
  tour.ClickWidget(u"drop_mode");
  tour.Shot("gallery, its drop list open", [&](const Shot& shot) {
    const int left = off + 192 + 460 + 8, rows = 144 + 70 + 24 + 8;
    auto letter = [](uint32_t c) { return (c >> 16 & 0xFF) > 200 && (c & 0xFF) > 200; };
    EXPECT_GT(Count(shot, left, rows + 40, left + 80, rows + 60, letter), 20) << "Endless";
    EXPECT_EQ(Count(shot, left, rows + 58, left + 80, rows + 61, letter), 0)
        << "Endless touches the bottom";
  });
  tour.Press(plat::vk::Escape, 27);
  tour.Press(plat::vk::Escape, 27);
  tour.Front("MainMenu");
  // The options (at (272, 214)): the volumes are drop lists; Down twice highlights the
  // music's (at (220, 168), 220 x 24).
  tour.Letter('o');
  tour.Front("OptionsMenu");
  tour.Shot("options", [](const Shot& shot) { ExpectCentredPanel(shot, 273); });
  tour.Press(plat::vk::Down);
  tour.Press(plat::vk::Down);
  tour.Shot("options, the music highlighted", [&](const Shot& shot) {
    EXPECT_TRUE(Close(shot.Rgb(off + 272 + 420, 214 + 180), kHighlight));
    EXPECT_TRUE(Close(shot.Rgb(off + 272 + 420, 214 + 228), kButton)) << "the effects' list";
  });
  tour.Press(plat::vk::Escape, 27);
  tour.Front("MainMenu");

  // The other display mode (the resolution chosen in the options' list, kept), then the
  // world: its one beam where the world now stands, nothing of the beam of the first
  // visit (whose middle point lay 500 right of the world's left edge then).
  const int otherRow = screen.width == 1366 ? 3 : 10;  // 1024 x 768, 1366 x 768
  tour.Letter('o');
  tour.Front("OptionsMenu");
  tour.ClickWidget(u"drop_resolution");
  tour.Click(602, 214 + 70 + 24 + 8 + otherRow * 20 + 10);
  tour.ClickWidget(u"butt_done");
  tour.Front("TimerMenu");
  tour.Press(plat::vk::Return, 13);
  tour.Front("MainMenu");
  // The main menu, read anew for the other layout, keeps its highlight on Options.
  tour.Do("the highlight on Options", [] { EXPECT_EQ(Highlighted(), "butt_options"); });
  tour.Letter('w');
  tour.Front("World");
  tour.Rest(60);
  tour.Shot("world after the display change", [&](const Shot& shot) {
    const int width = screen.width == 1366 ? 1024 : 1366;
    EXPECT_EQ(shot.width, width);
    const int now = (width - 1024) / 2;
    auto white = [](uint32_t c) { return (c & 0xFFFFFF) == 0xFFFFFF; };
    EXPECT_GT(Count(shot, now + 100, 280, now + 500, 400, white), 200) << "the beam";
    // The first visit's beam had its points at (100, 300), (500, 380) and (900, 300) from
    // the world's left edge then; those clear of the sparks over the beacon (which stands
    // 800 right of the world's left edge) are looked at.
    for (const auto& [x, y] : {std::pair<int, int>{100, 300}, {500, 380}, {900, 300}}) {
      if (off + x > now + 650) continue;
      EXPECT_LT(Count(shot, off + x - 6, y - 6, off + x + 6, y + 6, white), 5)
          << "the first visit's beam at " << off + x;
    }
  });
  tour.Press(plat::vk::Escape, 27);
  tour.Front("MainMenu");

  tour.Quit();
  const char* argv[] = {"vantrell", "-r", screen.resolution};
  EXPECT_EQ(WinMain(nullptr, 3, argv), 0);
  EXPECT_EQ(tour.Unfinished(), "");
  const std::string log = Log();
  EXPECT_EQ(log.find("Lua Error"), std::string::npos) << log;
}

// Full screen on a display of one mode, 1366 x 768.
class DemoFullScreenTest : public OnVirtualDisplay {
 protected:
  DemoFullScreenTest() : OnVirtualDisplay("1366x768x24") {}
};

// Started full screen with "-r 640x480" on a display that offers only 1366 x 768, the game
// takes the display's own row at start-up: the frame, the menus and the 3D backdrop behind
// the main menu (the beacon) are drawn as when started with "-r 1366x768", the backdrop's
// projection at the frame's aspect, not at the 4:3 of the row asked. (The run of the row
// the display lacks comes first: it is a process's first start-up that shows it.)
TEST_F(DemoFullScreenTest, WithAnotherRowAskedTheFrameIsTheDisplaysOwn) {
  std::vector<Shot> shots;
  for (const char* resolution : {"640x480", "1366x768"}) {
    SCOPED_TRACE(resolution);
    std::ofstream(m_root + "/config/Morvane/Vantrell/settings")
        << "# settings: kind, name, value; one value a line\nnumber \"screen\" 0\n";
    // Read again, as a new process would; and the display options registered anew.
    ReadOptionsAnew();
    TestGame game;
    Tour tour(*this, game);
    tour.MoveTo(512, 740);
    tour.Front("MainMenu");
    tour.Shot("main menu", [&shots](const Shot& shot) { shots.push_back(shot); });
    tour.Quit();
    const char* argv[] = {"vantrell", "-r", resolution};
    EXPECT_EQ(WinMain(nullptr, 3, argv), 0);
    EXPECT_EQ(tour.Unfinished(), "");
    Restart();
  }
  ReadOptionsAnew();
  ASSERT_EQ(shots.size(), 2u);
  for (const Shot& shot : shots) {
    ASSERT_EQ(shot.width, 1366);
    ASSERT_EQ(shot.height, 768);
  }
  // The beacon's top above the panel, lit between the same columns in both frames (drawn
  // for a 4:3 screen instead, it is a third wider: 454 to 845 on row 110, 400 to 848 on
  // row 140), and no more than a few pixels differ there.
  const struct {
    int row, left, right;
  } spans[] = {{80, 566, 799}, {110, 511, 805}, {140, 471, 807}};
  for (const auto& span : spans) {
    for (const Shot& shot : shots) {
      SCOPED_TRACE(span.row);
      EXPECT_NEAR(FirstLit(shot, span.row, 1), span.left, 4);
      EXPECT_NEAR(FirstLit(shot, span.row, -1), span.right, 4);
    }
  }
  int differing = 0;
  for (int y = 0; y < 140; ++y)
    for (int x = 0; x < 1366; ++x)
      differing += Close(shots[0].Rgb(x, y), shots[1].Rgb(x, y), 8) ? 0 : 1;
  EXPECT_LT(differing, 20);
}

// Full screen on the display of one mode (1366 x 768), a smaller window chosen in one trip
// to the options: Windowed, then 1024 x 768 from the list (which offers the rows that fit
// the display once Windowed is chosen, before OK applies it), the mode changed back and
// forth, OK, Keep. The game goes on
// in a window of 1024 x 768, and the next start opens it so.
TEST_F(DemoFullScreenTest, ASmallerWindowIsChosenFromFullScreenInOneTrip) {
  std::ofstream(m_root + "/config/Morvane/Vantrell/settings")
      << "# settings: kind, name, value; one value a line\nnumber \"screen\" 0\n";
  ReadOptionsAnew();
  plat::VirtualPad pad;
  ASSERT_TRUE(pad.ok()) << plat::VirtualPad::Error();
  plat::Rect client;
  TestGame game;
  Tour tour(*this, game);
  tour.MoveTo(512, 740);
  tour.Front("MainMenu");
  tour.Do("full screen", [] { EXPECT_FALSE(xGetPlatform()->IsWindowed()); });
  tour.Letter('o');
  tour.Front("OptionsMenu");
  tour.ClickWidget(u"scrollforward_screen");
  tour.Do("Windowed chosen", [] {
    EXPECT_EQ(FrontScreen()->get_text(cString(u"scrolltext_screen")).ToUTF8(), "Windowed");
  });
  // The list's rows below the box (the options at (272, 214) of the layout, the list's box
  // at 70 in it, 24 high): its top strip of 8, then rows of 20; 1024 x 768 is the fourth.
  tour.ClickWidget(u"drop_resolution");
  tour.Click(602, 214 + 70 + 24 + 8 + 3 * 20 + 10);
  tour.Do("1024 x 768 chosen", [] {
    EXPECT_EQ(FrontScreen()->get_list_option(cString(u"drop_resolution")).ToUTF8(), "1024 x 768");
  });
  // Full screen chosen again, then trips back and forth by the pointer, the keys and the
  // pad: the box shows the row the player had in each mode (the display's one mode in full
  // screen, the window picked), enabled, never an empty box.
  const auto shows = [&tour](const char* mode, const char* row) {
    tour.Do(std::string(mode) + " chosen, " + row + " shown",
            [mode = std::string(mode), row = std::string(row)] {
              Menu* options = FrontScreen();
              EXPECT_EQ(options->get_text(cString(u"scrolltext_screen")).ToUTF8(), mode);
              const cString shown = options->get_list_option(cString(u"drop_resolution"));
              EXPECT_EQ(shown.ToUTF8(), row);
              EXPECT_FALSE(options->is_list_option_disabled(cString(u"drop_resolution"), shown));
            });
  };
  tour.ClickWidget(u"scrollbackward_screen");
  shows("Full screen", "1366 x 768");
  tour.ClickWidget(u"scrollforward_screen");
  shows("Windowed", "1024 x 768");
  tour.Press(plat::vk::Left);
  shows("Full screen", "1366 x 768");
  tour.Press(plat::vk::Right);
  shows("Windowed", "1024 x 768");
  for (const char* mode : {"Full screen", "Windowed"}) {
    tour.Pad(&pad, plat::VirtualPad::Button::A);
    shows(mode, mode == std::string("Windowed") ? "1024 x 768" : "1366 x 768");
  }
  tour.ClickWidget(u"butt_done");
  tour.Front("TimerMenu");
  tour.Press(plat::vk::Return, 13);
  tour.Front("MainMenu");
  tour.Do("the window", [&client] {
    EXPECT_TRUE(xGetPlatform()->IsWindowed());
    client = plat::GetClientRect(xGetPlatform()->GetWindow());
  });
  tour.Shot("main menu in the window", [](const Shot& shot) {
    EXPECT_EQ(shot.width, 1024);
    EXPECT_EQ(shot.height, 768);
  });
  tour.Quit();
  const char* argv[] = {"vantrell"};
  EXPECT_EQ(WinMain(nullptr, 1, argv), 0);
  EXPECT_EQ(tour.Unfinished(), "");
  EXPECT_EQ(client.right, 1024);
  EXPECT_EQ(client.bottom, 768);
  const std::string settings = apptest::ReadFile(m_root + "/config/Morvane/Vantrell/settings");
  EXPECT_NE(settings.find("number \"screen\" 1"), std::string::npos) << settings;
  EXPECT_NE(settings.find("number \"resolution\" 11"), std::string::npos) << settings;
  ReadOptionsAnew();
}

// Windowed on the display of 1366 x 768, started with a row whose window the display cannot
// hold (1280 x 1024, kept from a larger display): the window is the largest that fits,
// 1366 x 768. The options' list offers the rows whose window fits in both directions and
// greys the others, among them 1280 x 800, 1280 x 960 and 1280 x 1024, which come before
// 1366 x 768 in the table but are taller than the display; the keys' Left passes over them.
TEST_F(DemoFullScreenTest, AWindowIsOfferedOnlyWhereItFitsTheDisplay) {
  std::ofstream(m_root + "/config/Morvane/Vantrell/settings")
      << "# settings: kind, name, value; one value a line\nnumber \"screen\" 1\n"
      << "number \"resolution\" 16\n";
  ReadOptionsAnew();
  plat::Rect client;
  TestGame game;
  Tour tour(*this, game);
  tour.MoveTo(512, 740);
  tour.Front("MainMenu");
  tour.Do("the window", [&client] {
    EXPECT_TRUE(xGetPlatform()->IsWindowed());
    EXPECT_EQ(xGetPlatform()->GetResolution(), 18);
    client = plat::GetClientRect(xGetPlatform()->GetWindow());
  });
  tour.Letter('o');
  tour.Front("OptionsMenu");
  tour.ClickWidget(u"drop_resolution");
  // The rows below the box (at (272 + 220, 96 + 188) of the layout, 24 high) and its top
  // strip of 8, 20 high: white letters on the rows offered, grey on the others.
  tour.Shot("the resolution's list in a window", [](const Shot& shot) {
    const char* const rows[] = {"640 x 480",   "800 x 480",   "800 x 600",   "1024 x 768",
                                "1152 x 720",  "1280 x 720",  "1280 x 800",  "1280 x 960",
                                "1280 x 1024", "1228 x 768",  "1366 x 768",  "1440 x 900",
                                "1600 x 1200", "1680 x 1050", "1920 x 1080", "1920 x 1200"};
    const std::set<int> offered = {0, 1, 2, 3, 4, 5, 9, 10};
    for (int row = 0; row < 16; ++row) {
      const int top = 96 + 188 + 24 + 8 + 20 * row;
      const int white = Count(shot, 171 + 500, top + 3, 171 + 600, top + 17,
                              [](uint32_t c) { return Close(c, 0xFFFFFFu, 24); });
      EXPECT_EQ(white > 10, offered.count(row) != 0) << rows[row] << ": " << white;
    }
  });
  tour.Press(plat::vk::Escape, 27);
  tour.Do("the list closed, the box on 1366 x 768", [] {
    EXPECT_EQ(FrontMenu(), "OptionsMenu");
    EXPECT_EQ(FrontScreen()->get_list_option(cString(u"drop_resolution")).ToUTF8(), "1366 x 768");
  });
  tour.Press(plat::vk::Left);
  tour.Press(plat::vk::Left);
  tour.Do("Left passes over the rows that do not fit", [] {
    EXPECT_EQ(FrontScreen()->get_list_option(cString(u"drop_resolution")).ToUTF8(), "1280 x 720");
  });
  tour.Press(plat::vk::Escape, 27);
  tour.Front("MainMenu");
  tour.Quit();
  const char* argv[] = {"vantrell"};
  EXPECT_EQ(WinMain(nullptr, 1, argv), 0);
  EXPECT_EQ(tour.Unfinished(), "");
  EXPECT_EQ(client.right, 1366);
  EXPECT_EQ(client.bottom, 768);
  EXPECT_NE(Log().find("A window of 1280x1024 does not fit the desktop: 1366x768 instead"),
            std::string::npos);
  ReadOptionsAnew();
}

// Windowed at 1024 x 768 in the middle of the display of 1366 x 768, 1366 x 768 chosen by
// keys and kept: the window, grown where it stood, would reach 171 pixels past the display's
// right edge (the world's Back and the right of every wide screen cut); it moves back onto
// the display, and stays there once the frame has been drawn.
TEST_F(DemoFullScreenTest, AWindowMadeLargerMovesBackOntoTheDisplay) {
  std::ofstream(m_root + "/config/Morvane/Vantrell/settings")
      << "# settings: kind, name, value; one value a line\nnumber \"screen\" 1\n"
      << "number \"resolution\" 11\n";
  ReadOptionsAnew();
  plat::Rect before, after;
  TestGame game;
  Tour tour(*this, game);
  tour.MoveTo(512, 740);
  tour.Front("MainMenu");
  tour.Do("the window", [&before] { before = plat::GetWindowRect(xGetPlatform()->GetWindow()); });
  tour.Letter('o');
  tour.Front("OptionsMenu");
  for (int right = 0; right < 4; ++right) tour.Press(plat::vk::Right);
  for (int tab = 0; tab < 4; ++tab) tour.Press(plat::vk::Tab, 9);
  tour.Do("1366 x 768 chosen, the highlight on OK", [] {
    EXPECT_EQ(FrontScreen()->get_list_option(cString(u"drop_resolution")).ToUTF8(), "1366 x 768");
    EXPECT_EQ(Highlighted(), "butt_done");
  });
  tour.Press(plat::vk::Return, 13);
  tour.Front("TimerMenu");
  tour.Press(plat::vk::Return, 13);
  tour.Front("MainMenu");
  tour.Rest(10);
  tour.Do("the larger window", [&after] {
    EXPECT_EQ(xGetPlatform()->GetResolution(), 18);
    after = plat::GetWindowRect(xGetPlatform()->GetWindow());
  });
  tour.Quit();
  const char* argv[] = {"vantrell"};
  EXPECT_EQ(WinMain(nullptr, 1, argv), 0);
  EXPECT_EQ(tour.Unfinished(), "");
  EXPECT_EQ(before.left, 171) << "the window of 1024 x 768 in the display's middle";
  EXPECT_EQ(after.left, 0);
  EXPECT_EQ(after.top, 0);
  EXPECT_EQ(after.right, 1366);
  EXPECT_EQ(after.bottom, 768);
  ReadOptionsAnew();
}

std::string ScreenName(const ::testing::TestParamInfo<Screen>& info) {
  return info.param.width == 1366 ? "Wide1366x768" : "Square1024x768";
}

INSTANTIATE_TEST_SUITE_P(Screens, DemoScreensTest,
                         ::testing::Values(Screen{"1366x768", 1366}, Screen{"1024x768", 1024}),
                         ScreenName);

}  // namespace
