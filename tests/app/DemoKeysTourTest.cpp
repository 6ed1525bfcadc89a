// The tour of the main menu's stops by keys alone (tests/app/DemoTourStops.h): a stop's hot
// key, or the arrows and Enter; it checks a screenshot of each screen's own content.

#include <gtest/gtest.h>

#include <string>

#include "tests/app/DemoTourStops.h"
#include "ui/OrinInterface.h"

namespace {

using namespace demotour;

// Shift+Tab among the keys the driver presses (no virtual key has the number).
constexpr uint32_t kShiftTab = 0x10000 | plat::vk::Tab;

// The keys: a stop's hot key, or the arrows and Enter; Escape backs out, Enter is OK, Space
// any key.
class KeysDriver : public Driver {
 public:
  explicit KeysDriver(Tour& tour) : Driver(tour, kKeys, "key") {}
  // Keys that type no character (the arrows), Tab (which types one) and Shift+Tab pressed
  // in turn.
  void Presses(std::initializer_list<uint32_t> keys) {
    for (uint32_t key : keys) Press(key);
  }
  void Highlights(const std::vector<std::pair<uint32_t, const char*>>& keys) {
    MovesTheHighlight(
        m_tour, [this](uint32_t key) { Press(key); }, keys);
  }
  // Tab and Shift+Tab: the highlight one stop on and one stop back from where it is.
  void TabOnAndBack(const char* next, const char* here) {
    Highlights({{plat::vk::Tab, next}, {kShiftTab, here}});
  }

 protected:
  void Press(uint32_t key) {
    if (key == plat::vk::Tab || key == kShiftTab) return m_tour.Tab(key == kShiftTab);
    m_tour.Press(key);
  }
  void Open(const Stop& stop, const Column* column) override {
    if (stop.key) {
      // A button's own key moves the column's highlight to it as it presses it.
      if (column) StepsTo(stop, column);
      if (stop.key >= u'a' && stop.key <= u'z') return m_tour.Letter(char(stop.key));
      return m_tour.Press(stop.key, stop.key);
    }
    const int steps = StepsTo(stop, column);
    for (int step = 0; step < std::abs(steps); ++step)
      m_tour.Press(steps > 0 ? plat::vk::Down : plat::vk::Up);
    m_tour.Press(plat::vk::Return, 13);
  }
  void Close(const Stop& stop, Leave way) override {
    switch (way) {
      case Leave::Stay:
        return;
      case Leave::Back:
      case Leave::CutShort:
        return m_tour.Press(plat::vk::Escape, 27);
      case Leave::Ok:
        return m_tour.Press(plat::vk::Return, 13);
      case Leave::AnyInput:
        return m_tour.Press(plat::vk::Space, u' ');
      case Leave::Through:
        // The key's code is its character (Enter, Space).
        return m_tour.Until(
            stop.left.front(),
            [key = stop.throughKey] {
              Key(key, true, key);
              Key(key, false);
            },
            stop.every);
      case Leave::End:
        return m_tour.Do("Enter", [] {
          Key(plat::vk::Return, true, u'\r');
          Key(plat::vk::Return, false);
        });
    }
  }
};

// The tour by keys alone; it checks a screenshot of each screen's own content.
TEST_F(DemoTourTest, KeysVisitEveryStopAndLeaveEach) {
  TestGame game;
  Tour tour(*this, game);
  KeysDriver keys(tour);
  keys.At("main menu", When::Opened, [&tour, &keys] {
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
    keys.TabOnAndBack("butt_world", "butt_continue");
  });
  // The first visit of the world: Escape pressed while its loading sign stands goes back to
  // the main menu without showing the world, and the sign says so; W opens it again.
  keys.At("world", When::Opening, [&tour] {
    tour.Do("the loading sign", [] { EXPECT_EQ(FrontMenu(), "Loading"); });
    tour.ShotOfFirstFrame(
        "the loading sign, back asked for", [] { return LoadingSignAnswers(); },
        [](const Shot& shot) {
          EXPECT_GT(Count(shot, S(380), S(404), S(644), S(424),
                          [](uint32_t c) { return Close(c, 0xFFFFFFu, 60); }),
                    20)
              << "its line that says so";
        });
    tour.Press(plat::vk::Escape, 27);
    tour.Logged("World: back asked for while it loads");
    tour.Logged("World: back to the main menu");
    tour.Front("MainMenu");
    tour.Letter('w');
  });
  // The world: S saves, L loads, Escape goes back.
  keys.At("world", When::Opened, [&tour] {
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
  });
  // The conversation, in front of its own backdrop, pressed through to its end by Enter.
  keys.At("conversation", When::Opened, [&tour] {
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
  });
  // The scripted scene: its sky fades in over two seconds above its text, and the scene
  // holds at three seconds; Space moves it on past its pause, and it ends by itself.
  keys.At("scene", When::Opened, [&tour] {
    tour.Rest(240);
    tour.Shot("scripted scene", [](const Shot& shot) {
      // The moon of the sky (its middle at x 669, y 274 of the layout).
      EXPECT_TRUE(Close(shot.Rgb(S(669), S(274)), 0xF4E8C0u));
      // The night sky over the picture's upper half.
      EXPECT_GT(Count(shot, S(260), S(214), S(600), S(300),
                      [](uint32_t c) { return Close(c, 0x101830u, 16); }),
                S(340) * S(86) / 2);
      // Black between the picture and the screen's top, where the main menu lies below.
      EXPECT_EQ(Count(shot, S(320), S(150), S(704), S(200), [](uint32_t c) { return !Dark(c); }),
                0);
    });
  });
  // The cut scene; Escape ends it.
  keys.At("cut scene", When::Opened, [&tour] {
    tour.Rest(40);
    tour.Shot("cut scene", [](const Shot& shot) {
      EXPECT_TRUE(Close(shot.Rgb(195, 195), 0xFFF0A0u)) << "the sun of the first slide";
      EXPECT_TRUE(Close(shot.Rgb(300, 280), 0x4A8A3Au)) << "its field";
      EXPECT_TRUE(Close(shot.Rgb(300, 60), 0x91AED0u)) << "its sky";
      // Black below the slide, where the main menu lies below.
      EXPECT_EQ(Count(shot, S(320), S(528), S(704), S(592), [](uint32_t c) { return !Dark(c); }),
                0);
    });
  });
  // The dialogs, worked by Up, Down and Enter.
  keys.At("dialogs", When::Opened, [&tour, &keys] {
    tour.Shot("dialogs", [](const Shot& shot) {
      EXPECT_TRUE(Close(shot.Rgb(262, S(240)), kHighlight)) << "Message, highlighted";
      EXPECT_TRUE(Close(shot.Rgb(262, S(290)), kButton)) << "Short message";
      EXPECT_TRUE(Close(shot.Rgb(262, S(480)), kButton)) << "Back";
      EXPECT_TRUE(Close(shot.Rgb(S(350), S(444)), kPanel)) << "the panel beside its buttons";
    });
    keys.TabOnAndBack("butt_short", "butt_message");
  });
  // The yes/no screen again: the arrows, Tab and Shift+Tab move the highlight between Yes and
  // No, and Enter presses No where it lies.
  keys.At("yes/no, No highlighted", When::Opened, [&tour, &keys] {
    tour.Do("the highlight on Yes", [] { EXPECT_EQ(Highlighted(), "butt_yes"); });
    keys.Highlights({{plat::vk::Right, "butt_no"},
                     {plat::vk::Right, "butt_no"},
                     {plat::vk::Left, "butt_yes"},
                     {plat::vk::Left, "butt_yes"},
                     {plat::vk::Down, "butt_no"},
                     {plat::vk::Up, "butt_yes"},
                     {kShiftTab, "butt_no"},
                     {plat::vk::Tab, "butt_yes"},
                     {plat::vk::Tab, "butt_no"}});
    tour.Shot("the yes/no screen, No highlighted", [](const Shot& shot) {
      // Its buttons at (332, 434) and (552, 434) of the layout, 140 x 32: left of their
      // captions.
      EXPECT_TRUE(Close(shot.Rgb(S(345), S(440)), kButton)) << "Yes";
      EXPECT_TRUE(Close(shot.Rgb(S(565), S(440)), kHighlight)) << "No";
    });
  });
  // The window mode and the music chosen anew, then cancelled: the options screen shows
  // them as they were at its next opening, and OK there applies those. First Right steps
  // the resolution through the rows a window can have on the display (1024 x 768 the
  // largest) and stops at the last.
  keys.At("the dialogs' options", When::Opened, [&tour, &keys] {
    for (int right = 0; right < 5; ++right) tour.Press(plat::vk::Right);
    tour.Do("the largest window's row", [] {
      EXPECT_EQ(FrontScreen()->get_list_option(cString(u"drop_resolution")).ToUTF8(), "1024 x 768");
    });
    keys.Presses({plat::vk::Down, plat::vk::Right, plat::vk::Down, plat::vk::Right});
    tour.Do("full screen and the music at its loudest, chosen", [] {
      EXPECT_EQ(FrontScreen()->get_text(cString(u"scrolltext_screen")).ToUTF8(), "Full screen");
      EXPECT_EQ(FrontScreen()->get_list_option(cString(u"drop_music")).ToUTF8(), "100%");
    });
  });
  // The widget gallery, its lists and progress bar filled.
  keys.At("gallery", When::Opened, [&tour, &keys] {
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
      // The help in two lines, each a whole sentence pair: the first ends with "change."
      // (nothing of it right of that), the second starts below it.
      EXPECT_GT(Count(shot, 130, 281, 330, 293, white), 50) << "the help's first line";
      EXPECT_EQ(Count(shot, 335, 281, 420, 293, white), 0) << "the help's first line's end";
      EXPECT_GT(Count(shot, 130, 295, 250, 307, white), 30) << "the help's second line";
    });
    keys.TabOnAndBack("btn_plain", "btn_ok");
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
    keys.Presses({plat::vk::Tab, plat::vk::Down});
    tour.Press(plat::vk::Space, u' ');
    tour.Press(plat::vk::Down);
    tour.Press(plat::vk::Return, 13);
    tour.Letter('a');
    tour.Letter('b');
    tour.Press(plat::vk::Return, 13);
    // Typing into the town's box, Shift+Tab and Tab move one stop back and on as anywhere
    // else, typing ends and neither types anything; Shift+Tab back to the name's box.
    auto typing = [] {
      cWindow* focus = OrinInterface::GetKeyFocus();
      return focus ? cString(focus->GetName()).ToUTF8() : std::string();
    };
    for (bool back : {true, false}) {
      keys.Highlights({{plat::vk::Down, "edit_town"}});
      tour.Press(plat::vk::Return, 13);
      tour.Letter(back ? 'c' : 'd');
      tour.Do("typing into the town's box", [typing] { EXPECT_EQ(typing(), "edit_town"); });
      keys.Highlights({{back ? kShiftTab : plat::vk::Tab, back ? "edit_name" : "icon_pad_rest"}});
      tour.Do("typing ended", [typing] { EXPECT_EQ(typing(), ""); });
    }
    keys.Highlights({{kShiftTab, "edit_town"}, {kShiftTab, "edit_name"}});
    tour.Do("the town typed without Tab",
            [] { EXPECT_EQ(FrontScreen()->get_text(cString(u"edit_town")).ToUTF8(), "cd"); });
    keys.Presses({plat::vk::Down, plat::vk::Down, plat::vk::Right, plat::vk::Right});
    for (int scrollbar = 0; scrollbar < 3; ++scrollbar)
      keys.Presses({plat::vk::Down, plat::vk::Left, plat::vk::Left, plat::vk::Right});
    keys.Presses({plat::vk::Down, plat::vk::Right});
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
    // (the gallery's leaving) closes the gallery.
    keys.Presses({plat::vk::Down, plat::vk::Right, plat::vk::Right, plat::vk::Right});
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
      EXPECT_EQ(screen->get_text(cString(u"edit_name")).ToUTF8(), "") << "the name's box";
    });
    tour.Press(plat::vk::Up);
  });
  // The options, by their volume labels in percent, worked by keys: Down goes from the
  // resolution to the window mode (Right and Left step it there and back), the music and
  // the effects, whose lists Left and Right step and which stop at their ends: the music
  // at its loudest stays there; Enter on OK keeps and saves the choices.
  keys.At("options, kept", When::Opened, [&tour, &keys] {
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
    keys.TabOnAndBack("scrollforward_screen", "drop_resolution");
    keys.Presses({plat::vk::Right, plat::vk::Left, plat::vk::Down, plat::vk::Right, plat::vk::Left,
                  plat::vk::Down});
    tour.Do("the music at 80 %", [shows] { EXPECT_EQ(shows(u"drop_music"), "80%"); });
    tour.Press(plat::vk::Right);
    tour.Do("the music at its loudest", [shows] { EXPECT_EQ(shows(u"drop_music"), "100%"); });
    tour.Press(plat::vk::Right);
    tour.Do("still at its loudest", [shows] { EXPECT_EQ(shows(u"drop_music"), "100%"); });
    keys.Presses({plat::vk::Down, plat::vk::Left});
    tour.Do("the effects a step down", [shows] { EXPECT_EQ(shows(u"drop_sfx"), "60%"); });
    // The window mode stepped to full screen; Down to OK.
    keys.Presses({plat::vk::Up, plat::vk::Up, plat::vk::Right});
    for (int down = 0; down < 3; ++down) tour.Press(plat::vk::Down);
  });
  // OK asks whether to keep the new mode: the keys move the highlight between Keep and
  // Revert, and Enter on Revert brings the window back. Alt+Enter twice meanwhile switches
  // the mode back and on again, each time asking anew (the highlight on Keep again), with
  // the keys still working the question.
  keys.At("options, kept", When::Left, [&tour, &keys] {
    RevertTheNewMode(
        tour,
        [&tour, &keys] {
          keys.Highlights({{plat::vk::Right, "btn_no"}});
          for (bool windowed : {true, false}) {
            tour.AltEnter();
            tour.Do(windowed ? "windowed, asked again" : "full screen, asked again", [windowed] {
              EXPECT_EQ(xGetPlatform()->IsWindowed(), windowed);
              EXPECT_EQ(FrontMenu(), "TimerMenu");
              EXPECT_EQ(Highlighted(), "btn_yes");
            });
          }
          keys.Highlights({{plat::vk::Right, "btn_no"}});
          tour.Shot("the display confirmation, Revert highlighted", [](const Shot& shot) {
            // Full screen: the frame is the display's; its buttons where the yes/no screen
            // has them.
            const auto at = [&shot](int x, int y) {
              return shot.Rgb(x * shot.width / 1024, y * shot.height / 768);
            };
            EXPECT_TRUE(Close(at(345, 440), kButton)) << "Keep";
            EXPECT_TRUE(Close(at(565, 440), kHighlight)) << "Revert";
          });
          keys.Highlights({{plat::vk::Left, "btn_yes"},
                           {plat::vk::Down, "btn_no"},
                           {plat::vk::Tab, "btn_yes"},
                           {kShiftTab, "btn_no"},
                           {kShiftTab, "btn_yes"},
                           {plat::vk::Up, "btn_no"}});
        },
        [&tour] { tour.Press(plat::vk::Return, 13); });
  });
  // 800 x 480 chosen by Right, Down to OK and Enter; Enter keeps it.
  keys.At("options, a wider window", When::Opened, [&tour, &keys] {
    tour.Press(plat::vk::Right);
    for (int down = 0; down < 4; ++down) tour.Press(plat::vk::Down);
    tour.Do("800 x 480 chosen, the highlight on OK", [] {
      EXPECT_EQ(FrontScreen()->get_list_option(cString(u"drop_resolution")).ToUTF8(), "800 x 480");
      EXPECT_EQ(Highlighted(), "butt_done");
    });
  });
  keys.At("options, a wider window", When::Left,
          [&tour] { KeepTheWiderWindow(tour, [&tour] { tour.Press(plat::vk::Return, 13); }); });
  keys.Walk();
  RunTheWalk(*this, game, tour,
             "butt_world butt_world butt_conversation butt_scene butt_cutscene butt_dialogs "
             "butt_widgets butt_options butt_options butt_quit quit answered true ");
  // The music at its loudest (75 of the option's values), the effects a step down.
  const std::string settings = apptest::ReadFile(m_root + "/config/Morvane/Vantrell/settings");
  EXPECT_NE(settings.find("\"music\" 75"), std::string::npos) << settings;
  EXPECT_NE(settings.find("\"sfx\" 60"), std::string::npos) << settings;
  EXPECT_NE(settings.find("\"screen\" 1"), std::string::npos) << settings;
}

}  // namespace
