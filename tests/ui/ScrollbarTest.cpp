/*
 * Drives plain and proportional scroll bars with presses, moves, ticks, keys and wheel steps, and
 * compares the value, the thumb, the reported events and the drawn graphics with numbers worked
 * out from the bar's geometry. Input goes through the input service or, in places, straight to a
 * bar's own handlers. A press holds the mouse capture until the release, so each press here is
 * released before the next one. The value and the tick times carry over from step to step, so the
 * order of the steps matters.
 */
#include "ui/Scrollbar.h"

#include <gtest/gtest.h>

#include "tests/ui/WidgetTestSupport.h"
#include "tests/zorn/ZornTestSupport.h"
#include "ui/KeyTranslation.h"
#include "ui/Menu.h"
#include "ui/WidgetSupport.h"

namespace {

using widgettest::Lines;

class ScrollbarTest : public widgettest::WidgetTest {
 protected:
  // A vertical bar 20 wide and 100 high at (10, 30), buttons of 20, range [0, 10].
  cVerticalScrollbar* Vertical(bool arrows = true, bool keys = true) {
    // The keys argument fills both of the last two flags. The bar reports as number 8 in the
    // events, and the cast gives the null graphics argument its type.
    auto* bar = new cVerticalScrollbar(8, 10, 30, 20, 100, 20, 0, 10, 1, arrows, keys, keys,
                                       static_cast<const std::shared_ptr<GraphicAsset>*>(nullptr));
    return Add(bar);
  }
  // The plain vertical bar counts its thumb position in the same coordinates as its own y, so the
  // bar's top is taken off: 50 - 30 = 20 at value 0.
  int Thumb(cVerticalScrollbar* bar) { return bar->GetThumbPosition() - bar->GetY(); }
  void Tick(int32_t time) { OrinInterface::OnTimer(time); }
};

// An empty or reversed range is widened to one above its minimum, so 9 to 2 becomes 9 to 10. At
// INT32_MAX there is no room for one more, and the maximum stays equal to the minimum.
TEST_F(ScrollbarTest, TheRangeAndThePage) {
  cVerticalScrollbar* bar = Vertical();
  struct Case {
    int32_t minimum, maximum, page;
    int32_t wantMinimum, wantMaximum, wantPage;
  } cases[] = {
      {5, 5, -1, 5, 6, 1},
      {0, 10, 3, 0, 10, 3},
      // A page that is not positive is the default page: a tenth of the range, at least 1.
      {0, 100, 0, 0, 100, 10},
      {0, 100, -1, 0, 100, 10},
      {0, 5, -2, 0, 5, 1},
      {9, 2, 4, 9, 10, 4},
      {INT32_MAX, INT32_MAX, 1, INT32_MAX, INT32_MAX, 1},
  };
  for (const auto& c : cases) {
    bar->SetRange(c.minimum, c.maximum, c.page);
    EXPECT_EQ(bar->GetMinimum(), c.wantMinimum) << c.minimum << " " << c.maximum;
    EXPECT_EQ(bar->GetMaximum(), c.wantMaximum) << c.minimum << " " << c.maximum;
    EXPECT_EQ(bar->GetPage(), c.wantPage) << c.minimum << " " << c.maximum;
    // One bar serves all the cases, so its value must be brought into each new range: the 0 it
    // starts with has to rise to 5 in the first case.
    EXPECT_GE(bar->GetValue(), c.wantMinimum);
    EXPECT_LE(bar->GetValue(), c.wantMaximum);
  }
  // The page given is the page used.
  bar->SetRange(0, 100, 25);
  // The value left by the INT32_MAX case would be held at 100 here, where a page forward has no
  // room to move.
  bar->SetValue(0);
  bar->PageForward();
  EXPECT_EQ(bar->GetValue(), 25);
  bar->SetValue(500);
  EXPECT_EQ(bar->GetValue(), 100);
  // PageForward counts as input and reports 25; SetRange and SetValue change the value without an
  // event.
  EXPECT_EQ(Events(), (Lines{"scrollbar 8 25"})) << "only input reports";
}

// The buttons and the thumb are 20 long each, which leaves 100 - 60 = 40 pixels of travel. The
// thumb therefore starts at 20, at the minimum, and ends at 60, at the maximum, whatever the range
// is.
TEST_F(ScrollbarTest, TheThumbRunsAlongTheTrack) {
  cVerticalScrollbar* bar = Vertical();
  EXPECT_EQ(Thumb(bar), 20);
  bar->SetValue(10);
  EXPECT_EQ(Thumb(bar), 60);
  bar->SetRange(5, 15, 1);
  bar->SetValue(5);
  EXPECT_EQ(Thumb(bar), 20);
  bar->SetValue(15);
  EXPECT_EQ(Thumb(bar), 60);
  // The thumb goes with the bar.
  bar->SetPosition(10, 70);
  EXPECT_EQ(Thumb(bar), 60);
  // GetPartAt takes a point relative to the bar, so the move to y 70 does not alter these numbers.
  // At the maximum the thumb covers 60 to 79 and touches the increment button, which leaves no
  // track after it, and part 3 is missing from the table.
  EXPECT_EQ(bar->GetPartAt(5, 65), cScrollbar::PART_THUMB);
  struct Case {
    int16_t y;
    int16_t part;
  } parts[] = {{-1, -1}, {0, 0},  {19, 0}, {20, 1}, {59, 1},
               {60, 2},  {79, 2}, {80, 4}, {99, 4}, {100, -1}};
  for (const auto& c : parts) EXPECT_EQ(bar->GetPartAt(5, c.y), c.part) << c.y;
  bar->SetValue(15);
  EXPECT_EQ(bar->GetPartAt(5, 59), cScrollbar::PART_TRACK_BEFORE);
  bar->SetValue(5);
  // At the minimum the thumb covers 20 to 39, so 50 lies on the track after it.
  EXPECT_EQ(bar->GetPartAt(5, 50), cScrollbar::PART_TRACK_AFTER);

  auto* across =
      Add(new cHorizontalScrollbar(9, 0, 0, 100, 20, 20, 0, 10, 1, true, true, true,
                                   static_cast<const std::shared_ptr<GraphicAsset>*>(nullptr)));
  // This bar lies at x 0, so its thumb position equals the offset along the bar.
  EXPECT_EQ(across->GetThumbPosition(), 20);
  across->SetValue(10);
  EXPECT_EQ(across->GetThumbPosition(), 60);
  EXPECT_EQ(across->GetPartAt(90, 5), cScrollbar::PART_INCREMENT);
}

TEST_F(ScrollbarTest, HoldingAButtonRepeatsWhileThePointerStaysOnIt) {
  cVerticalScrollbar* bar = Vertical();
  // The bar spans y 30 to 129, and its last 20 pixels, from 110, are the increment button.
  EXPECT_TRUE(OrinInterface::OnMouseLeftDown(15, 120));  // the increment button
  EXPECT_EQ(bar->GetValue(), 0) << "the press itself changes nothing";
  EXPECT_EQ(OrinInterface::GetMouseCapture(), bar);
  struct Step {
    int32_t time;
    int moveTo;  // a y to drag to first, or 0
    int32_t value;
  };
  const Step steps[] = {
      {50, 0, 1},                                // the next tick steps
      {100, 0, 1}, {150, 0, 1},   {200, 0, 2},   // then 150 ms or more apart
      {250, 0, 2}, {350, 0, 3},   {500, 70, 3},  // off the button: the capture stays, no step
      {650, 0, 3}, {800, 120, 4},                // back on it: the steps go on
  };
  // The move comes before the tick, so the tick already sees the pointer's new place. At 500 the
  // 150 ms since the step at 350 have passed, and only the pointer being off the button holds the
  // step back.
  for (const Step& step : steps) {
    if (step.moveTo) OrinInterface::OnMouseMove(15, step.moveTo);
    Tick(step.time);
    EXPECT_EQ(bar->GetValue(), step.value) << "at " << step.time;
    EXPECT_EQ(OrinInterface::GetMouseCapture(), bar) << "at " << step.time;
  }
  EXPECT_EQ(Events(), (Lines{"scrollbar 8 1", "scrollbar 8 2", "scrollbar 8 3", "scrollbar 8 4"}));
  OrinInterface::OnMouseLeftUp(15, 120);
  EXPECT_EQ(OrinInterface::GetMouseCapture(), nullptr);
  // The release has ended the repeat, so even a late tick adds nothing.
  Tick(1000);
  EXPECT_EQ(bar->GetValue(), 4);
  // The track pages.
  bar->SetRange(0, 100, 30);
  bar->SetValue(0);
  // The thumb covers y 50 to 69 at value 0, so 100 is on the track after it, and the first tick
  // adds one page of 30.
  OrinInterface::OnMouseLeftDown(15, 100);
  Tick(1200);
  EXPECT_EQ(bar->GetValue(), 30);
  OrinInterface::OnMouseLeftUp(15, 100);
}

TEST_F(ScrollbarTest, DraggingTheThumbFollowsThePointer) {
  cVerticalScrollbar* bar = Vertical();
  // The track the thumb runs on: 100 - 2 x 20 - 20 = 40 for the range of 10.
  OrinInterface::OnMouseLeftDown(15, 55);
  // The drag counts from the point of the press: 20 pixels of 40 are half the range, so the value
  // is 5.
  OrinInterface::OnMouseMove(15, 75);
  EXPECT_EQ(bar->GetValue(), 5);
  // The capture keeps the drag going far outside the bar, and the value stops at the maximum.
  OrinInterface::OnMouseMove(300, 500);
  EXPECT_EQ(bar->GetValue(), 10);
  OrinInterface::OnMouseMove(15, 0);
  EXPECT_EQ(bar->GetValue(), 0);
  OrinInterface::OnMouseLeftUp(15, 0);
  // One event for each change of value; the release changes nothing and reports nothing.
  EXPECT_EQ(Events(), (Lines{"scrollbar 8 5", "scrollbar 8 10", "scrollbar 8 0"}));
}

// Length 60 leaves a travel of 0 and length 50 one of -10, so a drag has no distance to divide by
// and must keep the value as it is.
TEST_F(ScrollbarTest, ATrackOfNoLengthIgnoresThumbDrags) {
  // Bars 20 thick with buttons of 20: the thumb's track is the length less 60.
  for (int16_t length : {60, 50}) {
    // These bars live on the stack and get their messages by direct calls, not through the input
    // service.
    cVerticalScrollbar down(3, 0, 0, 20, length, 20, 0, 10, 1, false, false, false,
                            static_cast<const std::shared_ptr<GraphicAsset>*>(nullptr));
    cHorizontalScrollbar across(4, 0, 0, length, 20, 20, 0, 10, 1, false, false, false,
                                static_cast<const std::shared_ptr<GraphicAsset>*>(nullptr));
    struct Case {
      cScrollbar* bar;
      int16_t x, y, dx, dy;
    } cases[] = {{&down, 5, 21, 0, 10}, {&across, 21, 5, 10, 0}};
    for (const Case& c : cases) {
      c.bar->SetValue(3);
      // Pixel 21 is just past the button of 20. It hits the thumb even at value 3, since without
      // travel the thumb stays at the track's start.
      EXPECT_EQ(c.bar->OnMouseLeftDownMessage(c.x, c.y), 1);
      ASSERT_EQ(c.bar->GetPressedPart(), cScrollbar::PART_THUMB) << "length " << length;
      EXPECT_EQ(c.bar->OnMouseLeftDragMessage(c.x + c.dx, c.y + c.dy), 1);
      EXPECT_EQ(c.bar->GetValue(), 3) << "length " << length;
      c.bar->OnMouseLeftUpMessage(0, 0);
    }
  }
  EXPECT_TRUE(Events().empty());
}

TEST_F(ScrollbarTest, KeysAndTheWheelFollowTheFlags) {
  // Only the arrow flag is on: the arrows step by 1, while the page keys, Home and the wheel are
  // left unhandled.
  cVerticalScrollbar* bar = Vertical(true, false);
  bar->SetRange(0, 100, 10);
  struct Step {
    uint32_t key;
    bool handled;
    int32_t value;
  } steps[] = {
      {KEY_DOWN, true, 1},
      {KEY_DOWN, true, 2},
      {KEY_UP, true, 1},
      {xMakeTypedCharacter(301), false, 1},  // a typed character is no arrow key
      {KEY_RIGHT, false, 1},
      {305, false, 1},  // Page Down needs the "keys" flag
      {KEY_HOME, false, 1},
  };
  for (const Step& step : steps) {
    EXPECT_EQ(OrinInterface::OnKey(step.key), step.handled) << step.key;
    EXPECT_EQ(bar->GetValue(), step.value) << step.key;
  }
  EXPECT_FALSE(OrinInterface::OnMouseWheel(15, 50, 1)) << "the wheel needs both flags";
  // With all flags on, 305 and 304 move by the page of 10 (1 to 11 and back), 309 goes to the
  // maximum and Home to the minimum.
  bar->SetKeyFlags(true, true, true);
  EXPECT_TRUE(OrinInterface::OnKey(305));
  EXPECT_EQ(bar->GetValue(), 11);
  EXPECT_TRUE(OrinInterface::OnKey(304));
  EXPECT_EQ(bar->GetValue(), 1);
  EXPECT_TRUE(OrinInterface::OnKey(309));
  EXPECT_EQ(bar->GetValue(), 100);
  EXPECT_TRUE(OrinInterface::OnKey(KEY_HOME));
  EXPECT_EQ(bar->GetValue(), 0);
  EXPECT_TRUE(OrinInterface::OnMouseWheel(15, 50, 1));
  EXPECT_TRUE(OrinInterface::OnMouseWheel(15, 50, 1));
  EXPECT_TRUE(OrinInterface::OnMouseWheel(15, 50, -1));
  EXPECT_EQ(bar->GetValue(), 1);
  // A wheel message without a step is not handled.
  EXPECT_EQ(bar->OnMouseWheelMessage(0, 0, 0), 0);
  // Grayed: the keys are taken, the value stays.
  bar->SetState(3);
  EXPECT_TRUE(OrinInterface::OnKey(KEY_DOWN));
  EXPECT_EQ(bar->GetValue(), 1);
  bar->SetState(0);
  bar->Hide();
  EXPECT_FALSE(OrinInterface::OnKey(KEY_DOWN));

  // The vertical bar is hidden by now, so the arrows reach this one, which answers to Right but
  // not to Down.
  auto* across =
      Add(new cHorizontalScrollbar(9, 0, 300, 100, 20, 20, 0, 10, 1, true, false, false,
                                   static_cast<const std::shared_ptr<GraphicAsset>*>(nullptr)));
  EXPECT_TRUE(OrinInterface::OnKey(KEY_RIGHT));
  EXPECT_FALSE(OrinInterface::OnKey(KEY_DOWN));
  EXPECT_EQ(across->GetValue(), 1);
}

TEST_F(ScrollbarTest, AProportionalThumbShowsThePageAndItsArrowsStopAtTheLastPage) {
  auto* bar = Add(new cVerticalPropScrollbar(5, 0, 0, 20, 200, 2, 0, 0, 100, 25, true, false, false,
                                             nullptr, nullptr));
  // The thumb is the page's share of the track, 25 of 100 on 200 pixels, which is 50. The other
  // 150 pixels stand for the values 0 to 75, two pixels each.
  EXPECT_EQ(bar->GetThumbLength(), 50);
  EXPECT_EQ(bar->GetThumbPosition(), 0);
  // More presses than the 75 that count, to show that the arrows stop there.
  for (int i = 0; i < 90; ++i) OrinInterface::OnKey(KEY_DOWN);
  EXPECT_EQ(bar->GetValue(), 75);
  EXPECT_EQ(bar->GetThumbPosition(), 150);
  OrinInterface::OnKey(KEY_UP);
  EXPECT_EQ(bar->GetValue(), 74);
  // The track repeat pages beyond the last page's start, until the thumb reaches the
  // pointer; the page keys go to the very end.
  OrinInterface::OnMouseLeftDown(10, 199);
  // One page takes 74 to 99 and brings the thumb under the pointer, so the later ticks change
  // nothing.
  for (int32_t time = 50; time <= 1000; time += 50) Tick(time);
  OrinInterface::OnMouseLeftUp(10, 199);
  EXPECT_EQ(bar->GetValue(), 99);
  bar->PageForward();
  EXPECT_EQ(bar->GetValue(), 100);
  // Dragging the thumb stops at the last page.
  bar->SetValue(0);
  OrinInterface::OnMouseLeftDown(10, 10);
  // 150 pixels from the press are the whole travel, so 75; at 40 the pointer is 30 pixels from the
  // press, so 15.
  OrinInterface::OnMouseMove(10, 160);
  EXPECT_EQ(bar->GetValue(), 75);
  OrinInterface::OnMouseMove(10, 40);
  EXPECT_EQ(bar->GetValue(), 15);
  OrinInterface::OnMouseLeftUp(10, 40);
  // A page as large as the range leaves the thumb nowhere to go.
  bar->SetRange(0, 100, 200);
  // The thumb is held to the track's length although the page is twice the range.
  EXPECT_EQ(bar->GetThumbLength(), 200);
  bar->SetValue(0);
  OrinInterface::OnMouseLeftDown(10, 10);
  OrinInterface::OnMouseMove(10, 100);
  EXPECT_EQ(bar->GetValue(), 0);
  OrinInterface::OnMouseLeftUp(10, 100);
}

// A proportional bar read from a screen file: the reader sets the range before the
// borders, and the thumb still shows the page as its share of the track between them.
TEST_F(ScrollbarTest, AProportionalBarReadFromAScreenFileHasItsThumb) {
  // The graphics are made first, under the names the screen file refers to.
  Graphic("bar_back");
  Graphic("bar_thumb");
  zorntest::WriteFile("PropBar.xml", R"(<Menu width="300" height="200">
  <VPropScrollbar name="bar" id="32" min="0" max="100" page="25" hborder="1" vborder="1"
      arrows="yes" graphic="bar_back" graphic_thumb="bar_thumb" x="20" y="10" width="16"
      height="140"/>
</Menu>)");
  Menu screen(cString(u"PropBar.xml"));
  ASSERT_EQ(screen.Parse(), 0);
  auto* bar = dynamic_cast<cVerticalPropScrollbar*>(screen.GetWidget(cString(u"bar")));
  ASSERT_NE(bar, nullptr);
  // A track of 140 - 2 x 1 = 138, of which the page shows a quarter.
  EXPECT_EQ(bar->GetThumbLength(), 34);
  // The proportional bar counts its thumb from its own top edge: 1 for the border, although the
  // bar stands at y 10.
  EXPECT_EQ(bar->GetThumbPosition(), 1);
  screen.Open(0, 0);
  bar->xMessage_Draw();
  EXPECT_EQ(Draws(), (Lines{"bar_back 20,10 16x140 a255", "bar_thumb 21,11 14x34 a255"}));
  // Dragged 52 of the 104 pixels the thumb travels over the 75 first values.
  OrinInterface::OnMouseLeftDown(28, 20);
  OrinInterface::OnMouseMove(28, 72);
  OrinInterface::OnMouseLeftUp(28, 72);
  // 52 x 75 / 104 is 37.5, cut to 37.
  EXPECT_EQ(bar->GetValue(), 37);
  // The thumb is placed from the whole value, not from the pointer: 1 + 37 x 104 / 75 is 52.3, cut
  // to 52.
  EXPECT_EQ(bar->GetThumbPosition(), 52);
  OrinInterface::OnKey(KEY_DOWN);
  EXPECT_EQ(bar->GetValue(), 38);
  screen.Close();
}

// The back fills only the track between the buttons, y 50 to 109. A button turns gray when the
// value can go no further its way, or when the bar is disabled; a grayed or disabled bar draws no
// thumb.
TEST_F(ScrollbarTest, EachPartDrawsTheGraphicOfItsState) {
  cVerticalScrollbar* bar = Vertical();
  bar->SetGraphics(Graphic("back"), Graphic("thumb"), Graphic("up"), Graphic("up_down"),
                   Graphic("up_gray"), Graphic("dn"), Graphic("dn_down"), Graphic("dn_gray"));
  bar->SetValue(5);
  bar->xMessage_Draw();
  EXPECT_EQ(Draws(), (Lines{"back 10,50 20x60 a255", "up 10,30 20x20 a255", "dn 10,110 20x20 a255",
                            "thumb 10,70 20x20 a255"}));
  bar->SetValue(0);
  OrinInterface::OnMouseLeftDown(15, 120);
  bar->xMessage_Draw();
  EXPECT_EQ(Draws(), (Lines{"back 10,50 20x60 a255", "up_gray 10,30 20x20 a255",
                            "dn_down 10,110 20x20 a255", "thumb 10,50 20x20 a255"}));
  OrinInterface::OnMouseLeftUp(15, 120);
  bar->SetValue(10);
  // State 3 leaves the up button as it was; the down button is gray because the value is at the
  // maximum.
  bar->SetState(3);
  bar->xMessage_Draw();
  EXPECT_EQ(Draws(),
            (Lines{"back 10,50 20x60 a255", "up 10,30 20x20 a255", "dn_gray 10,110 20x20 a255"}));
  bar->Disable();
  bar->SetState(0);
  bar->xMessage_Draw();
  EXPECT_EQ(Draws(), (Lines{"back 10,50 20x60 a255", "up_gray 10,30 20x20 a255",
                            "dn_gray 10,110 20x20 a255"}));
  EXPECT_TRUE(bar->UsesAsset(xFindGraphicAsset(cString(u"dn_gray")).get()));

  auto* prop = Add(new cVerticalPropScrollbar(5, 100, 0, 20, 200, 3, 4, 0, 100, 25, true, false,
                                              false, xFindGraphicAsset(cString(u"back")),
                                              xFindGraphicAsset(cString(u"thumb"))));
  // Borders of 3 across and 4 along leave a track of 192, so the thumb is 48 long and travels 144.
  // Value 75 is the end of that travel: 4 + 144 = 148.
  prop->SetValue(75);
  prop->xMessage_Draw();
  EXPECT_EQ(Draws(), (Lines{"back 100,0 20x200 a255", "thumb 103,148 14x48 a255"}));
}

}  // namespace
