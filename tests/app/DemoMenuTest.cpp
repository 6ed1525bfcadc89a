// The demo in process (tests/app/DemoTour.h) on SDL's offscreen driver, in a 640x480
// window. Once the main menu is up, a way of choosing its World button (a table of inputs:
// Down then Enter, a click on the button, a virtual pad's d-pad down then A) must bring
// the world screen to the front, and Escape must bring the main menu back. A save made in
// one run is loaded by Continue in the next; the first visit of the world shows its
// loading sign; the world keeps its beam; the frame fills the window of a one-mode
// display; the keys go on from the highlight the pad or the pointer moved; a quit during
// the display confirmation keeps the mode before. The tours of every stop of the main
// menu by keys, clicks and the pad are DemoKeysTourTest.cpp, DemoClicksTourTest.cpp and
// DemoPadTourTest.cpp, over the table of DemoTourStops.h.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/app/DemoTourStops.h"
#include "ui/ProgressBar.h"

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

// The loading sign's bar of the first world visit (0 to 100), or -1 when no sign stands.
int SignBar() {
  if (FrontMenu() != "Loading") return -1;
  auto* bar = dynamic_cast<ProgressBar*>(FrontScreen()->GetWidget(cString(u"bar_loading")));
  return bar ? bar->GetProgress() : -1;
}

// The first visit of the world, by Continue without a save, on a machine where each frame
// of the load takes a second (the clock moves on by a second a frame while the loading
// sign is up): the sign is drawn, over a black cover, before the world is built; its bar
// moves with the work left (the world, open behind the cover, gets a part a frame, each of
// a kind whose first drawing may be long, and the bar shows the parts drawn: full only
// once the last has been drawn); no frame shows the world with the sign; and the notice
// of the missing save, shown as the world shows, is up in the world.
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
        // Black beside it: the cover over the main menu.
        EXPECT_TRUE(Close(shot.Rgb(S(330), S(200)), 0x000000u))
            << std::hex << shot.Rgb(S(330), S(200));
      });
  // Each frame drawn while the sign stands: its bar, and whether the world was open
  // behind it; and whether a frame drew the world without the sign's cover over it.
  std::vector<std::pair<int, bool>> signFrames;
  bool worldUncovered = false;
  game.m_onDraw = [&, drawn = game.m_onDraw] {
    // The world's sign stands over its cover (the start-up's screen has none).
    if (IsOpen("Loading") && IsOpen("Backdrop"))
      signFrames.emplace_back(SignBar(), IsOpen("World"));
    if (IsOpen("Loading") && IsOpen("World") && !IsOpen("Backdrop")) worldUncovered = true;
    drawn();
  };
  // The world's first frame shown: the sign gone with it, nothing of the main menu or of
  // its backdrop (the beacon, large, behind the menu), and the world's own beacon small,
  // right of the middle, where the world places it (not yet placed, it stood large in the
  // middle, as the backdrop's does). In the middle of the layout the world shows its sky
  // and its beam only.
  tour.ShotOfFirstFrame(
      "the world's first frame shown", [] { return IsOpen("World") && !IsOpen("Loading"); },
      [sign](const Shot& shot) {
        EXPECT_LT(sign(shot), S(300) * S(76) / 10) << "the sign over the world";
        EXPECT_FALSE(Close(shot.Rgb(S(330), S(200)), kPanel)) << "the main menu is gone";
        EXPECT_EQ(Count(shot, S(440), 0, S(584), S(330),
                        [](uint32_t c) { return Close(c, kBeaconStripe, 40); }),
                  0)
            << "a beacon as large as the backdrop's in the middle";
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
  EXPECT_FALSE(worldUncovered) << "a frame drew the world and the sign without the cover";
  // The bar: empty before the world opens behind the cover, then a step for each of the
  // world's five parts drawn there, each shown in a frame of its own; full only once the
  // frame that drew the last part is over.
  std::vector<int> bars;
  std::map<int, int> framesOfBar;
  bool emptyBeforeTheWorld = false;
  for (const auto& [bar, world] : signFrames) {
    if (bars.empty() || bars.back() != bar) bars.push_back(bar);
    emptyBeforeTheWorld |= bar == 0 && !world;
    if (world) ++framesOfBar[bar];
  }
  EXPECT_EQ(bars, (std::vector<int>{0, 20, 40, 60, 80, 100}));
  EXPECT_TRUE(emptyBeforeTheWorld);
  for (int bar : bars) EXPECT_GE(framesOfBar[bar], 1) << "no frame drew the world at " << bar;
  apptest::ExpectInOrder(
      log, {"World: loading", "World: building", "World: drawing its first frame behind the sign",
            "World: part 2 of 5 added behind the sign", "World: part 5 of 5 added behind the sign",
            "World: loaded", "Notice: No saved game yet"});
}

// Back (Escape, pad B) asked for while the first visit's sign stands (the clock slowed
// meanwhile, so that the sign stands for many frames): the sign says the game goes back,
// and the main menu comes back without the world ever shown: no frame of the world, none
// of its notices, and what was pressed for the world before (S) is not done. A click on
// the sign where the world's Back button will be is answered by the sign and presses
// nothing of the world, which shows once loaded. The keys (S, then Escape), the pad (B), a
// click.
enum class BackInput { kKeys, kPad, kClick };

class BackWhileTheWorldLoadsTest : public DemoRun,
                                   public ::testing::WithParamInterface<BackInput> {};

TEST_P(BackWhileTheWorldLoadsTest, BackAskedForWhileTheWorldLoadsNeverShowsIt) {
  const BackInput input = GetParam();
  std::unique_ptr<plat::VirtualPad> pad;
  if (input == BackInput::kPad) {
    pad = std::make_unique<plat::VirtualPad>();
    ASSERT_TRUE(pad->ok()) << plat::VirtualPad::Error();
  }
  TestGame game;
  Tour tour(*this, game);
  const std::function<void()> tourFrame = game.m_onFrame;
  game.m_onFrame = [tourFrame] {
    tourFrame();
    if (FrontMenu() == "Loading") FakeNow() -= 12;
  };
  bool worldShown = false;
  game.m_onDraw = [&worldShown, drawn = game.m_onDraw] {
    if (IsOpen("World") && !IsOpen("Loading")) worldShown = true;
    drawn();
  };
  tour.ShotOfFirstFrame(
      "the sign's answer", [] { return LoadingSignAnswers(); },
      [](const Shot& shot) {
        // Its line below the bar (at 8 to 312, 64 to 92 in the panel at
        // (352, 336)).
        EXPECT_GT(Count(shot, S(380), S(404), S(644), S(424),
                        [](uint32_t c) { return Close(c, 0xFFFFFFu, 60); }),
                  20)
            << "the line that answers";
      });
  tour.Front("MainMenu");
  tour.Letter('c');
  tour.Do("the sign up", [] { EXPECT_EQ(FrontMenu(), "Loading"); });
  if (input == BackInput::kPad) {
    tour.Pad(pad.get(), Button::B);
  } else if (input == BackInput::kKeys) {
    tour.Letter('s');
    tour.Press(plat::vk::Escape, 27);
  } else {
    // Where the world's Back button will be (120 x 30 at (872, 720) of the layout).
    tour.Click(930, 735);
  }
  const bool back = input != BackInput::kClick;
  if (back) {
    tour.Logged("World: back asked for while it loads");
    tour.Logged("World: back to the main menu");
    tour.Front("MainMenu");
    tour.Do("the highlight on Continue", [] { EXPECT_EQ(Highlighted(), "butt_continue"); });
  } else {
    tour.Logged("World: loaded");
    tour.Front("World");
    tour.Rest(10);
    tour.Do("the world, its Back not pressed", [this] {
      EXPECT_EQ(Log().find("World: back to the main menu"), std::string::npos)
          << "the click pressed Back";
    });
    tour.Press(plat::vk::Escape, 27);
    tour.Front("MainMenu");
  }
  tour.Quit();
  EXPECT_EQ(RunGame(game), 0);
  EXPECT_EQ(tour.Unfinished(), "");
  const std::string log = Log();
  EXPECT_EQ(log.find("Lua Error"), std::string::npos) << log;
  if (back) {
    EXPECT_FALSE(worldShown) << "a frame showed the world";
    apptest::ExpectInOrder(log, {"World: loading", "World: back asked for while it loads",
                                 "World: back to the main menu"});
    for (const char* never : {"World demo opened", "World: loaded", "World: saved", "Notice: "})
      EXPECT_EQ(log.find(never), std::string::npos) << never;
  } else {
    EXPECT_TRUE(worldShown);
  }
}

INSTANTIATE_TEST_SUITE_P(Inputs, BackWhileTheWorldLoadsTest,
                         ::testing::Values(BackInput::kKeys, BackInput::kPad, BackInput::kClick),
                         [](const ::testing::TestParamInfo<BackInput>& info) {
                           return std::string(info.param == BackInput::kKeys  ? "Keys"
                                              : info.param == BackInput::kPad ? "Pad"
                                                                              : "Click");
                         });

// The window appears with its first frame, which shows the start-up's loading screen: of
// the start-up only what scripts see before the screen opens comes before it (the sound
// system, the start-up script, OnStart and the preload); the load (the fonts, the assets,
// the particles) comes behind the screen, so that a window shows at once however long the
// load takes, and never stands black. The screen's bar shows the
// load's progress: empty in that frame, full in the frame that shows the load done, which
// the screen stays up for however long the load took.
TEST_F(DemoTourTest, TheWindowAppearsWithTheLoadingScreenAsItsFirstFrame) {
  TestGame game;
  Tour tour(*this, game);
  // The loading panel (320 x 96 at (352, 336) of the layout) and its bar (64 x 12 at (16,
  // 42) in it).
  auto panel = [](const Shot& shot) {
    return Count(shot, S(362), S(346), S(662), S(422),
                 [](uint32_t c) { return Close(c, 0x3A5F8Fu, 40); });
  };
  auto bar = [](const Shot& shot, uint32_t colour) {
    return Count(shot, S(370), S(380), S(430), S(388),
                 [colour](uint32_t c) { return Close(c, colour, 24); });
  };
  constexpr uint32_t kBarTrack = 0x182838u, kBarFill = 0x40C060u;
  auto shown = [] { return plat::IsWindowShown(xGetPlatform()->GetWindow()); };
  bool shownBeforeItsFirstFrame = true;
  std::string logAtTheFirstFrame;
  tour.ShotOfFirstFrame(
      "the first frame",
      [&] {
        shownBeforeItsFirstFrame = shown();
        logAtTheFirstFrame = Log();
        return true;
      },
      [&](const Shot& shot) {
        EXPECT_FALSE(shownBeforeItsFirstFrame) << "a window without a frame of its own";
        for (const char* load :
             {"loading English_eu/Font.xml", "Loaded Particle System", "precaching assets"})
          EXPECT_EQ(logAtTheFirstFrame.find(load), std::string::npos)
              << "before the window: " << load;
        EXPECT_NE(logAtTheFirstFrame.find("OnStart: "), std::string::npos);
        EXPECT_GT(panel(shot), S(300) * S(76) / 2) << "the loading screen";
        EXPECT_GT(bar(shot, kBarTrack), S(60) * S(8) / 2) << "its bar, empty";
      });
  tour.ShotOfFirstFrame(
      "the loading screen, the load done",
      [] {
        Menu* front = FrontScreen();
        auto* bar =
            front ? dynamic_cast<ProgressBar*>(front->GetWidget(cString(u"bar_loading"))) : nullptr;
        return bar && bar->GetProgress() == bar->GetMaximum();
      },
      [&](const Shot& shot) {
        EXPECT_GT(panel(shot), S(300) * S(76) / 2) << "the loading screen";
        EXPECT_GT(bar(shot, kBarFill), S(60) * S(8) / 2) << "its bar, full";
      });
  tour.Front("MainMenu");
  tour.Do("the window shown", [&shown] { EXPECT_TRUE(shown()); });
  tour.Do("close the window", [] { xGetPlatform()->Quit(0); });
  EXPECT_EQ(RunGame(game), 0);
  EXPECT_EQ(tour.Unfinished(), "");
}

// "Join a game" with nobody hosting: the search notice says, a few seconds on (the clock
// moving on by half a second a frame in the world), that nothing was found yet and that
// Back gives up; Back then leaves the search for the main menu.
TEST_F(DemoTourTest, AJoinThatFindsNothingSaysSoAndThatBackGivesUp) {
  TestGame game;
  Tour tour(*this, game);
  bool fast = false;
  const std::function<void()> tourFrame = game.m_onFrame;
  game.m_onFrame = [tourFrame, &fast] {
    tourFrame();
    if (fast && FrontMenu() == "World") FakeNow() += 500 - 17;
  };
  tour.Front("MainMenu");
  tour.Letter('j');
  tour.Logged("Notice: Searching for a game on this network...");
  tour.Front("World");
  tour.Do("half a second a frame", [&fast] { fast = true; });
  tour.Logged("Notice: No game found yet: still searching (Back gives up)");
  tour.Press(plat::vk::Escape, 27);
  tour.Logged("Network: left the session (left the world)");
  tour.Front("MainMenu");
  tour.Do("close the window", [] { xGetPlatform()->Quit(0); });
  EXPECT_EQ(RunGame(game), 0);
  EXPECT_EQ(tour.Unfinished(), "");
  const std::string log = Log();
  EXPECT_EQ(log.find("Lua Error"), std::string::npos) << log;
  EXPECT_EQ(log.find("Network: found"), std::string::npos);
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
// windowed, the window has the row's size; windowed with "-r 1280x1024", a window larger
// than the display, the window is the largest that fits. Either way the frame has the
// window's size and a click where it shows the World button presses it.
TEST_F(DemoTourTest, OnAOneModeDisplayTheFrameFillsTheWindowAndClicksHit) {
  struct Mode {
    bool windowed;
    const char* asked;
    int row, width, height;
  };
  for (const Mode mode : {Mode{false, "640x480", 11, 1024, 768}, Mode{true, "640x480", 5, 640, 480},
                          Mode{true, "1280x1024", 11, 1024, 768}}) {
    SCOPED_TRACE(std::string(mode.windowed ? "windowed, " : "full screen, ") + mode.asked);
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
    EXPECT_EQ(RunGame(game, mode.asked), 0);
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

// Alt+Enter while the first visit's sign stands (windowed going to full screen): the
// question whether to keep the new mode comes up in front, and stays there while the load
// goes on behind it (the cover, the sign and the world opened or brought to the front):
// once the world has loaded the question is still in front, counting down, and Enter on
// it keeps the mode and leaves the world in front.
TEST_F(DemoTourTest, AModeSwitchedWhileTheWorldLoadsIsAskedAboutInFrontOfTheLoad) {
  TestGame game;
  Tour tour(*this, game);
  // Whether the world had loaded when the question first came up; the frames on which a
  // screen other than the question stood in front of it while it was up.
  std::optional<bool> loadedWhenAsked;
  int hiddenFrames = 0;
  game.m_onFrame = [this, &loadedWhenAsked, &hiddenFrames, tourFrame = game.m_onFrame] {
    tourFrame();
    if (!IsOpen("TimerMenu")) return;
    if (!loadedWhenAsked) loadedWhenAsked = Log().find("World: loaded") != std::string::npos;
    if (FrontMenu() != "TimerMenu") ++hiddenFrames;
  };
  tour.Front("MainMenu");
  tour.Do("windowed", [] { EXPECT_TRUE(xGetPlatform()->IsWindowed()); });
  tour.Letter('c');
  tour.Do("the sign up", [] { EXPECT_EQ(FrontMenu(), "Loading"); });
  tour.AltEnter();
  tour.Logged("World: loaded");
  tour.Front("TimerMenu");
  tour.Do("the question in front of the loaded world, counting down", [] {
    EXPECT_TRUE(IsOpen("World"));
    EXPECT_FALSE(IsOpen("Loading"));
    EXPECT_FALSE(xGetPlatform()->IsWindowed()) << "the mode went back unasked";
    EXPECT_EQ(Highlighted(), "btn_yes");
  });
  tour.Press(plat::vk::Return, 13);
  tour.Front("World");
  tour.Do("the new mode kept", [] { EXPECT_FALSE(xGetPlatform()->IsWindowed()); });
  tour.Do("close the window", [] { xGetPlatform()->Quit(0); });
  EXPECT_EQ(RunGame(game), 0);
  EXPECT_EQ(tour.Unfinished(), "");
  ASSERT_TRUE(loadedWhenAsked.has_value()) << "no question came up";
  EXPECT_FALSE(*loadedWhenAsked) << "the question came up once the load was done";
  EXPECT_EQ(hiddenFrames, 0) << "frames showed a screen in front of the question";
  EXPECT_EQ(Log().find("Lua Error"), std::string::npos) << Log();
  ReadOptionsAnew();
}

}  // namespace
