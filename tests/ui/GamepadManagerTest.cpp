/*
 * Checks how pad states placed in a backend become events at the widgets, and how rumble becomes
 * motor strength. A test sets a state, runs GamepadManager::Update at a time of its choice and
 * compares the lines the receivers recorded, such as "menu: button 0 15 1" for pad 0, input 15,
 * value 1. Manager and desktop are singletons, so both are destroyed before a test builds its own
 * setup. Input timing follows the time given to Update, while rumble fades on the game clock.
 */
#include "ui/GamepadManager.h"

#include <gtest/gtest.h>

#include <memory>

#include "compat/xinput/VirtualPad.h"
#include "compat/xinput/null/NullPadBackend.h"
#include "tests/ui/RecordingWindows.h"
#include "ui/Desktop.h"
#include "ui/OrinGamepad.h"
#include "ui/OrinInterface.h"

namespace {

using uitest::CallList;

// One pad in slot 0 of the null pad backend, read into a menu that records its events.
class GamepadManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cDesktop::DestroyInstance();
    GamepadManager::DestroyInstance();
    uitest::ResetInputService();
    m_pads = &plat::InstallNullPadBackend();
    m_pads->Connect(0, true);
    PollXInputGamepads();
    OrinInterface::SetIsGamepadActive(true);
    m_menu = std::make_unique<uitest::RecordingMenu>("menu", &m_calls);
    m_menu->Open();
  }
  // The manager goes while the menu still exists, because its destruction releases inputs that are
  // still held and those events need a live receiver.
  void TearDown() override {
    GamepadManager::DestroyInstance();
    m_menu.reset();
    cDesktop::DestroyInstance();
    OrinInterface::SetIsGamepadActive(false);
    OrinInterface::SetIsMenuModeActive(false);
    plat::InstallSdlPadBackend();
  }
  // Replaces the whole state of pad 0, so an input left out returns to rest. The menu hears of it
  // at the next Update.
  void Set(uint16_t buttons, uint8_t leftTrigger = 0, int16_t leftX = 0, int16_t leftY = 0) {
    plat::PadState state;
    state.buttons = buttons;
    state.leftTrigger = leftTrigger;
    state.thumbLX = leftX;
    state.thumbLY = leftY;
    m_pads->SetState(0, state);
  }
  // Updates at every `step` ms from `from` to `to` and answers the times at which an
  // event that starts with `prefix` arrived.
  std::vector<uint32_t> EventTimes(const std::string& prefix, uint32_t from, uint32_t to,
                                   uint32_t step = 50) {
    std::vector<uint32_t> times;
    for (uint32_t time = from; time <= to; time += step) {
      m_calls.clear();
      GamepadManager::GetInstance()->Update(time);
      for (const std::string& call : m_calls) {
        if (call.rfind(prefix, 0) == 0) times.push_back(time);
      }
    }
    return times;
  }
  CallList Update(uint32_t time) {
    m_calls.clear();
    GamepadManager::GetInstance()->Update(time);
    return m_calls;
  }

  plat::NullPadBackend* m_pads = nullptr;
  CallList m_calls;
  std::unique_ptr<uitest::RecordingMenu> m_menu;
};

// The press at 1000 opens the window. The release is held back after 30 and 89 ms and passes at
// exactly 90, without the pad changing again.
TEST_F(GamepadManagerTest, ButtonsDebounceFor90Milliseconds) {
  Set(plat::PadA);
  EXPECT_EQ(Update(1000), (CallList{"menu: button 0 15 1"}));
  Set(0);
  EXPECT_TRUE(Update(1030).empty());
  EXPECT_TRUE(Update(1089).empty());
  EXPECT_EQ(Update(1090), (CallList{"menu: button 0 15 0"})) << "late, never lost";
  EXPECT_TRUE(Update(2000).empty()) << "buttons never repeat";
}

// Changes are measured from the last reported value: 7 counts after an unreported 5, as it is 7
// away from 0, but 3 is only 4 away from 7. The unreported 3 does not restart the window, so 255
// passes at 100 + 90 = 190.
TEST_F(GamepadManagerTest, TriggersReportOnlyChangesOfSevenOrMore) {
  Set(0, 5);
  EXPECT_TRUE(Update(0).empty());
  Set(0, 7);
  EXPECT_EQ(Update(100), (CallList{"menu: slider 0 26 7"}));
  Set(0, 3);
  EXPECT_TRUE(Update(120).empty());
  Set(0, 255);
  EXPECT_TRUE(Update(150).empty()) << "within 90 ms of the last change";
  EXPECT_EQ(Update(190), (CallList{"menu: slider 0 26 255"}));
}

// Seen on the 50 ms grid, the gaps in menu mode shrink from 700 to 500 and then 100 ms. Left is x
// -1 and up is y 1.
TEST_F(GamepadManagerTest, HeldDPadRepeatsOnlyInMenuMode) {
  Set(plat::PadDPadRight);
  EXPECT_EQ(EventTimes("menu: dpad 0 25 1 0", 0, 2000), (std::vector<uint32_t>{0}));
  Set(0);
  EXPECT_EQ(EventTimes("menu: dpad 0 25 0 0", 2050, 4000), (std::vector<uint32_t>{2050}))
      << "a centred d-pad never repeats";
  OrinInterface::SetIsMenuModeActive(true);
  Set(plat::PadDPadRight);
  EXPECT_EQ(EventTimes("menu: dpad 0 25 1 0", 10000, 11450),
            (std::vector<uint32_t>{10000, 10700, 11200, 11300, 11400}));
  Set(plat::PadDPadUp | plat::PadDPadLeft);
  EXPECT_EQ(Update(11500), (CallList{"menu: dpad 0 25 -1 1"})) << "a new direction at once";
}

// The gaps are 700, 700, 500 and 100 ms, one slow gap more than for the d-pad. Unlike a centred
// d-pad, a resting stick repeats its 0 0, so receivers must cope with that. The raw extreme -32768
// arrives as -127.
TEST_F(GamepadManagerTest, HeldStickRepeatsInMenuModeAndARestingOneReportsItsCentre) {
  OrinInterface::SetIsMenuModeActive(true);
  Set(0, 0, 25803, 0);  // 100 on the engine's scale
  EXPECT_EQ(EventTimes("menu: stick 0 28 100 0", 0, 2000),
            (std::vector<uint32_t>{0, 700, 1400, 1900, 2000}));
  Set(0, 0, 0, -32768);
  EXPECT_EQ(Update(2090), (CallList{"menu: stick 0 28 0 -127"}));
  Set(0);
  EXPECT_EQ(EventTimes("menu: stick 0 28 0 0", 2200, 4000),
            (std::vector<uint32_t>{2200, 2900, 3600}));
}

// The order is fixed and not simply by number: A (15) precedes B (16), but the trigger (26)
// precedes the d-pad (25).
TEST_F(GamepadManagerTest, ChangesOfOneUpdateArriveButtonsFirstThenTriggersDPadSticks) {
  Set(plat::PadB | plat::PadA | plat::PadDPadDown, 200, -32768, 0);
  EXPECT_EQ(Update(0),
            (CallList{"menu: button 0 15 1", "menu: button 0 16 1", "menu: slider 0 26 200",
                      "menu: dpad 0 25 0 -1", "menu: stick 0 28 -127 0"}));
}

// FilterGamepad sends the releases itself, without waiting for an Update. Once the filter is
// lifted, the next Update reports inputs still held as if newly pressed, even if the filter was on
// only between two updates.
TEST_F(GamepadManagerTest, FilteredPadReleasesWhatItHoldsAndStaysSilent) {
  Set(plat::PadX, 100);
  Update(0);
  m_calls.clear();
  GamepadManager::GetInstance()->FilterGamepad(0, true);
  EXPECT_EQ(m_calls, (CallList{"menu: button 0 17 0", "menu: slider 0 26 0"}));
  EXPECT_TRUE(Update(500).empty());
  GamepadManager::GetInstance()->UnfilterGamepads();
  EXPECT_EQ(Update(600), (CallList{"menu: button 0 17 1", "menu: slider 0 26 100"}));
  GamepadManager::GetInstance()->FilterGamepad(0, true);
  GamepadManager::GetInstance()->FilterGamepad(0, false);
  EXPECT_EQ(Update(700), (CallList{"menu: button 0 17 1", "menu: slider 0 26 100"}));
}

// The second report comes 10 ms after the first, so ResetAll drops the debounce window along with
// the last values.
TEST_F(GamepadManagerTest, ResetForgetsTheStateSoHeldInputsReportAgain) {
  Set(plat::PadStart);
  Update(0);
  GamepadManager::GetInstance()->ResetAll();
  EXPECT_EQ(Update(10), (CallList{"menu: button 0 19 1"}));
}

// Update stays silent for the unplugged pad; the release is sent by PollXInputGamepads when it
// finds the pad gone.
TEST_F(GamepadManagerTest, RemovedPadReleasesItsInputsAndUnpluggedPadsAreSilent) {
  Set(plat::PadY);
  Update(0);
  m_calls.clear();
  m_pads->Connect(0, false);
  EXPECT_TRUE(Update(100).empty());
  PollXInputGamepads();
  EXPECT_EQ(m_calls, (CallList{"menu: button 0 18 0"}));
  EXPECT_FALSE(GamepadManager::GetInstance()->IsGamepadConnected(0));
}

// Names must match in full and in case. The fixture connects nothing to slot 3, so there the
// generic input comes back unmapped.
TEST_F(GamepadManagerTest, InputNamesAndTheDefaultMapping) {
  GamepadManager* manager = GamepadManager::GetInstance();
  EXPECT_EQ(manager->GetGenericInputByName(cString(u"PC_BUTTON_A")), PC_BUTTON_A);
  EXPECT_EQ(manager->GetGenericInputByName(cString(u"GAMEPAD_JOYSTICK_2")), 14);
  EXPECT_EQ(manager->GetGenericInputByName(cString(u"GAMEPAD_BUTTON_OK")), GAMEPAD_INVALID);
  EXPECT_EQ(manager->GetGenericInputByName(cString(u"pc_button_a")), GAMEPAD_INVALID);
  EXPECT_EQ(manager->MapGenericInput(0, GAMEPAD_BUTTON_CROSS_BOTTOM), PC_BUTTON_A);
  EXPECT_EQ(manager->MapGenericInput(0, GAMEPAD_BUTTON_OKAY), PC_BUTTON_A);
  EXPECT_EQ(manager->MapGenericInput(0, GAMEPAD_JOYSTICK_2), PC_JOYSTICK_RIGHT);
  EXPECT_EQ(manager->MapGenericInput(0, PC_BUTTON_BACK), PC_BUTTON_BACK);
  EXPECT_EQ(manager->MapGenericInput(3, GAMEPAD_BUTTON_CANCEL), GAMEPAD_BUTTON_CANCEL);
}

class GamepadRumbleTest : public GamepadManagerTest {
 protected:
  // Advances the clock by gameMs rather than to it: two calls with 500 end at 1000.
  uint16_t MotorsAt(uint32_t gameMs) {
    m_clock.Advance(gameMs);
    GamepadManager::GetInstance()->Update(0);
    return m_pads->leftMotor(0);
  }
  uitest::FakeGameClock m_clock;
};

// A step gives strength * cos(pi/2 * elapsed / duration), and the sum is capped at 1. Halfway, two
// steps of 0.75 make 2 * 0.75 * 0.707 = 1.06, still full strength.
TEST_F(GamepadRumbleTest, StepsAddUpToTheCeilingAndFadeAlongAQuarterCosine) {
  GamepadManager* manager = GamepadManager::GetInstance();
  manager->Rumble(0, 0.75f, 1000);
  manager->Rumble(0, 0.75f, 1000);
  EXPECT_EQ(MotorsAt(0), 65535) << "two steps of 0.75 together, capped";
  EXPECT_EQ(m_pads->rightMotor(0), 65535);
  EXPECT_EQ(MotorsAt(500), 65535) << "two halves of 0.75 * 0.707, still capped";
  EXPECT_EQ(MotorsAt(500), 0) << "at the end of the step";
  EXPECT_EQ(MotorsAt(1), 0) << "and gone after it";
  manager->Rumble(0, 1.0f, 1000);
  EXPECT_NEAR(MotorsAt(500), 46340, 1);  // cos(pi/4) * 65535
  manager->Rumble(0, 3.0f, 100);         // strength clamped to 1
  EXPECT_EQ(MotorsAt(0), 65535);
  // Both steps would still be running 10 ms later, so the 0 means that both were dropped.
  manager->StopRumble(0);
  EXPECT_EQ(MotorsAt(10), 0);
}

// A step without length is over as it begins. Half strength is 32767.5, cut to 32767.
TEST_F(GamepadRumbleTest, ZeroDurationStepAddsNothing) {
  GamepadManager::GetInstance()->Rumble(0, 1.0f, 0);
  EXPECT_EQ(MotorsAt(0), 0);
  GamepadManager::GetInstance()->Rumble(0, 0.5f, 200);
  EXPECT_EQ(MotorsAt(0), 32767);
}

TEST_F(GamepadRumbleTest, PausedClockStopsTheMotorsAndKeepsTheSteps) {
  GamepadManager::GetInstance()->Rumble(0, 1.0f, 1000);
  EXPECT_EQ(MotorsAt(0), 65535);
  xGetGameClock().Pause();
  EXPECT_EQ(MotorsAt(0), 0);
  xGetGameClock().Resume();
  EXPECT_EQ(MotorsAt(0), 65535);
}

// Busy replies are retried within one update: a first attempt plus kBusyRetries more, then it
// gives up. The unchanged strength is sent again too, or the second update would use up no
// replies.
TEST_F(GamepadRumbleTest, BusyPadIsAskedAgainButNotForEver) {
  GamepadManager::GetInstance()->Rumble(0, 1.0f, 1000);
  m_pads->ReplyBusy(2);
  EXPECT_EQ(MotorsAt(0), 65535) << "the third attempt gets through";
  m_pads->ReplyBusy(1000);
  MotorsAt(0);
  EXPECT_EQ(m_pads->busyRepliesLeft(), 1000 - 1 - OrinGamepadImpl::kBusyRetries);
}

TEST(GamepadVirtualControllerTest, PressingAReachesTheGamepadWidgetAsInput15) {
  cDesktop::DestroyInstance();
  GamepadManager::DestroyInstance();
  uitest::ResetInputService();
  plat::InstallSdlPadBackend();
  plat::VirtualPad controller;
  ASSERT_TRUE(controller.ok()) << plat::VirtualPad::Error();
  PollXInputGamepads();
  ASSERT_TRUE(GamepadManager::GetInstance()->IsGamepadConnected(0));
  OrinInterface::SetIsGamepadActive(true);
  CallList calls;
  {
    uitest::RecordingMenu menu("menu", &calls);
    menu.Open();
    auto* button = new uitest::RecordingWidget("button", &calls);
    button->m_answer = MESSAGE_HANDLED;
    menu.AddChild(button);
    OrinInterface::SetGamepadWidget(button);
    controller.SetButton(plat::VirtualPad::Button::A, true);
    GamepadManager::GetInstance()->Update(0);
    // A is still held, so this sends its release; it must happen before Close, while the button
    // still has the gamepad focus.
    GamepadManager::DestroyInstance();
    menu.Close();
  }
  OrinInterface::SetIsGamepadActive(false);
  // The pad's release as the manager goes, then the menu closing: its widgets leave the
  // desktop and the gamepad focus before the menu does.
  EXPECT_EQ(calls,
            (CallList{"button: focus", "button: button 0 15 1", "button: button 0 15 0",
                      "menu: close", "button: removed", "button: unfocus", "menu: removed"}));
  plat::InstallSdlPadBackend();
  cDesktop::DestroyInstance();
}

}  // namespace
