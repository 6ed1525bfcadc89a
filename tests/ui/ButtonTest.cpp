/*
 * Drives buttons on an open menu through the calls that deliver mouse, key and gamepad input, then
 * compares the button's state with the lines recorded for events, sounds and drawing. Reading the
 * recorded events, plays or draws also empties them, so each check sees only what happened since
 * the last one, and some tests read them just to drop setup noise. The steps of a table act on the
 * same widgets, so their order matters: each one starts from the state the step before it left.
 */
#include "ui/Button.h"

#include <gtest/gtest.h>

#include "compat/window/Window.h"
#include "compat/window/null/NullWindowBackend.h"
#include "tests/ui/WidgetTestSupport.h"
#include "ui/Cursor.h"
#include "ui/GamepadManager.h"
#include "ui/KeyTranslation.h"
#include "ui/WidgetSupport.h"

namespace {

using widgettest::Lines;

// States appear as numbers in these tests: 0 is normal, 1 highlighted, 2 pressed and 3 grayed. An
// "available" line holds the id, 1 or 0 for highlight on or off, a position, and that position
// relative to the button's corner.
class ButtonTest : public widgettest::WidgetTest {
 protected:
  // A button at (20, 10) of 100 x 50 on the menu, with the four state graphics and the
  // four sounds.
  cButton* MakeButton(int16_t id = 7, const char* name = "button") {
    // Tests make several buttons, but the assets are registered once; finding "normal" stands for
    // the whole set being there.
    if (!AssetSystem::GetInstance()->FindAsset(cString(u"normal"))) {
      Graphic("normal");
      Graphic("lit");
      Graphic("down");
      Graphic("gray");
      Graphic("prompt");
      Sound("snd_press");
      Sound("snd_click");
      Sound("snd_enter");
      Sound("snd_leave");
    }
    auto* button = new cButton(id, 20, 10, 100, 50, cString(u"normal"), cString(u"lit"),
                               cString(u"down"), cString(u"gray"), cString(u"snd_press"),
                               cString(u"snd_click"), cString(u"snd_enter"), cString(u"snd_leave"));
    return Add(button, name);
  }
  // Releases the d-pad, so that the next direction steps at once.
  static void CentreDPad() { OrinInterface::OnGamepadDPad(0, GAMEPAD_DPAD, 0, 0); }
};

TEST_F(ButtonTest, AClickNeedsThePressAndTheReleaseInside) {
  OrinInterface::SetIsGamepadActive(true);  // highlights are reported at the centre
  cButton* button = MakeButton();
  struct Step {
    const char* what;
    int x, y;
    int16_t state;
    Lines events;
    Lines plays;
  };
  // The button covers x 20 to 119 and y 10 to 59, so 200 and 210 lie outside it. With the gamepad
  // active the centre is reported, 20 + 100 / 2 = 70 and 10 + 50 / 2 = 35, whatever the pointer's
  // position. Dragging a held press back in restores state 2 without an event or a sound; the
  // release then reports the highlight before the click.
  const Step steps[] = {
      {"move", 50, 30, 1, {"available 7 1 70 35 50 25"}, {"play snd_enter"}},
      {"down", 50, 30, 2, {}, {"play snd_press"}},
      {"move", 200, 30, 0, {"available 7 0 70 35 50 25"}, {"play snd_leave"}},
      {"up", 200, 30, 0, {}, {}},  // dragged out and released outside: no click
      {"move", 50, 30, 1, {"available 7 1 70 35 50 25"}, {"play snd_enter"}},
      {"down", 50, 30, 2, {}, {"play snd_press"}},
      {"move", 210, 30, 0, {"available 7 0 70 35 50 25"}, {"play snd_leave"}},
      {"move", 60, 30, 2, {}, {}},  // dragged back in
      {"up",
       60,
       30,
       1,
       {"available 7 1 70 35 50 25", "button 7 =0"},
       {"play snd_enter", "play snd_click"}},
  };
  for (const Step& step : steps) {
    const std::string what = step.what;
    // The comparison works on text because what is a std::string; the step's own const char* would
    // compare addresses.
    if (what == "move") OrinInterface::OnMouseMove(step.x, step.y);
    if (what == "down") OrinInterface::OnMouseLeftDown(step.x, step.y);
    if (what == "up") OrinInterface::OnMouseLeftUp(step.x, step.y);
    EXPECT_EQ(button->GetState(), step.state) << what << " " << step.x;
    EXPECT_EQ(Events(), step.events) << what << " " << step.x;
    EXPECT_EQ(Plays(), step.plays) << what << " " << step.x;
  }
  // The press captures the mouse so that a release outside still reaches the button; after the
  // last release nothing may hold the capture.
  EXPECT_EQ(OrinInterface::GetMouseCapture(), nullptr);
}

TEST_F(ButtonTest, RightClickAsksForHelp) {
  MakeButton();
  EXPECT_TRUE(OrinInterface::OnMouseRightDown(30, 20));
  // Outside the button the right click is not taken and adds no second help line.
  EXPECT_FALSE(OrinInterface::OnMouseRightDown(300, 20));
  EXPECT_EQ(Events(), (Lines{"help 7"}));
}

TEST_F(ButtonTest, TheHighlightIsReportedWhereThePointerIsWithoutGamepadInput) {
  // The null backend gives a window whose pointer the test can place with WarpCursor.
  plat::InstallNullWindowBackend();
  plat::WindowHandle window = plat::CreateWindow("buttons", 1024, 768, true, true);
  class Facts : public OrinPlatformFacts {
  } facts;
  facts.SetWindow(window);
  // The facts object is local to this test, so the previous one is kept and published again before
  // it goes out of scope.
  OrinPlatformFacts* previous = xPublishPlatformFacts(&facts);
  MakeButton();
  boost::shared_ptr<Cursor> cursor = OrinInterface::GetCurrentCursor();
  plat::WarpCursor(window, 45, 33);
  // The inactive cursor reads as (0, 0), so the relative part is 0 - 20 and 0 - 10, although the
  // move itself was at (45, 33).
  OrinInterface::OnMouseMove(45, 33);
  // An inactive cursor has no position.
  EXPECT_EQ(Events(), (Lines{"available 7 1 0 0 -20 -10"}));
  cursor->SetActive(true);
  // Only the routed move leaves the button here; the window's pointer is still at (45, 33). The
  // highlight-off event therefore reports 45 33, and 25 23 relative to the button's corner at (20,
  // 10), not 300.
  OrinInterface::OnMouseMove(300, 33);
  plat::WarpCursor(window, 45, 33);
  OrinInterface::OnMouseMove(45, 33);
  EXPECT_EQ(Events(), (Lines{"available 7 0 45 33 25 23", "available 7 1 45 33 25 23"}));
  cursor->SetActive(false);
  xPublishPlatformFacts(previous);
  plat::DestroyWindow(window);
  plat::ShutdownWindowLayer();
}

TEST_F(ButtonTest, HotKeysClickOnlyInAnActiveMenu) {
  cButton* quit = MakeButton(3, "quit");
  // Only this button gets a hot key; the second one is there to show that a button without one
  // stays silent.
  quit->SetKey(KEY_ESCAPE);
  cButton* none = MakeButton(4, "none");
  none->SetPosition(300, 10);
  // Escape arrives typed; the number is what counts.
  EXPECT_TRUE(OrinInterface::OnKey(xMakeTypedCharacter(27)));
  EXPECT_TRUE(OrinInterface::OnKey(KEY_ESCAPE));
  EXPECT_EQ(Events(), (Lines{"button 3 =0", "button 3 =0"}));
  EXPECT_EQ(Plays(), (Lines{"play snd_click", "play snd_click"}));
  // A button without a hot key takes no key, not even the character U+FFFF.
  EXPECT_FALSE(OrinInterface::OnKey(xMakeTypedCharacter(0xFFFF)));
  EXPECT_TRUE(Events().empty());

  // Behind a modal menu the key is swallowed: this menu keeps the key focus for the test.
  uitest::ScreenlessMenu front;
  front.Open(0, 0);
  OrinInterface::SetKeyFocus(m_menu.get());
  // The key counts as taken although nothing clicks, so it goes no further; contrast the grayed
  // button below, where OnKey returns false.
  EXPECT_TRUE(OrinInterface::OnKey(xMakeTypedCharacter(27)));
  EXPECT_TRUE(Events().empty());
  EXPECT_TRUE(Plays().empty());
  // Once the front menu is not modal, the menu behind it is active again and the same key clicks.
  front.SetModal(false);
  EXPECT_TRUE(OrinInterface::OnKey(xMakeTypedCharacter(27)));
  EXPECT_EQ(Events(), (Lines{"button 3 =0"}));
  OrinInterface::ClearKeyFocus();
  front.Close();

  // Grayed or disabled: not taken.
  quit->SetState(cButton::BUTTON_GRAYED);
  EXPECT_FALSE(OrinInterface::OnKey(KEY_ESCAPE));
  // The state goes back to normal before Disable, so that the second refusal comes from being
  // disabled alone.
  quit->SetState(0);
  quit->Disable();
  EXPECT_FALSE(OrinInterface::OnKey(KEY_ESCAPE));
  EXPECT_TRUE(Events().empty());
}

TEST_F(ButtonTest, OkayClicksOnlyTheHighlightedButtonAndItsOwnButtonClicksItAnyway) {
  OrinInterface::SetIsGamepadActive(true);
  cButton* first = MakeButton(1, "first");
  cButton* second = MakeButton(2, "second");
  second->SetPosition(20, 100);
  second->SetGamepadButton(GAMEPAD_BUTTON_START);
  OrinInterface::SetGamepadWidget(first);
  // Giving the first button gamepad focus records a highlight; reading both lists here drops it,
  // so the table starts empty.
  Events();
  Plays();
  struct Step {
    int32_t input;
    int32_t pressed;
    bool handled;
    Lines events;
  };
  // The second button sits at (20, 100), so its centre is (70, 125). When its own button is
  // pressed, the first loses its highlight, then the second gains it, and only then comes the
  // click. Focus stays there, so the next OKAY clicks button 2 rather than button 1. CANCEL
  // belongs to neither and is not taken.
  const Step steps[] = {
      {GAMEPAD_BUTTON_OKAY, 1, true, {"button 1 =0"}},
      {GAMEPAD_BUTTON_OKAY, 0, true, {}},  // the release: taken, no second click
      // The second button's own button: it takes gamepad focus and clicks.
      {GAMEPAD_BUTTON_START,
       1,
       true,
       {"available 1 0 70 35 50 25", "available 2 1 70 125 50 25", "button 2 =0"}},
      {GAMEPAD_BUTTON_START, 0, true, {}},
      {GAMEPAD_BUTTON_OKAY, 1, true, {"button 2 =0"}},
      {GAMEPAD_BUTTON_CANCEL, 1, false, {}},
  };
  for (const Step& step : steps) {
    EXPECT_EQ(OrinInterface::OnGamepadButton(0, step.input, step.pressed), step.handled)
        << step.input << " " << step.pressed;
    EXPECT_EQ(Events(), step.events) << step.input << " " << step.pressed;
  }
  EXPECT_EQ(first->GetState(), 0);
  EXPECT_EQ(second->GetState(), 1);
  // A grayed button takes neither, not even its own.
  second->SetState(cButton::BUTTON_GRAYED);
  // The message goes straight to the widget, past the focus routing, so the 0 is the button's own
  // refusal.
  EXPECT_EQ(second->OnGamepadButtonMessage(0, GAMEPAD_BUTTON_START, 1), 0);
  EXPECT_TRUE(Events().empty());
}

TEST_F(ButtonTest, DPadMovesFocusToSelectableNeighboursAndNullBlocks) {
  OrinInterface::SetIsGamepadActive(true);
  cButton* middle = MakeButton(1, "middle");
  cButton* below = MakeButton(2, "below");
  cButton* right = MakeButton(3, "right");
  // The names run up, right, down, left. "null" blocks a direction while counting as handled; an
  // empty name means there is no neighbour that way.
  middle->SetGamepadNeighbourNames(cString(u"null"), cString(u"right"), cString(u"below"),
                                   cString());
  // Names become widgets only here, so this has to follow the adding of the buttons they refer to.
  m_menu->ResolveGamepadNeighbours(m_menu.get());
  OrinInterface::SetGamepadWidget(middle);
  struct Step {
    int x, y;
    bool handled;
    cButton* focus;
  };
  // Up is blocked by "null"; left has no neighbour, and the menu takes nothing.
  const Step steps[] = {{0, 1, true, middle}, {-1, 0, false, middle}, {0, -1, true, below}};
  // A y of 1 is up and -1 is down. The first two steps leave focus on the middle button and differ
  // only in whether the input was taken.
  for (const Step& step : steps) {
    CentreDPad();
    EXPECT_EQ(OrinInterface::OnGamepadDPad(0, GAMEPAD_DPAD, step.x, step.y), step.handled)
        << step.x << "," << step.y;
    EXPECT_EQ(OrinInterface::GetGamepadWidget(), step.focus) << step.x << "," << step.y;
  }
  // A neighbour that can not be selected: -1, the button has neighbours.
  OrinInterface::SetGamepadWidget(middle);
  right->SetState(cButton::BUTTON_GRAYED);
  CentreDPad();
  // The result tells two failures apart: -1 when the button has neighbours but cannot move to this
  // one, 0 below when it has none at all.
  EXPECT_EQ(middle->OnGamepadDPadMessage(0, GAMEPAD_DPAD, 1, 0), -1);
  below->SetGamepadNeighbourNames(cString(), cString(), cString(), cString());
  below->ResolveGamepadNeighbours(m_menu.get());
  CentreDPad();
  EXPECT_EQ(below->OnGamepadDPadMessage(0, GAMEPAD_DPAD, 1, 0), 0);
  // The stick moves focus only in menu mode.
  CentreDPad();
  // A stick pushed fully down is ignored here; the identical call moves focus to the lower button
  // once menu mode is on.
  EXPECT_EQ(middle->OnGamepadJoystickMessage(0, GAMEPAD_JOYSTICK_1, 0, -127), 0);
  OrinInterface::SetIsMenuModeActive(true);
  EXPECT_EQ(middle->OnGamepadJoystickMessage(0, GAMEPAD_JOYSTICK_1, 0, -127), 1);
  EXPECT_EQ(OrinInterface::GetGamepadWidget(), below);
}

TEST_F(ButtonTest, EachStateDrawsItsGraphicAndTheGamepadPrompt) {
  cButton* button = MakeButton();
  button->SetGamepadGraphic(xFindGraphicAsset(cString(u"prompt")));
  button->SetGamepadGraphicPosition(-10, 5);
  button->SetGamepadGraphicWidth(16);
  button->SetGamepadGraphicHeight(12);
  // Drawn positions include the menu's: the button at (20, 10) lands at (120, 210), and the
  // prompt, offset by (-10, 5) from the button, at (110, 215).
  m_menu->Move(100, 200);
  struct Case {
    int16_t state;
    bool gamepad;
    int32_t padButton;
    Lines drawn;
  };
  // The prompt needs both an active gamepad and an assigned button: the first case lacks the
  // gamepad, the third lacks the button. Half alpha is 255 / 2 = 127, rounded down. State 5 has no
  // graphic and draws nothing.
  const Case cases[] = {
      {0, false, GAMEPAD_BUTTON_START, {"normal 120,210 100x50 a255"}},
      {1, false, 0, {"lit 120,210 100x50 a255"}},
      {2, true, 0, {"down 120,210 100x50 a255"}},
      {0, true, GAMEPAD_BUTTON_START, {"normal 120,210 100x50 a255", "prompt 110,215 16x12 a255"}},
      // Grayed: the prompt at half alpha.
      {3, true, GAMEPAD_BUTTON_START, {"gray 120,210 100x50 a255", "prompt 110,215 16x12 a127"}},
      {5, false, 0, {}},
  };
  for (const Case& c : cases) {
    button->SetState(c.state);
    button->SetGamepadButton(c.padButton);
    OrinInterface::SetIsGamepadActive(c.gamepad);
    m_menu->xMessage_Draw();
    EXPECT_EQ(Draws(), c.drawn) << "state " << c.state << " gamepad " << c.gamepad;
  }
  button->Hide();
  m_menu->xMessage_Draw();
  EXPECT_TRUE(Draws().empty());
  // The hidden button still counts its assets as in use, both the separately set prompt and the
  // sounds passed to the constructor; the font is not one of them.
  EXPECT_TRUE(button->UsesAsset(xFindGraphicAsset(cString(u"prompt")).get()));
  EXPECT_TRUE(button->UsesAsset(xFindAudioAsset(cString(u"snd_leave")).get()));
  EXPECT_FALSE(button->UsesAsset(m_font.get()));
}

TEST_F(ButtonTest, AGrayedButtonKeepsItsStateAndSilenceButStillReportsTheHighlight) {
  OrinInterface::SetIsGamepadActive(true);
  cButton* button = MakeButton();
  button->SetState(cButton::BUTTON_GRAYED);
  OrinInterface::OnMouseMove(50, 30);
  EXPECT_EQ(button->GetState(), 3);
  EXPECT_EQ(Events(), (Lines{"available 7 1 70 35 50 25"}));
  EXPECT_TRUE(Plays().empty());
  // Press and release over a grayed button are not taken, so they are left for something else to
  // handle.
  EXPECT_FALSE(OrinInterface::OnMouseLeftDown(50, 30));
  EXPECT_FALSE(OrinInterface::OnMouseLeftUp(50, 30));
  EXPECT_FALSE(button->IsGamepadSelectable());
  OrinInterface::OnMouseMove(500, 30);
  EXPECT_EQ(Events(), (Lines{"available 7 0 70 35 50 25"}));
  // Leaving does not reset the state to 0, which would quietly enable the button again.
  EXPECT_EQ(button->GetState(), 3);
}

}  // namespace
