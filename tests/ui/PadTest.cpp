/*
 * Sends mouse input through OrinInterface and checks which events a cPad reports for it. Each
 * event is a line with the pad's ID, an event code and a point, and Events() hands the lines over
 * and forgets them, so a check sees only what came since the last one. Points count from the pad's
 * corner, except for wheel steps. A press gives the pad OrinInterface's mouse capture, through
 * which later moves and releases reach it even outside its bounds.
 */
#include "ui/Pad.h"

#include <gtest/gtest.h>

#include "tests/ui/WidgetTestSupport.h"

namespace {

using widgettest::Lines;

// A pad of 100 x 50 at (20, 30) on the menu; the codes are those of eMouseEventCode.
class PadTest : public widgettest::WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    // With the corner at 20,30, the pointer at 30,40 is reported as 10 10.
    m_pad = Add(new cPad(9, 20, 30, 100, 50));
  }
  cPad* m_pad = nullptr;
};

// After the release at -5,10 the pad still counts as hovered, so the leaving event, code 12, comes
// with the next move, and only once.
TEST_F(PadTest, APressDraggedOutsideIsFollowedUntilItsRelease) {
  struct Step {
    const char* what;
    int x, y;
    Lines events;
  };
  const Step steps[] = {
      {"move", 30, 40, {"mouse 9 11 10 10"}},  // entering reports only the entry
      {"move", 31, 40, {"mouse 9 8 11 10"}},
      {"leftdown", 31, 40, {"mouse 9 0 11 10"}},
      {"move", 60, 50, {"mouse 9 9 40 20"}},
      {"move", 200, 150, {"mouse 9 9 180 120"}},  // outside the pad
      {"move", -5, 10, {"mouse 9 9 -25 -20"}},
      {"leftup", -5, 10, {"mouse 9 1 -25 -20"}},
      {"move", -5, 11, {"mouse 9 12 -25 -19"}},
      {"move", -5, 12, {}},
      {"double", 40, 40, {"mouse 9 10 20 10"}},
      {"double", 10, 10, {}},
  };
  for (const Step& step : steps) {
    const std::string what = step.what;
    if (what == "move") OrinInterface::OnMouseMove(step.x, step.y);
    if (what == "leftdown") OrinInterface::OnMouseLeftDown(step.x, step.y);
    if (what == "leftup") OrinInterface::OnMouseLeftUp(step.x, step.y);
    if (what == "double") OrinInterface::OnMouseLeftDoubleClick(step.x, step.y);
    // The release after a double click adds no event: the step at 40,40 expects code 10 alone.
    if (what == "double") OrinInterface::OnMouseLeftUp(step.x, step.y);
    EXPECT_EQ(Events(), step.events) << what << " " << step.x << "," << step.y;
  }
  EXPECT_EQ(OrinInterface::GetMouseCapture(), nullptr);
}

TEST_F(PadTest, TheCaptureLastsUntilTheLastButtonGoesUp) {
  OrinInterface::OnMouseLeftDown(30, 40);
  OrinInterface::OnMouseRightDown(30, 40);
  OrinInterface::OnMouseLeftUp(30, 40);
  // Letting go of the left button while the right one is down must not end the capture, or the
  // move to 300,40 would miss the pad, whose right edge is at 120.
  EXPECT_EQ(OrinInterface::GetMouseCapture(), m_pad);
  EXPECT_EQ(m_pad->GetState(), 0);
  // The right button still drags, outside too.
  OrinInterface::OnMouseMove(300, 40);
  OrinInterface::OnMouseRightUp(300, 40);
  EXPECT_EQ(OrinInterface::GetMouseCapture(), nullptr);
  EXPECT_EQ(Events(), (Lines{"mouse 9 0 10 10", "mouse 9 2 10 10", "mouse 9 1 10 10",
                             "mouse 9 9 280 10", "mouse 9 3 280 10"}));
}

TEST_F(PadTest, MovesWhileTheCentreButtonIsHeldAreTakenSilently) {
  OrinInterface::OnMouseMove(30, 40);
  OrinInterface::OnMouseCenterDown(30, 40);
  // Drops the events of the entry and the press, so that the next check sees the move alone.
  Events();
  EXPECT_TRUE(OrinInterface::OnMouseMove(35, 40));
  EXPECT_TRUE(Events().empty());
  OrinInterface::OnMouseCenterUp(35, 40);
  EXPECT_EQ(Events(), (Lines{"mouse 9 5 15 10"}));
  EXPECT_EQ(m_pad->GetState(), 0);
}

TEST_F(PadTest, GrayedOrHiddenPadsReportWheelStepsOnly) {
  auto all = [&] {
    OrinInterface::OnMouseMove(30, 40);
    OrinInterface::OnMouseMove(31, 40);
    OrinInterface::OnMouseLeftDown(31, 40);
    OrinInterface::OnMouseMove(32, 40);
    OrinInterface::OnMouseLeftUp(32, 40);
    OrinInterface::OnMouseRightDown(31, 40);
    OrinInterface::OnMouseRightUp(31, 40);
    OrinInterface::OnMouseCenterDown(31, 40);
    OrinInterface::OnMouseCenterUp(31, 40);
    OrinInterface::OnMouseLeftDoubleClick(31, 40);
    OrinInterface::OnMouseLeftUp(31, 40);
    OrinInterface::OnMouseWheel(31, 40, 1);
    // Far outside the pad, which reports it all the same: wheel steps are not held against its
    // bounds.
    OrinInterface::OnMouseWheel(500, 40, -1);
  };
  m_pad->SetState(3);
  all();
  // A wheel step reaches the pad at the point its parent received.
  EXPECT_EQ(Events(), (Lines{"mouse 9 7 31 40", "mouse 9 6 500 40"}));
  // The entry is reported anew, so the moves made while the pad was grayed left no hover behind.
  m_pad->SetState(0);
  OrinInterface::OnMouseMove(30, 40);
  EXPECT_EQ(Events(), (Lines{"mouse 9 11 10 10"}));
  m_pad->Hide();
  all();
  // The hidden pad was hovered: the next move tells that the pointer left.
  EXPECT_EQ(Events(), (Lines{"mouse 9 12 10 10", "mouse 9 7 31 40", "mouse 9 6 500 40"}));
  // A wheel step of 0 counts as down.
  m_pad->OnMouseWheelMessage(1, 2, 0);
  EXPECT_EQ(Events(), (Lines{"mouse 9 6 1 2"}));
}

}  // namespace
