// The tour of the main menu's stops by the virtual pad alone (tests/app/DemoTourStops.h).

#include <gtest/gtest.h>

#include "tests/app/DemoTourStops.h"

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
  driver.Walk();
  const std::string log =
      RunTheWalk(*this, game, tour,
                 "butt_world butt_conversation butt_scene butt_cutscene butt_dialogs "
                 "butt_widgets butt_options butt_options butt_quit quit answered true ");
  EXPECT_NE(log.find("Options: closed false"), std::string::npos);
}

}  // namespace
