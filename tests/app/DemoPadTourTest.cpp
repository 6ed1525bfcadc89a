// The tour of the main menu's stops by the virtual pad alone (tests/app/DemoTourStops.h).

#include <gtest/gtest.h>

#include "tests/app/DemoTourStops.h"
#include "ui/ListItems.h"
#include "ui/OrinInterface.h"

namespace {

using namespace demotour;

// The virtual pad: a stop's pad button, or the d-pad and A; B backs out, A is OK and moves
// the conversation and the scene on.
class PadDriver : public Driver {
 public:
  PadDriver(Tour& tour, plat::VirtualPad* pad) : Driver(tour, kPad, "pad"), m_pad(pad) {}
  void Press(Button button) { m_tour.Pad(m_pad, button); }
  void Highlights(const std::vector<std::pair<Button, const char*>>& buttons) {
    MovesTheHighlight(
        m_tour, [this](Button button) { Press(button); }, buttons);
  }

 protected:
  void Open(const Stop& stop, const Column* column) override {
    if (stop.pad) return Press(*stop.pad);
    const int steps = StepsTo(stop, column);
    for (int step = 0; step < std::abs(steps); ++step)
      Press(steps > 0 ? Button::DPadDown : Button::DPadUp);
    Press(Button::A);
  }
  void Close(const Stop& stop, Leave way) override {
    switch (way) {
      case Leave::Stay:
        return;
      case Leave::Back:
        return Press(Button::B);
      case Leave::Ok:
      case Leave::AnyInput:
      case Leave::CutShort:
        return Press(Button::A);
      case Leave::Through:
        // A pressed every other call: down, then up.
        m_tour.Until(
            stop.left.front(),
            [pad = m_pad, down = false]() mutable {
              down = !down;
              pad->SetButton(Button::A, down);
            },
            stop.every / 2);
        return m_tour.Do("A up", [pad = m_pad] { pad->SetButton(Button::A, false); });
      case Leave::End:
        return m_tour.Do("A", [pad = m_pad] { pad->SetButton(Button::A, true); });
    }
  }

 private:
  plat::VirtualPad* m_pad;
};

// The tour by the virtual pad alone: the d-pad moves the highlight, A presses it, B ends
// each screen; A moves the conversation and the scene on, X and Y save and load in the
// world, Y shows a popup on the dialogs screen and another button closes it. Back on the
// main menu, the highlight is on the button that opened the screen; B there asks whether
// to quit, and A answers yes.
TEST_F(DemoTourTest, ThePadVisitsEveryStopAndLeavesEach) {
  plat::VirtualPad pad;
  ASSERT_TRUE(pad.ok()) << plat::VirtualPad::Error();
  TestGame game;
  Tour tour(*this, game);
  PadDriver driver(tour, &pad);
  // The first visit of the world: B pressed while its loading sign stands goes back to the
  // main menu without showing the world; A opens it again.
  driver.At("world", When::Opening, [&tour, &driver] {
    driver.Press(Button::B);
    tour.Logged("World: back asked for while it loads");
    tour.Logged("World: back to the main menu");
    tour.Front("MainMenu");
    tour.Do("the highlight on World", [] { EXPECT_EQ(Highlighted(), "butt_world"); });
    driver.Press(Button::A);
  });
  driver.At("dialogs", When::Opened, [&tour, &driver] {
    driver.Press(Button::Y);
    tour.Logged("Dialogs demo: popup butt_message at");
    driver.Press(Button::X);
    tour.Logged("Dialogs demo: popup closed (pad)");
  });
  // The yes/no screen again: the d-pad moves the highlight between Yes and No, and A
  // presses No where it lies.
  driver.At("yes/no, No highlighted", When::Opened, [&driver] {
    driver.Highlights({{Button::DPadRight, "butt_no"},
                       {Button::DPadRight, "butt_no"},
                       {Button::DPadLeft, "butt_yes"},
                       {Button::DPadDown, "butt_no"},
                       {Button::DPadUp, "butt_yes"}});
    driver.Press(Button::DPadRight);
  });
  // The gallery, every control by the d-pad, the highlight (framed) on each in turn: Down
  // from OK along the row and round through every control back to OK; A ticks the check
  // box, selects Hard and starts typing into the name's box (Down ends it); Right steps the
  // list, the scrollbars and the drop list; Left and Right move along the row.
  driver.At("gallery", When::Opened, [&tour, &driver] {
    tour.Do("the highlight on OK", [] { EXPECT_EQ(Highlighted(), "btn_ok"); });
    driver.Highlights({{Button::DPadDown, "btn_plain"},
                       {Button::DPadDown, "btn_double"},
                       {Button::DPadDown, "btn_close"},
                       {Button::DPadDown, "chk_sound"}});
    driver.Press(Button::A);
    driver.Highlights({{Button::DPadDown, "radio_easy"}, {Button::DPadDown, "radio_hard"}});
    driver.Press(Button::A);
    driver.Highlights({{Button::DPadDown, "edit_name"}});
    driver.Press(Button::A);
    tour.Do("typing into the name's box, framed", [] {
      cWindow* typing = OrinInterface::GetKeyFocus();
      EXPECT_EQ(typing ? cString(typing->GetName()).ToUTF8() : "", "edit_name");
      ExpectFramed(u"edit_name");
    });
    // The list framed while the pad rests beside it (the list takes Up and Down itself
    // while it holds the pad's highlight).
    driver.Highlights({{Button::DPadDown, "edit_town"}, {Button::DPadDown, "icon_pad_rest"}});
    tour.Do("the list framed", [] {
      EXPECT_EQ(OrinInterface::GetKeyFocus(), nullptr) << "typing ended";
      ExpectFramed(u"list_items");
    });
    driver.Press(Button::DPadRight);
    for (const char* control : {"scroll_items", "scroll_prop", "scroll_volume", "drop_mode"}) {
      driver.Highlights({{Button::DPadDown, control}});
      driver.Press(Button::DPadRight);
    }
    driver.Highlights({{Button::DPadDown, "btn_ok"},
                       {Button::DPadRight, "btn_plain"},
                       {Button::DPadLeft, "btn_ok"},
                       {Button::DPadUp, "drop_mode"},
                       {Button::DPadDown, "btn_ok"}});
    tour.Do("the gallery's controls as the pad left them", [] {
      Menu* screen = FrontScreen();
      auto value = [screen](const char16_t* widget) {
        return screen->get_widget_value(cString(widget));
      };
      EXPECT_EQ(value(u"chk_sound"), 1);
      EXPECT_EQ(value(u"radio_easy"), 0);
      EXPECT_EQ(value(u"radio_hard"), 1);
      EXPECT_EQ(screen->get_list_value(cString(u"list_items")), 2) << "Sword";
      EXPECT_EQ(value(u"scroll_items"), 1);
      EXPECT_EQ(value(u"scroll_prop"), 1);
      EXPECT_EQ(value(u"scroll_volume"), 8);
      EXPECT_EQ(screen->get_list_value(cString(u"drop_mode")), 1) << "Puzzle";
    });
  });
  // The window mode stepped to full screen by its > button and OK pressed; the question
  // whether to keep it is answered Revert by the d-pad and A.
  driver.At("options, kept", When::Opened, [&tour, &driver] {
    driver.Press(Button::DPadDown);
    driver.Press(Button::A);
    for (int down = 0; down < 3; ++down) driver.Press(Button::DPadDown);
    tour.Do("the highlight on OK", [] { EXPECT_EQ(Highlighted(), "butt_done"); });
  });
  driver.At("options, kept", When::Left, [&tour, &driver] {
    RevertTheNewMode(
        tour,
        [&driver] {
          driver.Highlights({{Button::DPadRight, "btn_no"},
                             {Button::DPadLeft, "btn_yes"},
                             {Button::DPadUp, "btn_no"}});
        },
        [&driver] { driver.Press(Button::A); });
  });
  // The resolution's list opened by A: Down passes no further than the last row a window can
  // have on the display (1024 x 768; those after it are greyed), A chooses it, B cancels.
  driver.At("options, cancelled", When::Opened, [&tour, &driver] {
    tour.Do("the highlight on the resolution", [] { EXPECT_EQ(Highlighted(), "drop_resolution"); });
    driver.Press(Button::A);
    for (int down = 0; down < 6; ++down) driver.Press(Button::DPadDown);
    tour.Do("the highlight on 1024 x 768", [] {
      auto* list =
          dynamic_cast<IListWidget*>(FrontScreen()->GetWidget(cString(u"drop_resolution")));
      ASSERT_TRUE(list);
      EXPECT_EQ(list->xGetHover(), 3);
    });
    tour.Shot("the resolution's list, the last window's row lit", [](const Shot& shot) {
      // Rows of 20 below the box (at 284 to 308 of the layout) and its top strip of 8.
      const auto row = [&shot](int i) { return shot.Rgb(S(500), S(308 + 8 + 20 * i + 2)); };
      EXPECT_FALSE(Close(row(3), row(4), 8)) << "1024 x 768 lit, 1152 x 720 not";
      EXPECT_TRUE(Close(row(4), row(5), 8)) << "the greyed rows alike";
    });
    driver.Press(Button::A);
    tour.Do("1024 x 768 chosen", [] {
      EXPECT_EQ(FrontScreen()->get_list_option(cString(u"drop_resolution")).ToUTF8(), "1024 x 768");
    });
  });
  // 800 x 480 chosen from the list by A, Down and A; Down to OK, A; A keeps it.
  driver.At("options, a wider window", When::Opened, [&tour, &driver] {
    driver.Press(Button::A);
    driver.Press(Button::DPadDown);
    driver.Press(Button::A);
    for (int down = 0; down < 4; ++down) driver.Press(Button::DPadDown);
    tour.Do("800 x 480 chosen, the highlight on OK", [] {
      EXPECT_EQ(FrontScreen()->get_list_option(cString(u"drop_resolution")).ToUTF8(), "800 x 480");
      EXPECT_EQ(Highlighted(), "butt_done");
    });
  });
  driver.At("options, a wider window", When::Left,
            [&tour, &driver] { KeepTheWiderWindow(tour, [&driver] { driver.Press(Button::A); }); });
  driver.Walk();
  const std::string log = RunTheWalk(
      *this, game, tour,
      "butt_world butt_world butt_conversation butt_scene butt_cutscene butt_dialogs "
      "butt_widgets butt_options butt_options butt_options butt_quit quit answered true ");
  EXPECT_NE(log.find("Options: closed false"), std::string::npos);
}

}  // namespace
