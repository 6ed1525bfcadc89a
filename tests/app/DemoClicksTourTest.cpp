// The tour of the main menu's stops by mouse clicks alone (tests/app/DemoTourStops.h).

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "tests/app/DemoTourStops.h"

namespace {

using namespace demotour;

// Mouse clicks: on a stop's button; through the conversation and the scene below the
// screens' buttons; anywhere to close the short message or cut the cut scene short.
class ClicksDriver : public Driver {
 public:
  explicit ClicksDriver(Tour& tour) : Driver(tour, kClicks, "click") {}
  // A click, in one frame, below the middle of the 1024 x 768 layout.
  static void ClickBelow() {
    for (plat::MessageKind kind : {plat::MessageKind::MouseMove, plat::MessageKind::LButtonDown,
                                   plat::MessageKind::LButtonUp})
      MouseAt(kind, LayoutOffset() + 512, 600);
  }

 protected:
  void Open(const Stop& stop, const Column*) override { m_tour.ClickWidget(stop.button); }
  void Close(const Stop& stop, Leave way) override {
    switch (way) {
      case Leave::Stay:
        return;
      case Leave::Back:
      case Leave::Ok:
        return m_tour.ClickWidget(stop.leaveButton);
      case Leave::AnyInput:
        return m_tour.Click(100, 100);
      case Leave::Through:
        return m_tour.Until(stop.left.front(), ClickBelow, stop.every);
      case Leave::CutShort:
        m_tour.Click(512, 400);
        return m_tour.Logged("Demo cut scene: skipped by a click");
      case Leave::End:
        return m_tour.Do("a click on " + cString(stop.leaveButton).ToUTF8(),
                         [button = stop.leaveButton] {
                           for (plat::MessageKind kind :
                                {plat::MessageKind::MouseMove, plat::MessageKind::LButtonDown,
                                 plat::MessageKind::LButtonUp})
                             Mouse(kind, button);
                         });
    }
  }
};

// The tour by mouse clicks alone: every stop is opened, worked and left by clicking, the
// conversation and the scene clicked through, the cut scene cut short by a click, the
// popups shown by a right click and closed by moving away from their button, the
// gallery's controls and the options' lists clicked, and Quit answered by a click on Yes.
TEST_F(DemoTourTest, ClicksAloneVisitEveryStopAndLeaveEach) {
  // Sessions of this run on ports of its own, so that its search finds no other test's.
  setenv("VANTRELL_NET_PORT_BASE", std::to_string(40000 + getpid() % 1500 * 16).c_str(), 1);
  TestGame game;
  Tour tour(*this, game);
  ClicksDriver clicks(tour);
  // In the world, a click on the sage opens the conversation, clicked through to its end.
  clicks.At("continue", When::Leaving, [&tour] {
    tour.Click(400, 468);
    tour.Logged("Demo conversation: opening Assets/Conversations/Demo.xml from the world");
    tour.Until("Demo conversation: closed (true)", ClicksDriver::ClickBelow);
    tour.Front("World");
  });
  // The world again (hosting): its Back button, clicked to leave the world before, at rest.
  clicks.At("host", When::Opened, [&tour] {
    tour.Shot("the world's buttons at rest", [](const Shot& shot) {
      for (int x : {676, 804, 932}) EXPECT_TRUE(Close(shot.Rgb(S(x), S(724)), kButton)) << x;
    });
  });
  // A right click shows a button's popup, which goes when the pointer leaves the button.
  clicks.At("dialogs", When::Opened, [&tour] {
    tour.RightClickWidget(u"butt_yesno");
    tour.Logged("Dialogs demo: popup butt_yesno at");
    tour.Rest(40);
    tour.MoveTo(100, 700);
    tour.Logged("Dialogs demo: popup closed (left its button)");
  });
  // The gallery: the check box, a radio button and the right half of the two-text button
  // clicked, then Reset (the plain button) puts them back; Close goes back.
  clicks.At("gallery", When::Opened, [&tour] {
    // The frame goes to each control clicked.
    tour.ClickWidget(u"chk_sound");
    tour.Do("the check box framed", [] { ExpectFramed(u"chk_sound"); });
    tour.ClickWidget(u"radio_hard");
    tour.Do("Hard framed", [] { ExpectFramed(u"radio_hard"); });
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
  });
  // The options: the effects' list opened by a click and its second choice (20 %) clicked,
  // then Cancel; at the next opening the effects are as they were (80 %). The music's list
  // opened by a click and its last choice (100 %) clicked, kept by OK with the effects as
  // they were.
  clicks.At("options, cancelled", When::Opened, [&tour] {
    // The resolution's list, the longest (16 rows below its box, to 642 in the layout),
    // lies on the panel too: the panel goes on below it, under it and left of it.
    // A second click on its box closes it as it was.
    auto shown = std::make_shared<std::string>();
    tour.Do("the resolution shown", [shown] {
      *shown = FrontScreen()->get_list_option(cString(u"drop_resolution")).ToUTF8();
    });
    tour.ClickWidget(u"drop_resolution");
    tour.Shot("the resolution's list open", [](const Shot& shot) {
      for (int x : {290, 600})
        EXPECT_TRUE(Close(shot.Rgb(S(x), S(654)), kPanel))
            << x << ": " << std::hex << shot.Rgb(S(x), S(654));
    });
    tour.ClickWidget(u"drop_resolution");
    tour.Do("the resolution as it was", [shown] {
      EXPECT_EQ(FrontScreen()->get_list_option(cString(u"drop_resolution")).ToUTF8(), *shown);
    });
    // The pointer on a row a window cannot have on the display (1152 x 720, greyed) lights
    // none, and a click there chooses nothing and leaves the list open; a click on its box
    // closes it.
    tour.ClickWidget(u"drop_resolution");
    tour.MoveTo(602, 308 + 8 + 4 * 20 + 10);
    tour.Shot("the resolution's list, the pointer on a greyed row", [](const Shot& shot) {
      const auto row = [&shot](int i) { return shot.Rgb(S(500), S(308 + 8 + 20 * i + 2)); };
      for (int i : {0, 3, 4, 5}) EXPECT_TRUE(Close(row(i), row(6), 8)) << "row " << i << " lit";
    });
    tour.Click(602, 308 + 8 + 4 * 20 + 10);
    tour.Do("nothing chosen, the list still open", [shown] {
      EXPECT_EQ(FrontScreen()->GetWidget(cString(u"drop_resolution"))->GetState(), 2);
      EXPECT_EQ(FrontScreen()->get_list_option(cString(u"drop_resolution")).ToUTF8(), *shown);
    });
    tour.ClickWidget(u"drop_resolution");
    tour.Do("the list closed, nothing chosen", [shown] {
      EXPECT_NE(FrontScreen()->GetWidget(cString(u"drop_resolution"))->GetState(), 2);
      EXPECT_EQ(FrontScreen()->get_list_option(cString(u"drop_resolution")).ToUTF8(), *shown);
    });
    tour.ClickWidget(u"drop_sfx");
    // The open list (454 to 590 in the layout) lies on the options' panel: the panel goes
    // on below it, left of the list and of the main menu's panel below.
    tour.Shot("the effects' list open", [](const Shot& shot) {
      EXPECT_TRUE(Close(shot.Rgb(S(290), S(596)), kPanel)) << std::hex << shot.Rgb(S(290), S(596));
    });
    // The list's rows below the box (at 430 to 454 in the layout): its top strip of 8, then
    // six rows of 20; the second's middle.
    tour.Click(602, 454 + 8 + 20 + 10);
    tour.Do("the effects at 20 %", [] {
      EXPECT_EQ(FrontScreen()->get_list_option(cString(u"drop_sfx")).ToUTF8(), "20%");
    });
  });
  clicks.At("options, kept", When::Opened, [&tour] {
    tour.Do("the effects as they were", [] {
      EXPECT_EQ(FrontScreen()->get_list_option(cString(u"drop_sfx")).ToUTF8(), "80%");
    });
    tour.ClickWidget(u"drop_music");
    // The list's rows below the box (at 382 to 406 in the layout): its top strip of 8,
    // then six rows of 20; the sixth's middle.
    tour.Click(602, 406 + 8 + 5 * 20 + 10);
    tour.Do("the music at its loudest", [] {
      EXPECT_EQ(FrontScreen()->get_list_option(cString(u"drop_music")).ToUTF8(), "100%");
    });
  });
  // 800 x 480 clicked in the resolution's list (its second row); OK, then Keep.
  clicks.At("options, a wider window", When::Opened, [&tour] {
    tour.ClickWidget(u"drop_resolution");
    tour.Click(602, 308 + 8 + 20 + 10);
    tour.Do("800 x 480 chosen", [] {
      EXPECT_EQ(FrontScreen()->get_list_option(cString(u"drop_resolution")).ToUTF8(), "800 x 480");
    });
  });
  clicks.At("options, a wider window", When::Left,
            [&tour] { KeepTheWiderWindow(tour, [&tour] { tour.ClickWidget(u"btn_yes"); }); });
  clicks.Walk();
  RunTheWalk(*this, game, tour,
             "butt_continue butt_conversation butt_scene butt_cutscene butt_dialogs butt_widgets "
             "butt_options butt_options butt_host butt_join butt_options butt_quit quit answered "
             "true ");
  unsetenv("VANTRELL_NET_PORT_BASE");
  const std::string settings = apptest::ReadFile(m_root + "/config/Morvane/Vantrell/settings");
  EXPECT_NE(settings.find("\"music\" 75"), std::string::npos) << settings;
  EXPECT_NE(settings.find("\"sfx\" 80"), std::string::npos) << settings;
}

}  // namespace
