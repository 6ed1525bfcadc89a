// The gamepad family from Lua over one pad of the null pad backend.

#include <gtest/gtest.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "compat/xinput/null/NullPadBackend.h"
#include "script/LuaCallbacks.h"
#include "scriptapi/ScriptApiRegistrations.h"
#include "tests/script/LuaTestSupport.h"
#include "ui/GamepadManager.h"
#include "ui/OrinGamepad.h"

namespace {

// Puts Lua in front of one connected gamepad: the null backend has a pad at index 0 and none
// elsewhere, so index 3 stands for a valid but empty place. Scripts change the GamepadManager
// singleton, and the backend shows what reached the motors.
class InputScriptApiTest : public LuaHostTest {
 protected:
  void SetUp() override {
    LuaHostTest::SetUp();
    // The manager is a singleton that outlives a test, so it is dropped here to keep rumble or
    // filters of an earlier test out of this one.
    GamepadManager::DestroyInstance();
    m_pads = &plat::InstallNullPadBackend();
    m_pads->Connect(0, true);
    // The poll must follow Connect: it is what lets the manager learn of the pad before a script
    // asks for it.
    PollXInputGamepads();
    OpenLuabindOnState(m_L);
    RegisterInputScriptApi(m_L);
  }
  void TearDown() override {
    GamepadManager::DestroyInstance();
    plat::InstallSdlPadBackend();
    LuaHostTest::TearDown();
  }

  // Borrowed from the backend installation and not deleted here; TearDown installs another
  // backend, so it is for use within the test body only.
  plat::NullPadBackend* m_pads = nullptr;
};

TEST_F(InputScriptApiTest, TheInputCodesAreTheEnginesWithTwoSecondNamesAndNoInvalidCode) {
  const std::pair<const char*, int> codes[] = {
      {"GAMEPAD_BUTTON_OKAY", 1},
      {"GAMEPAD_BUTTON_OK", 1},
      {"GAMEPAD_BUTTON_CANCEL", 2},
      {"GAMEPAD_BUTTON_START", 3},
      {"GAMEPAD_BUTTON_CROSS_TOP", 4},
      {"GAMEPAD_BUTTON_CROSS_BOTTOM", 5},
      {"GAMEPAD_BUTTON_CROSS_LEFT", 6},
      {"GAMEPAD_BUTTON_CROSS_RIGHT", 7},
      {"GAMEPAD_BUTTON_SHOULDER_LEFT", 8},
      {"GAMEPAD_BUTTON_SHOULDER_RIGHT", 9},
      {"GAMEPAD_SLIDER_LEFT", 10},
      {"GAMEPAD_SLIDER_RIGHT", 11},
      {"GAMEPAD_DPAD", 12},
      {"GAMEPAD_JOYSTICK", 13},
      {"GAMEPAD_JOYSTICK_1", 13},
      {"GAMEPAD_JOYSTICK_2", 14},
      {"PC_BUTTON_A", 15},
      {"PC_BUTTON_B", 16},
      {"PC_BUTTON_X", 17},
      {"PC_BUTTON_Y", 18},
      {"PC_BUTTON_START", 19},
      {"PC_BUTTON_BACK", 20},
      {"PC_BUTTON_LB", 21},
      {"PC_BUTTON_RB", 22},
      {"PC_BUTTON_STICK_LEFT", 23},
      {"PC_BUTTON_STICK_RIGHT", 24},
      {"PC_DPAD", 25},
      {"PC_SLIDER_LT", 26},
      {"PC_SLIDER_RT", 27},
      {"PC_JOYSTICK_LEFT", 28},
      {"PC_JOYSTICK_RIGHT", 29},
  };
  // Eval answers with text, so the numbers are compared as strings.
  for (const auto& [name, value] : codes)
    EXPECT_EQ(Eval(std::string("GamepadInput.") + name), std::to_string(value)) << name;
  EXPECT_EQ(Eval("GamepadInput.GAMEPAD_BUTTON_OK == GamepadInput.GAMEPAD_BUTTON_OKAY"), "true");
  // Reading the absent name has to raise an error, not give nil; the error message stays on the
  // Lua stack until the settop below drops it.
  EXPECT_NE(luaL_dostring(m_L, "x = GamepadInput.GAMEPAD_INVALID"), 0);
  lua_settop(m_L, 0);
}

TEST_F(InputScriptApiTest, GenericInputsMapOnAPadAndPassThroughWithoutOne) {
  EXPECT_EQ(Eval("Gamepad.IsGamepadConnected(0)"), "true");
  EXPECT_EQ(Eval("Gamepad.IsGamepadConnected(3)"), "false");
  // On the connected pad the generic code 1 becomes 15, the value of PC_BUTTON_A; with no pad at
  // index 3 the same code comes back as 1.
  EXPECT_EQ(Eval("Gamepad.MapGenericInput(0, GamepadInput.GAMEPAD_BUTTON_OKAY)"), "15");
  EXPECT_EQ(Eval("Gamepad.MapGenericInput(3, GamepadInput.GAMEPAD_BUTTON_OKAY)"), "1");
}

TEST_F(InputScriptApiTest, RumbleReachesThePadAndPadsOfNoOneAreIgnored) {
  Run("Gamepad.Rumble(0, 0.5, 2000)");
  // A rumble call is checked only after an Update, whose times rise through the test: 100 with the
  // rumble on, 150 after the stop.
  GamepadManager::GetInstance()->Update(100);
  EXPECT_GT(m_pads->leftMotor(0) + m_pads->rightMotor(0), 0);
  Run("Gamepad.StopRumble(0)");
  GamepadManager::GetInstance()->Update(150);
  EXPECT_EQ(m_pads->leftMotor(0) + m_pads->rightMotor(0), 0);
  // Marks the end of the records so far, so that the loop below looks only at vibrations sent
  // after the calls for pads 6 and 40.
  const size_t before = m_pads->vibrations().size();
  Run("Gamepad.Rumble(6, 1, 100) Gamepad.LimitRumble(6, 0.5) Gamepad.StopRumble(6)"
      "Gamepad.FilterGamepad(6, true) Gamepad.FilterGamepad(40, true)"
      "Gamepad.UnfilterGamepads()");
  GamepadManager::GetInstance()->Update(200);
  // Further records may come for pad 0, and none at all is fine too; one for another user would
  // mean that a bad index got through.
  for (size_t at = before; at < m_pads->vibrations().size(); ++at)
    EXPECT_EQ(m_pads->vibrations()[at].user, 0);
}

TEST_F(InputScriptApiTest, ARumbleOfNoStrengthOrEndlessLengthIsHeldInRange) {
  // NaN strengths add nothing, however many are summed; infinite ones are full.
  Run("Gamepad.Rumble(0, 0/0, 1000) Gamepad.Rumble(0, 0/0, 1000) Gamepad.Rumble(0, 0/0, 1000)");
  GamepadManager::GetInstance()->Update(100);
  EXPECT_EQ(m_pads->leftMotor(0) + m_pads->rightMotor(0), 0);
  // 2^53 does not fit in 32 bits but is still taken as a length, unlike the 1e308 further down,
  // which raises.
  Run("Gamepad.Rumble(0, 1/0, 2^31 - 1) Gamepad.Rumble(0, -1/0, 2^53)");
  GamepadManager::GetInstance()->Update(200);
  EXPECT_GT(m_pads->leftMotor(0) + m_pads->rightMotor(0), 0);
  Run("Gamepad.StopRumble(0)");
  // A length beyond the integer range is a script error: nothing starts.
  Run("ok = pcall(Gamepad.Rumble, 0, 1, 1e308)");
  EXPECT_EQ(GlobalText("ok"), "false");
  // The update after the refused call shows that the error came before any rumble was stored.
  GamepadManager::GetInstance()->Update(300);
  EXPECT_EQ(m_pads->leftMotor(0) + m_pads->rightMotor(0), 0);
}

TEST_F(InputScriptApiTest, TheRemoteControlFunctionsDoNothing) {
  // The callback raises an error if it is ever run, and the limit of 3 must not be kept: the
  // getter still answers 0.
  Run("Gamepad.SetWiimoteLimit(3) Gamepad.SetWiimoteDisconnectCallback(function(p) error('x') "
      "end)");
  EXPECT_EQ(Eval("Gamepad.GetWiimoteLimit()"), "0");
  Run("collectgarbage('collect')");
}

}  // namespace
