/*
 * Checks the list box from its layout and item bookkeeping to mouse, gamepad and scrollbar
 * control. Each test builds a list through MakeList, acts on it directly or through OrinInterface,
 * and then reads its state, the recorded events or the draw calls. Events, such as "listbox 6 2"
 * for id 6 and item 2, are used up by reading them, so each check sees only what came since the
 * last one. Selecting from code is silent, while mouse presses, dragging and the pad button
 * report.
 */
#include "ui/ListBox.h"

#include <gtest/gtest.h>

#include "foundation/Debug.h"
#include "tests/ui/WidgetTestSupport.h"
#include "ui/GamepadManager.h"
#include "ui/Scrollbar.h"

namespace {

using widgettest::Lines;

// A list 200 wide at (10, 20), strips of 5, rows of 20, text inset 10, in the test font
// (letters 10 wide).
class ListBoxTest : public widgettest::WidgetTest {
 protected:
  ListBox* MakeList(int16_t height, int items) {
    m_list = Add(new ListBox(10, 20, 200, height, 5, 10, 20, m_font, m_font, nullptr, nullptr,
                             nullptr, nullptr));
    m_list->SetId(6);
    for (int i = 0; i < items; ++i) m_list->xAddItem(cString(Item(i).c_str()));
    return m_list;
  }
  static std::string Item(int i) { return "item" + std::to_string(i); }
  // The point of a row of the list (counted from the first visible one), on the screen.
  static int RowY(int row) { return 20 + 5 + row * 20 + 10; }
  // The text as shown, which may be shortened; the item's key stays whole.
  std::string Shown(int16_t index) { return m_list->GetDisplayText(index).ToUTF8(); }

  ListBox* m_list = nullptr;
};

// The content needs 10 for the strips and 20 a row: one item makes 30, raised to 50; five make
// 110; twenty make 410, cut to 200. Then (200 - 10) / 20 leaves 9 full rows.
TEST_F(ListBoxTest, TheHeightFollowsTheContentBetweenItsBounds) {
  MakeList(50, 0);
  m_list->SetMaxHeight(200);
  m_list->SetMinHeight(50);
  struct Case {
    int items;
    int16_t height;
    int16_t rows;
  } cases[] = {{1, 50, 1}, {5, 110, 5}, {20, 200, 9}};
  int added = 0;
  for (const auto& c : cases) {
    for (; added < c.items; ++added) m_list->xAddItem(cString(Item(added).c_str()));
    EXPECT_EQ(m_list->GetHeight(), c.height) << c.items;
    EXPECT_EQ(m_list->GetVisibleRows(), c.rows) << c.items;
  }
  // Without bounds of its own the list keeps its rectangle's height, empty rows filled.
  MakeList(100, 2);
  // The 90 between the strips hold four and a half rows. Five are drawn, so the bottom strip
  // starts at 25 + 100 = 125, though GetHeight stays 100.
  m_list->SetGraphics(Graphic("top"), Graphic("bottom"), Graphic("row"), Graphic("row_lit"));
  m_list->xMessage_Draw();
  EXPECT_EQ(Draws(),
            (Lines{"top 10,20 200x5 a255", "row 10,25 200x20 a255", "row 10,45 200x20 a255",
                   "row 10,65 200x20 a255", "row 10,85 200x20 a255", "row 10,105 200x20 a255",
                   "bottom 10,125 200x5 a255"}));
  EXPECT_EQ(m_list->GetHeight(), 100);
}

// At width 200 the two insets leave 180, or 18 letters: 15 of the key and three dots. At 100 there
// is room for 8, which gives "a_key...". Searching and xGetCurrentText use the full key, so a
// shortened text never changes an item's identity.
TEST_F(ListBoxTest, ItemsKeepTheirKeysAndShowAShortenedText) {
  MakeList(100, 0);
  m_list->xAddItem(cString(u"a_key_much_too_long_for_the_row"));
  EXPECT_EQ(Shown(0), "a_key_much_too_...");
  m_list->xSetCurrent(0);
  EXPECT_EQ(m_list->xGetCurrentText(), cString(u"a_key_much_too_long_for_the_row"));
  EXPECT_EQ(m_list->xFindItem(cString(u"a_key_much_too_long_for_the_row")), 0);
  EXPECT_EQ(m_list->xFindItem(cString(u"a_key")), -1);
  m_list->FitWidthToEntries();
  EXPECT_EQ(Shown(0), "a_key_much_too_long_for_the_row");
  EXPECT_EQ(m_list->GetWidth(), 2 * 10 + 31 * 10);
  // A narrower width shortens every shown text again.
  m_list->xAddItem(cString(u"short"));
  m_list->SetWidth(100);
  EXPECT_EQ(Shown(0), "a_key...");
  EXPECT_EQ(Shown(1), "short");
  m_list->SetWidth(5);
  EXPECT_EQ(m_list->GetWidth(), 20) << "never below the two edges";
}

// Item 7 lies below rows 0 to 4 and becomes the first visible one, leaving 10 - 7 = 3 rows.
// ScrollTo(30) is pulled back to 10 - 5 = 5. Selecting -1 or 10 is ignored and does not clear the
// selection.
TEST_F(ListBoxTest, SelectingScrollsTheItemIntoView) {
  MakeList(110, 10);  // (110 - 10) / 20 = 5 rows
  m_list->xSetCurrent(7);
  EXPECT_EQ(m_list->xGetCurrent(), 7);
  // The rows never reach past the last item, so the first visible one may go that far;
  // only a start beyond the items is pulled back.
  EXPECT_EQ(m_list->GetFirstVisible(), 7);
  EXPECT_EQ(m_list->GetVisibleRows(), 3);
  m_list->ScrollTo(30);
  EXPECT_EQ(m_list->GetFirstVisible(), 5);
  m_list->xSetCurrent(2);
  EXPECT_EQ(m_list->GetFirstVisible(), 2);
  m_list->xSetCurrent(-1);
  m_list->xSetCurrent(10);
  EXPECT_EQ(m_list->xGetCurrent(), 2);
  EXPECT_TRUE(Events().empty()) << "no event";
  // While gamepad input is active the first item added is selected.
  OrinInterface::SetIsGamepadActive(true);
  m_list->xClearItems();
  EXPECT_EQ(m_list->xGetCurrent(), -1);
  EXPECT_EQ(m_list->GetFirstVisible(), 0);
  m_list->xAddItem(cString(u"first"));
  m_list->xAddItem(cString(u"second"));
  EXPECT_EQ(m_list->xGetCurrent(), 0);
}

// An index outside the items reads as disabled, so a caller need not check the range before
// refusing it. The three asserts are one for each bad index, from setting the text; the other
// calls ignore it quietly.
TEST_F(ListBoxTest, IndicesOutsideTheItemsChangeNothing) {
  MakeList(110, 3);
  m_list->xSetItemDisabled(1, true);
  m_list->xSetCurrent(1);
  m_list->xSetHover(2);
  cDebugOutputCapture capture;
  for (int16_t index : {int16_t(-1), int16_t(-200), int16_t(3)}) {
    m_list->xRemoveItem(index);
    m_list->xSetItemText(index, cString(u"x"));
    m_list->xSetItemDisabled(index, false);
    EXPECT_TRUE(m_list->xIsItemDisabled(index)) << index;
    m_list->xSetHover(index);
  }
  EXPECT_EQ(capture.CountAsserts(), 3);
  EXPECT_TRUE(capture.Contains("Attempted to add text out of range in listbox"));
  EXPECT_EQ(m_list->xGetItemCount(), 3);
  EXPECT_EQ(m_list->xGetHover(), 2);
  EXPECT_EQ(m_list->xGetHoverText(), cString(u"item2"));
  EXPECT_TRUE(m_list->xIsItemDisabled(1));
  EXPECT_FALSE(m_list->xIsItemDisabled(0));
  // Setting a text also enables the item again, so a caller that wants it disabled must do that
  // afterwards.
  m_list->xSetItemText(1, cString(u"renamed"));
  EXPECT_FALSE(m_list->xIsItemDisabled(1));
  EXPECT_EQ(Shown(1), "renamed");
}

// The steps work on one shrinking list, so their order matters. Selection and hover are indices:
// removing an earlier item lowers them by one, and removing their own item sets them to -1. At the
// end item3 is at index 1 and only item2 remains.
TEST_F(ListBoxTest, RemovingAnItemKeepsTheSelectionOnItsItem) {
  MakeList(110, 5);
  struct Step {
    const char16_t* remove;
    int16_t selected, hover;
  } steps[] = {
      {u"item1", 2, 3},   // before both: they move down with their items
      {u"item4", 2, -1},  // the hovered item itself: none
      {u"item0", 1, -1},
      {u"item3", -1, -1},  // the selected item itself
  };
  m_list->xSetCurrent(3);
  m_list->xSetHover(4);
  for (const Step& step : steps) {
    EXPECT_GE(m_list->xRemoveItemByText(cString(step.remove)), 0);
    EXPECT_EQ(m_list->xGetCurrent(), step.selected) << cString(step.remove).ToUTF8();
    EXPECT_EQ(m_list->xGetHover(), step.hover) << cString(step.remove).ToUTF8();
    if (step.selected >= 0) {
      EXPECT_EQ(m_list->xGetCurrentText(), cString(u"item3")) << cString(step.remove).ToUTF8();
    }
  }
  EXPECT_EQ(m_list->xRemoveItemByText(cString(u"item0")), -1);
  EXPECT_EQ(m_list->xGetItemCount(), 1);
}

// The timer drives the dragging, and a mouse move only changes where the next tick looks. The
// selection moves one item a tick while the mouse is beyond an end.
TEST_F(ListBoxTest, PressingSelectsAndDraggingBeyondTheEndsScrolls) {
  MakeList(110, 10);
  EXPECT_TRUE(OrinInterface::OnMouseLeftDown(50, RowY(2)));
  EXPECT_EQ(m_list->xGetCurrent(), 2);
  EXPECT_EQ(Events(), (Lines{"listbox 6 2"}));
  // Held over another row, the next tick selects it.
  OrinInterface::OnMouseMove(50, RowY(3));
  OrinInterface::OnTimer(50);
  EXPECT_EQ(Events(), (Lines{"listbox 6 3"}));
  // Held below the list: one item a tick, scrolling.
  OrinInterface::OnMouseMove(50, 500);
  // Seven ticks bring six events: the selection goes from 3 to 9, and a tick that cannot move it
  // reports nothing.
  for (int32_t time = 100; time <= 400; time += 50) OrinInterface::OnTimer(time);
  EXPECT_EQ(m_list->xGetCurrent(), 9);
  EXPECT_EQ(m_list->GetFirstVisible(), 6);
  EXPECT_EQ(Events(), (Lines{"listbox 6 4", "listbox 6 5", "listbox 6 6", "listbox 6 7",
                             "listbox 6 8", "listbox 6 9"}));
  OrinInterface::OnMouseMove(50, 0);
  OrinInterface::OnTimer(450);
  EXPECT_EQ(m_list->xGetCurrent(), 8);
  EXPECT_TRUE(OrinInterface::OnMouseLeftUp(50, 0));
  EXPECT_EQ(m_list->GetState(), 0);
  // Drops the event of the step up to item 8, so that the last check sees only what happens after
  // the release.
  Events();
  OrinInterface::OnTimer(500);
  EXPECT_TRUE(Events().empty());
}

// The press is handled although no item is there. A double click reports the current selection
// instead of the row under the mouse, so it is refused while nothing is selected and gives item 1
// afterwards.
TEST_F(ListBoxTest, BelowTheLastItemAPressChangesNothing) {
  MakeList(110, 2);
  EXPECT_TRUE(OrinInterface::OnMouseLeftDown(50, RowY(3)));
  OrinInterface::OnMouseLeftUp(50, RowY(3));
  EXPECT_EQ(m_list->xGetCurrent(), -1);
  EXPECT_FALSE(OrinInterface::OnMouseLeftDoubleClick(50, RowY(3)));
  OrinInterface::OnMouseLeftUp(50, RowY(3));
  EXPECT_TRUE(Events().empty());
  m_list->xSetCurrent(1);
  EXPECT_TRUE(OrinInterface::OnMouseLeftDoubleClick(50, RowY(3)));
  OrinInterface::OnMouseLeftUp(50, RowY(3));
  EXPECT_EQ(Events(), (Lines{"double 6 1"}));
}

// Gamepad input is switched on before the list is filled, so item 0 is already selected. Down is
// -1 and raises the index. A push at the last item still counts as handled, and moving sends no
// event; the press and release of the pad button together send one.
TEST_F(ListBoxTest, TheDPadMovesTheSelectionAndThePadButtonReportsIt) {
  OrinInterface::SetIsGamepadActive(true);
  MakeList(110, 3);
  m_list->SetGamepadButton(GAMEPAD_BUTTON_CROSS_BOTTOM);
  EXPECT_EQ(m_list->xGetCurrent(), 0);
  EXPECT_FALSE(OrinInterface::OnGamepadDPad(0, GAMEPAD_DPAD, 0, -1)) << "not focused";
  OrinInterface::SetGamepadWidget(m_list);
  for (int step = 0; step < 3; ++step) {
    OrinInterface::OnGamepadDPad(0, GAMEPAD_DPAD, 0, 0);
    EXPECT_TRUE(OrinInterface::OnGamepadDPad(0, GAMEPAD_DPAD, 0, -1));
  }
  EXPECT_EQ(m_list->xGetCurrent(), 2) << "the last item stops it";
  OrinInterface::OnGamepadDPad(0, GAMEPAD_DPAD, 0, 0);
  EXPECT_TRUE(OrinInterface::OnGamepadDPad(0, GAMEPAD_DPAD, 0, 1));
  EXPECT_EQ(m_list->xGetCurrent(), 1);
  EXPECT_TRUE(Events().empty());
  EXPECT_TRUE(OrinInterface::OnGamepadButton(0, GAMEPAD_BUTTON_CROSS_BOTTOM, 1));
  EXPECT_TRUE(OrinInterface::OnGamepadButton(0, GAMEPAD_BUTTON_CROSS_BOTTOM, 0));
  EXPECT_EQ(Events(), (Lines{"listbox 6 1"}));
}

TEST_F(ListBoxTest, RowsDrawTheirStateAndDisabledItemsAtHalfAlpha) {
  MakeList(110, 3);
  m_list->SetGraphics(Graphic("top"), Graphic("bottom"), Graphic("row"), Graphic("row_lit"));
  m_list->xSetItemDisabled(2, true);
  m_list->xSetCurrent(2);  // a disabled item can still be selected
  m_list->xSetCurrent(1);
  m_list->xMessage_Draw();
  EXPECT_EQ(Draws(),
            (Lines{"top 10,20 200x5 a255", "row 10,25 200x20 a255", "row_lit 10,45 200x20 a255",
                   "row 10,65 200x20 a255", "row 10,85 200x20 a255", "row 10,105 200x20 a255",
                   "bottom 10,125 200x5 a255"}));
  std::vector<int> firstAlphas;
  for (const widgettest::Quad& glyph : Quads()) {
    // The list starts at 10 and the text is inset by 10, so x 20 picks the first letter of each
    // row. Half of 255 is cut to 127.
    if (glyph.x == 20) firstAlphas.push_back(glyph.alpha);
  }
  EXPECT_EQ(firstAlphas, (std::vector<int>{255, 255, 127}));
  // A disabled font is drawn at full alpha.
  m_list->SetFonts(m_font, m_font, Font("grey", 1));
  m_list->xMessage_Draw();
  Draws();
  firstAlphas.clear();
  for (const widgettest::Quad& glyph : Quads()) {
    if (glyph.x == 20) firstAlphas.push_back(glyph.alpha);
  }
  EXPECT_EQ(firstAlphas, (std::vector<int>{255, 255, 255}));
  // With hover highlight the hovered row is lit, following the mouse.
  m_list->SetHoverHighlight(true);
  EXPECT_TRUE(OrinInterface::OnMouseMove(50, RowY(0)));
  EXPECT_EQ(m_list->xGetHover(), 0);
  m_list->xMessage_Draw();
  EXPECT_EQ(Draws()[1], "row_lit 10,25 200x20 a255");
  Quads();
}

// Ten items in five rows give a maximum of 10 - 5 = 5. A page is one row less than is visible, so
// paging keeps a row of context. A step at the end leaves the value at 5 but still sends an event.
TEST_F(ListBoxTest, ALinkedScrollbarScrollsTheListAndPagesByTheRows) {
  MakeList(110, 10);
  auto* bar =
      Add(new cVerticalScrollbar(2, 210, 20, 20, 110, 20, 0, 1, 1, true, true, true,
                                 static_cast<const std::shared_ptr<GraphicAsset>*>(nullptr)));
  // The link is set on both sides: the list gives the bar its range and value, and the bar scrolls
  // the list.
  m_list->SetScrollbar(bar);
  bar->SetListBox(m_list);
  EXPECT_TRUE(bar->IsEnabled());
  EXPECT_EQ(bar->GetMaximum(), 5);
  EXPECT_EQ(bar->GetPage(), 4);
  bar->PageForward();
  EXPECT_EQ(m_list->GetFirstVisible(), 4);
  bar->StepForward();
  bar->StepForward();
  EXPECT_EQ(m_list->GetFirstVisible(), 5);
  EXPECT_EQ(Events(), (Lines{"scrollbar 2 4", "scrollbar 2 5", "scrollbar 2 5"}));
  m_list->xSetCurrent(0);
  EXPECT_EQ(bar->GetValue(), 0);
  // One visible row: the page would be 0; the default page keeps the track paging.
  m_list->SetHeight(30);
  m_list->UpdateScrollbar();
  EXPECT_EQ(m_list->GetVisibleRows(), 1);
  EXPECT_EQ(bar->GetPage(), 1);
  bar->PageForward();
  EXPECT_EQ(m_list->GetFirstVisible(), 1);
  // Everything fits: the scrollbar is switched off.
  m_list->xClearItems();
  m_list->xAddItem(cString(u"one"));
  EXPECT_FALSE(bar->IsEnabled());
}

// Without a row height there is nothing to divide the space by, so the list counts no rows, cannot
// scroll and switches the bar off in spite of four items. The bottom strip follows the top one at
// 25. A press inside the rectangle is still handled but selects nothing.
TEST_F(ListBoxTest, ALineHeightOfZeroShowsNoRows) {
  MakeList(110, 4);
  auto* bar =
      Add(new cVerticalScrollbar(2, 210, 20, 20, 110, 20, 0, 1, 1, true, true, true,
                                 static_cast<const std::shared_ptr<GraphicAsset>*>(nullptr)));
  m_list->SetScrollbar(bar);
  bar->SetListBox(m_list);
  m_list->SetLineHeight(0);
  m_list->SetGraphics(Graphic("top"), Graphic("bottom"), Graphic("row"), Graphic("row_lit"));
  EXPECT_EQ(m_list->GetVisibleRows(), 0);
  m_list->ScrollTo(2);
  EXPECT_EQ(m_list->GetFirstVisible(), 0);
  EXPECT_FALSE(bar->IsEnabled());
  m_list->xMessage_Draw();
  EXPECT_EQ(Draws(), (Lines{"top 10,20 200x5 a255", "bottom 10,25 200x5 a255"}));
  EXPECT_TRUE(OrinInterface::OnMouseLeftDown(50, 30));
  OrinInterface::OnMouseLeftUp(50, 30);
  EXPECT_EQ(m_list->xGetCurrent(), -1);
  EXPECT_TRUE(Events().empty());
}

}  // namespace
