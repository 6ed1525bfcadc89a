#include "ui/DropList.h"

#include <gtest/gtest.h>

#include "foundation/Debug.h"
#include "tests/ui/WidgetTestSupport.h"
#include "ui/Button.h"
#include "ui/GamepadManager.h"
#include "ui/KeyTranslation.h"
#include "ui/WidgetSupport.h"

namespace {

using widgettest::Lines;

// A drop list of 150 x 30 at (10, 20) with three items; the open list's rows, 20 high,
// start 4 below the box.
class DropListTest : public widgettest::WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    m_list = Add(new DropList());
    m_list->SetId(4);
    m_list->SetPosition(10, 20);
    m_list->SetSize(150, 30);
    m_list->SetEdges(5, 5);
    m_list->SetRowHeights(20, 4);
    m_list->SetFonts(m_font, m_font, nullptr);
    for (const char16_t* item : {u"red", u"green", u"blue"}) m_list->xAddItem(cString(item));
  }
  // A point of item i of the open list, on the screen.
  static int ItemY(int i) { return 20 + 30 + 4 + i * 20 + 10; }
  void Click(int x, int y) {
    OrinInterface::OnMouseLeftDown(x, y);
    OrinInterface::OnMouseLeftUp(x, y);
  }

  DropList* m_list = nullptr;
};

TEST_F(DropListTest, AClickOpensTheListAndASecondClickChooses) {
  m_list->xSetCurrent(0);
  Click(50, 30);
  EXPECT_TRUE(m_list->IsOpen()) << "released on the spot: it stays open";
  EXPECT_EQ(OrinInterface::GetMouseCapture(), m_list);
  EXPECT_EQ(OrinInterface::GetKeyFocus(), m_list);
  // The pointer over the third item hovers it; the click there chooses it.
  OrinInterface::OnMouseMove(50, ItemY(2));
  EXPECT_EQ(m_list->xGetHover(), 2);
  Click(50, ItemY(2));
  EXPECT_FALSE(m_list->IsOpen());
  EXPECT_EQ(m_list->xGetCurrent(), 2);
  EXPECT_EQ(m_list->xGetCurrentText(), cString(u"blue"));
  EXPECT_EQ(OrinInterface::GetMouseCapture(), nullptr);
  EXPECT_EQ(OrinInterface::GetKeyFocus(), nullptr);
  // Off the items the second click only closes.
  Click(50, 30);
  Click(50, ItemY(5));
  EXPECT_FALSE(m_list->IsOpen());
  EXPECT_EQ(m_list->xGetCurrent(), 2);
  // Choosing the chosen item: closed, no event.
  Click(50, 30);
  Click(50, ItemY(2));
  EXPECT_FALSE(m_list->IsOpen());
  const Lines events = Events();
  EXPECT_EQ(std::count(events.begin(), events.end(), "droplist 4 2"), 1);
  EXPECT_EQ(events.back(), "droplist 4 2");
}

TEST_F(DropListTest, PressDragAndReleaseChooseInOneGesture) {
  OrinInterface::OnMouseLeftDown(50, 30);
  EXPECT_TRUE(m_list->IsOpen());
  OrinInterface::OnMouseMove(50, ItemY(0));
  EXPECT_EQ(m_list->xGetHover(), 0);
  OrinInterface::OnMouseMove(50, ItemY(1));
  EXPECT_EQ(m_list->xGetHover(), 1);
  OrinInterface::OnMouseLeftUp(50, ItemY(1));
  EXPECT_FALSE(m_list->IsOpen());
  EXPECT_EQ(m_list->xGetCurrent(), 1);
  EXPECT_EQ(Events().back(), "droplist 4 1");
}

TEST_F(DropListTest, AnyKeyClosesTheOpenListWithoutAChange) {
  for (uint32_t key : {xMakeTypedCharacter(u'x'), uint32_t(KEY_DOWN), xMakeTypedCharacter(27)}) {
    Click(50, 30);
    OrinInterface::OnMouseMove(50, ItemY(1));
    EXPECT_TRUE(OrinInterface::OnKey(key));
    EXPECT_FALSE(m_list->IsOpen());
    EXPECT_EQ(m_list->xGetCurrent(), -1);
  }
  EXPECT_FALSE(OrinInterface::OnKey(KEY_DOWN)) << "closed, it takes no key";
  Lines events = Events();
  EXPECT_EQ(std::count_if(events.begin(), events.end(),
                          [](const std::string& e) { return e.rfind("droplist", 0) == 0; }),
            0);
}

TEST_F(DropListTest, ItemsAndTheirIndices) {
  EXPECT_EQ(m_list->xFindItem(cString(u"blue")), 2);
  EXPECT_EQ(m_list->xGetCurrentText(), cString());
  cDebugOutputCapture capture;
  m_list->xSetCurrent(5);
  m_list->xSetCurrent(-1);
  EXPECT_EQ(capture.CountAsserts(), 2);
  EXPECT_TRUE(capture.Contains("invalid item index for droplist"));
  EXPECT_EQ(m_list->xGetCurrent(), -1);
  for (int i = 3; i < 30; ++i) m_list->xAddItem(cString(std::to_string(i).c_str()));
  EXPECT_EQ(m_list->xGetItemCount(), 24);
  EXPECT_EQ(m_list->xFindItem(cString(u"24")), -1) << "the 25th was ignored";
  m_list->xClearItems();
  EXPECT_EQ(m_list->xGetItemCount(), 0);
  EXPECT_EQ(m_list->xGetHover(), -1);
}

TEST_F(DropListTest, RemovingAnItemTakesItAndItsFlagAndKeepsTheChoiceOnItsItem) {
  m_list->xAddItem(cString(u"black"));
  m_list->xSetItemDisabled(2, true);
  m_list->xSetCurrent(3);
  m_list->xSetHover(2);
  EXPECT_EQ(m_list->xRemoveItemByText(cString(u"green")), 1);
  EXPECT_EQ(m_list->xGetItemCount(), 3);
  EXPECT_EQ(m_list->xGetCurrentText(), cString(u"black"));
  EXPECT_EQ(m_list->xGetHoverText(), cString(u"blue"));
  EXPECT_TRUE(m_list->xIsItemDisabled(1)) << "the flag went with its item";
  EXPECT_FALSE(m_list->xIsItemDisabled(2));
  m_list->xRemoveItem(1);
  EXPECT_EQ(m_list->xGetHover(), -1);
  EXPECT_EQ(m_list->xGetCurrent(), 1);
  EXPECT_EQ(m_list->xRemoveItemByText(cString(u"white")), -1);
  // Indices outside the items change nothing.
  m_list->xRemoveItem(-1);
  m_list->xRemoveItem(5);
  m_list->xSetHover(-3);
  m_list->xSetHover(7);
  EXPECT_EQ(m_list->xGetItemCount(), 2);
  EXPECT_EQ(m_list->xGetHover(), -1);
  EXPECT_TRUE(m_list->xIsItemDisabled(-1));
  EXPECT_TRUE(m_list->xIsItemDisabled(2));
}

TEST_F(DropListTest, TheHighlightFollowsThePointerOverTheBox) {
  OrinInterface::SetIsGamepadActive(true);
  const auto enter = Sound("enter");
  const auto leave = Sound("leave");
  m_list->SetSounds(nullptr, nullptr, enter, leave);
  OrinInterface::OnMouseMove(50, 30);
  EXPECT_EQ(m_list->GetState(), 1);
  EXPECT_EQ(OrinInterface::GetGamepadWidget(), m_list);
  OrinInterface::OnMouseMove(500, 30);
  EXPECT_EQ(m_list->GetState(), 0);
  EXPECT_EQ(Events(), (Lines{"available 4 1 85 20 75 0", "available 4 0 85 20 75 0"}));
  EXPECT_EQ(Plays(), (Lines{"play enter", "play leave"}));
}

TEST_F(DropListTest, ThePadOpensMovesAndConfirms) {
  OrinInterface::SetIsGamepadActive(true);
  m_list->xSetCurrent(1);
  OrinInterface::SetGamepadWidget(m_list);
  Events();
  EXPECT_TRUE(OrinInterface::OnGamepadButton(0, GAMEPAD_BUTTON_OKAY, 1));
  EXPECT_TRUE(m_list->IsOpen());
  EXPECT_EQ(m_list->xGetHover(), 1);
  struct Step {
    int x, y;
    int16_t hover;
  } steps[] = {{0, -1, 2}, {0, -1, 2}, {0, 1, 1}, {0, 1, 0}, {0, 1, 0}};
  for (const Step& step : steps) {
    OrinInterface::OnGamepadDPad(0, GAMEPAD_DPAD, 0, 0);
    EXPECT_TRUE(OrinInterface::OnGamepadDPad(0, GAMEPAD_DPAD, step.x, step.y));
    EXPECT_EQ(m_list->xGetHover(), step.hover);
  }
  EXPECT_EQ(OrinInterface::OnGamepadButton(0, GAMEPAD_BUTTON_OKAY, 0), false)
      << "a release is not the open list's";
  EXPECT_TRUE(OrinInterface::OnGamepadButton(0, GAMEPAD_BUTTON_OKAY, 1));
  EXPECT_FALSE(m_list->IsOpen());
  EXPECT_EQ(m_list->GetState(), 1) << "highlighted again";
  EXPECT_EQ(m_list->xGetCurrent(), 0);
  EXPECT_EQ(Events(), (Lines{"droplist 4 0"}));
  // Any other button closes it without a choice.
  OrinInterface::OnGamepadButton(0, GAMEPAD_BUTTON_OKAY, 1);
  OrinInterface::OnGamepadDPad(0, GAMEPAD_DPAD, 0, 0);
  OrinInterface::OnGamepadDPad(0, GAMEPAD_DPAD, 0, -1);
  EXPECT_TRUE(OrinInterface::OnGamepadButton(0, GAMEPAD_BUTTON_CANCEL, 1));
  EXPECT_FALSE(m_list->IsOpen());
  EXPECT_EQ(m_list->xGetCurrent(), 0);
  // Closed, the d-pad moves the focus to a neighbour; "null" holds it.
  auto* next = Add(new cButton(), "next");
  m_list->SetGamepadNeighbourNames(cString(u"null"), cString(), cString(u"next"), cString());
  m_menu->ResolveGamepadNeighbours(m_menu.get());
  OrinInterface::OnGamepadDPad(0, GAMEPAD_DPAD, 0, 0);
  EXPECT_TRUE(OrinInterface::OnGamepadDPad(0, GAMEPAD_DPAD, 0, 1));
  EXPECT_EQ(OrinInterface::GetGamepadWidget(), m_list);
  OrinInterface::OnGamepadDPad(0, GAMEPAD_DPAD, 0, 0);
  EXPECT_TRUE(OrinInterface::OnGamepadDPad(0, GAMEPAD_DPAD, 0, -1));
  EXPECT_EQ(OrinInterface::GetGamepadWidget(), next);
  // Hidden: its own button does not open it.
  m_list->SetGamepadButton(GAMEPAD_BUTTON_START);
  m_list->Hide();
  EXPECT_EQ(m_list->OnGamepadButtonMessage(0, GAMEPAD_BUTTON_START, 1), 0);
  m_list->Show();
  EXPECT_EQ(m_list->OnGamepadButtonMessage(0, GAMEPAD_BUTTON_START, 1), 1);
  EXPECT_TRUE(m_list->IsOpen());
  // Its menu leaving the desktop closes the open list.
  m_list->OnRemovedFromDesktop();
  EXPECT_FALSE(m_list->IsOpen());
  EXPECT_EQ(OrinInterface::GetMouseCapture(), nullptr);
}

// Items that cannot be chosen (disabled) are passed over: the pad's Up and Down skip them
// and stop at the last item that can be chosen, the pointer over one lights nothing, and a
// click or the pad's OK never chooses one.
TEST_F(DropListTest, TheHighlightPassesOverItemsThatCannotBeChosen) {
  OrinInterface::SetIsGamepadActive(true);
  m_list->xClearItems();
  // Two usable items with disabled ones before, between and after them.
  const bool disabled[] = {true, false, true, true, false, true};
  for (int item = 0; item < 6; ++item) {
    m_list->xAddItem(cString().Format(u"item %d", item));
    m_list->xSetItemDisabled(int16_t(item), disabled[item]);
  }
  m_list->xSetCurrent(1);
  OrinInterface::SetGamepadWidget(m_list);
  Events();
  EXPECT_TRUE(OrinInterface::OnGamepadButton(0, GAMEPAD_BUTTON_OKAY, 1));
  ASSERT_TRUE(m_list->IsOpen());
  struct Step {
    int y;  // the d-pad: 1 up, -1 down
    int16_t hover;
  } steps[] = {{-1, 4}, {-1, 4}, {1, 1}, {1, 1}, {-1, 4}};
  for (const Step& step : steps) {
    OrinInterface::OnGamepadDPad(0, GAMEPAD_DPAD, 0, 0);
    EXPECT_TRUE(OrinInterface::OnGamepadDPad(0, GAMEPAD_DPAD, 0, step.y));
    EXPECT_EQ(m_list->xGetHover(), step.hover);
  }
  EXPECT_TRUE(OrinInterface::OnGamepadButton(0, GAMEPAD_BUTTON_OKAY, 1));
  EXPECT_EQ(m_list->xGetCurrent(), 4);
  EXPECT_EQ(Events(), (Lines{"droplist 4 4"}));

  // From one that cannot be chosen, or from none (the pointer on a row that cannot be
  // chosen lights none), the pad goes to the nearest item that can.
  const struct {
    int16_t from;  // -1: none
    int y;
    int16_t hover;
  } starts[] = {{5, -1, 4}, {2, 1, 1}, {3, -1, 4}, {-1, -1, 1}, {-1, 1, 1}};
  for (const auto& start : starts) {
    if (start.from >= 0) {
      m_list->Open();
      m_list->xSetHover(start.from);
    } else {
      OrinInterface::OnMouseMove(50, 30);
      Click(50, 30);
      OrinInterface::OnMouseMove(50, ItemY(2));
    }
    ASSERT_TRUE(m_list->IsOpen());
    EXPECT_EQ(m_list->xGetHover(), start.from);
    OrinInterface::OnGamepadDPad(0, GAMEPAD_DPAD, 0, 0);
    EXPECT_TRUE(OrinInterface::OnGamepadDPad(0, GAMEPAD_DPAD, 0, start.y));
    EXPECT_EQ(m_list->xGetHover(), start.hover) << start.from << " " << start.y;
    m_list->Close();
  }

  // The pointer over a disabled item lights none; a click there, or a press dragged there
  // from the box and released, chooses nothing and leaves the list open for a choice; the
  // pad's OK with the hover forced onto one chooses nothing either.
  OrinInterface::OnMouseMove(50, 30);
  Click(50, 30);
  ASSERT_TRUE(m_list->IsOpen());
  OrinInterface::OnMouseMove(50, ItemY(1));
  EXPECT_EQ(m_list->xGetHover(), 1);
  OrinInterface::OnMouseMove(50, ItemY(2));
  EXPECT_EQ(m_list->xGetHover(), -1);
  Click(50, ItemY(2));
  EXPECT_TRUE(m_list->IsOpen()) << "closed by a click on a row that cannot be chosen";
  EXPECT_EQ(m_list->xGetCurrent(), 4);
  OrinInterface::OnMouseMove(50, ItemY(1));
  EXPECT_EQ(m_list->xGetHover(), 1) << "the pointer lights the rows again";
  m_list->Close();
  OrinInterface::OnMouseMove(50, 30);
  OrinInterface::OnMouseLeftDown(50, 30);
  OrinInterface::OnMouseMove(50, ItemY(3));
  OrinInterface::OnMouseLeftUp(50, ItemY(3));
  EXPECT_TRUE(m_list->IsOpen()) << "closed by a release on a row that cannot be chosen";
  EXPECT_EQ(m_list->xGetCurrent(), 4);
  OrinInterface::OnMouseMove(50, ItemY(1));
  EXPECT_EQ(m_list->xGetHover(), 1);
  m_list->Close();
  m_list->Open();
  m_list->xSetHover(3);
  OrinInterface::OnGamepadButton(0, GAMEPAD_BUTTON_OKAY, 1);
  EXPECT_EQ(m_list->xGetCurrent(), 4);
  const Lines events = Events();
  EXPECT_EQ(std::count_if(events.begin(), events.end(),
                          [](const std::string& e) { return e.rfind("droplist", 0) == 0; }),
            0);

  // A list of which nothing can be chosen: no hover.
  for (int16_t item = 0; item < 6; ++item) m_list->xSetItemDisabled(item, true);
  m_list->Open();
  OrinInterface::OnGamepadDPad(0, GAMEPAD_DPAD, 0, 0);
  OrinInterface::OnGamepadDPad(0, GAMEPAD_DPAD, 0, -1);
  EXPECT_EQ(m_list->xGetHover(), -1);
  m_list->xClearItems();
  OrinInterface::OnGamepadDPad(0, GAMEPAD_DPAD, 0, 0);
  OrinInterface::OnGamepadDPad(0, GAMEPAD_DPAD, 0, 1);
  EXPECT_EQ(m_list->xGetHover(), -1);
  m_list->Close();
}

TEST_F(DropListTest, TheBoxAndTheOpenListDrawTheirState) {
  m_list->SetBoxGraphics(Graphic("box"), Graphic("box_lit"), Graphic("box_down"),
                         Graphic("box_gray"));
  m_list->SetListGraphics(Graphic("top"), Graphic("bottom"), Graphic("row"), Graphic("row_lit"));
  m_list->xSetCurrent(1);
  m_list->xMessage_Draw();
  EXPECT_EQ(Draws(), (Lines{"box 10,20 150x30 a255"}));
  // The chosen item's text, vertically centred in the box.
  std::vector<widgettest::Quad> glyphs = Quads();
  ASSERT_EQ(glyphs.size(), 5u);
  EXPECT_EQ(glyphs[0].x, 15);
  EXPECT_EQ(glyphs[0].y, 25);

  m_list->xSetItemDisabled(2, true);
  m_list->Open();
  m_list->xSetHover(0);
  m_list->xMessage_Draw();
  EXPECT_EQ(Draws(), (Lines{"box_down 10,20 150x30 a255", "top 10,50 150x4 a255",
                            "row_lit 10,54 150x20 a255", "row 10,74 150x20 a255",
                            "row 10,94 150x20 a255", "bottom 10,114 150x4 a255"}));
  std::vector<int> rowAlphas;
  for (const widgettest::Quad& glyph : Quads()) {
    if (glyph.x == 15 && glyph.y >= 54) rowAlphas.push_back(glyph.alpha);
  }
  EXPECT_EQ(rowAlphas, (std::vector<int>{255, 255, 127})) << "a disabled item at half alpha";
  m_list->Close();
  m_list->SetState(3);
  m_list->Disable();
  m_list->xMessage_Draw();
  EXPECT_EQ(Draws(), (Lines{"box_gray 10,20 150x30 a255"}));
  Quads();
  EXPECT_TRUE(m_list->UsesAsset(xFindGraphicAsset(cString(u"row_lit")).get()));
  EXPECT_FALSE(m_list->UsesAsset(m_font.get()));
}

}  // namespace
