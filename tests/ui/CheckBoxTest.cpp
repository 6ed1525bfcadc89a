/*
 * Exercises check boxes and radio buttons with mouse clicks and gamepad presses, then checks their
 * values, click events and drawing. A click flips a check box, while a radio button is set and
 * clears the others of its group. The value changes before the event goes out, so the number after
 * "=" in a button line is the new value. Reading the events empties them, so each check covers
 * only what came after the one before.
 */
#include "ui/CheckBox.h"

#include <gtest/gtest.h>

#include "tests/ui/WidgetTestSupport.h"
#include "ui/GamepadManager.h"

namespace {

using widgettest::Lines;

class CheckBoxTest : public widgettest::WidgetTest {
 protected:
  // Returns the type it was given, so that callers keep the check box or radio button interface.
  // Each box is 200 x 30 with a 30-wide square; callers space radio buttons 40 apart so that they
  // do not overlap.
  template <class Box>
  Box* Make(Box* box, int16_t id, int16_t y, int16_t group = 0) {
    box->SetId(id);
    box->SetPosition(0, y);
    box->SetSize(200, 30);
    box->SetBoxWidth(30);
    box->SetGroup(group);
    return Add(box);
  }
  // No pointer move comes first, so any highlight in the events is caused by the click itself.
  void Click(int x, int y) {
    OrinInterface::OnMouseLeftDown(x, y);
    OrinInterface::OnMouseLeftUp(x, y);
  }
};

TEST_F(CheckBoxTest, EachClickTogglesAndTheHandlerSeesTheNewValue) {
  cCheckBox* box = Make(new cCheckBox(), 4, 0);
  EXPECT_EQ(box->GetTextFlags(), 0x811);
  Click(10, 10);
  Click(10, 10);
  EXPECT_EQ(box->GetValue(), 0);
  // A highlight comes with the first release.
  EXPECT_EQ(Events(), (Lines{"available 4 1 0 0 0 0", "button 4 =1", "button 4 =0"}));
  // Released outside the box: no toggle, no click.
  OrinInterface::OnMouseLeftDown(10, 10);
  // y 100 is below the box, which ends at 30, so the press is abandoned.
  OrinInterface::OnMouseLeftUp(10, 100);
  EXPECT_EQ(box->GetValue(), 0);
  EXPECT_EQ(Events(), (Lines{}));
}

TEST_F(CheckBoxTest, OkayTogglesOnlyWhileHighlighted) {
  OrinInterface::SetIsGamepadActive(true);
  cCheckBox* box = Make(new cCheckBox(), 4, 0);
  // Without gamepad focus the box is not highlighted, so OKAY is not taken and the value stays 0.
  EXPECT_FALSE(OrinInterface::OnGamepadButton(0, GAMEPAD_BUTTON_OKAY, 1));
  EXPECT_EQ(box->GetValue(), 0);
  OrinInterface::SetGamepadWidget(box);
  Events();
  EXPECT_TRUE(OrinInterface::OnGamepadButton(0, GAMEPAD_BUTTON_OKAY, 1));
  // The release is taken but does not toggle, otherwise one press and release would leave the
  // value at 0.
  EXPECT_TRUE(OrinInterface::OnGamepadButton(0, GAMEPAD_BUTTON_OKAY, 0));
  EXPECT_EQ(box->GetValue(), 1);
  EXPECT_EQ(Events(), (Lines{"button 4 =1"}));
  // Its own button toggles it in any state but grayed.
  box->SetGamepadButton(GAMEPAD_BUTTON_SHOULDER_LEFT);
  // Dropping the focus shows that the box's own button works without a highlight.
  OrinInterface::ClearGamepadWidget();
  EXPECT_TRUE(OrinInterface::OnGamepadButton(0, GAMEPAD_BUTTON_SHOULDER_LEFT, 1));
  EXPECT_EQ(box->GetValue(), 0);
  box->SetState(cButton::BUTTON_GRAYED);
  EXPECT_FALSE(OrinInterface::OnGamepadButton(0, GAMEPAD_BUTTON_SHOULDER_LEFT, 1));
  EXPECT_EQ(box->GetValue(), 0);
}

TEST_F(CheckBoxTest, RadioButtonsClearTheirGroupOnly) {
  cRadioButton* a = Make(new cRadioButton(), 1, 0, 2);
  cRadioButton* b = Make(new cRadioButton(), 2, 40, 2);
  cRadioButton* c = Make(new cRadioButton(), 3, 80, 2);
  cRadioButton* other = Make(new cRadioButton(3), 4, 120, 3);
  cRadioButton* loose = Make(new cRadioButton(), 5, 160);
  cRadioButton* loose2 = Make(new cRadioButton(), 6, 200);
  EXPECT_EQ(other->GetGroup(), 3);
  other->SetValue(1);
  a->SetValue(1);
  c->SetValue(1);
  loose->SetValue(1);
  loose2->SetValue(1);
  // y 50 falls in b, which covers 40 to 69. Both clicks send "=1", so a handler hears about a
  // repeated choice too.
  Click(10, 50);  // b
  Click(10, 50);  // b again: stays selected
  EXPECT_EQ(a->GetValue(), 0);
  EXPECT_EQ(b->GetValue(), 1);
  EXPECT_EQ(c->GetValue(), 0);
  EXPECT_EQ(other->GetValue(), 1) << "another group";
  EXPECT_EQ(loose->GetValue(), 1) << "group 0 clears nothing";
  EXPECT_EQ(loose2->GetValue(), 1);
  EXPECT_EQ(Events(), (Lines{"available 2 1 0 0 0 -40", "button 2 =1", "button 2 =1"}));
  // The pad selects the highlighted one the same way.
  OrinInterface::SetIsGamepadActive(true);
  OrinInterface::SetGamepadWidget(a);
  OrinInterface::OnGamepadButton(0, GAMEPAD_BUTTON_OKAY, 1);
  // Choosing a clears b, the earlier choice, as a mouse click would.
  EXPECT_EQ(a->GetValue(), 1);
  EXPECT_EQ(b->GetValue(), 0);
}

TEST_F(CheckBoxTest, TheBoxShowsTheCheckedStateAndTheTextStaysPut) {
  cCheckBox* box = Make(new cCheckBox(), 4, 0);
  box->SetGraphics(Graphic("off"), Graphic("off_lit"), Graphic("off_down"), Graphic("off_gray"));
  box->SetCheckedGraphics(Graphic("on"), Graphic("on_lit"), Graphic("on_down"), Graphic("on_gray"));
  box->SetFont(m_font);
  box->SetText(cString(u"ab"));
  struct Case {
    int32_t value;
    int16_t state;
    const char* box;
  } cases[] = {{0, 0, "off 0,0 30x30 a255"},
               {1, 0, "on 0,0 30x30 a255"},
               {1, 1, "on_lit 0,0 30x30 a255"},
               {0, 2, "off_down 0,0 30x30 a255"},
               {1, 3, "on_gray 0,0 30x30 a255"}};
  // Value and state are set directly, so each case draws one pairing of the checked or unchecked
  // set with a state.
  for (const auto& c : cases) {
    box->SetValue(c.value);
    box->SetState(c.state);
    box->xMessage_Draw();
    EXPECT_EQ(Draws(), (Lines{c.box})) << c.value << " " << c.state;
    const std::vector<widgettest::Quad> glyphs = Quads();
    ASSERT_EQ(glyphs.size(), 2u);
    // Beside the box, vertically centred, and not lower while pressed.
    EXPECT_EQ(glyphs[0].x, 34) << c.state;
    EXPECT_EQ(glyphs[0].y, 5) << c.state;
  }
}

}  // namespace
