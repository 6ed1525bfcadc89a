/*
 * Plugs in virtual controllers and checks what the pad functions report through the SDL backend.
 * Input set on a VirtualPad goes through SDL and the installed backend, and comes out of
 * GetPadState as button bits, trigger values and stick values. Rumble goes the other way, from
 * SetPadVibration to the list the VirtualPad records. SDL's game controller subsystem and the
 * installed backend are shared by the whole process, so each fixture test starts with a new
 * backend and replaces it before SDL is shut down.
 */
#include "compat/xinput/XInput.h"

#include "compat/xinput/VirtualPad.h"
#include "compat/xinput/sdl/SdlPadBackend.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using plat::VirtualPad;
using Button = plat::VirtualPad::Button;
using Axis = plat::VirtualPad::Axis;

class SdlPadBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    plat::InstallSdlPadBackend();
  }
  void TearDown() override {
    // Replacing the backend has to come before SDL_QuitSubSystem, because the old one closes its
    // controllers through SDL, which must still be running. This call also balances the
    // SDL_InitSubSystem of SetUp, as SDL counts them.
    plat::InstallSdlPadBackend();  // closes the controllers of the old backend
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  }
};

// These conversions need no device, hence no fixture. The trigger values fit v * 255 / 32767
// rounded down: 128 gives 0.996, so 0, while 129 gives 1.004, so 1. A negative trigger counts as
// released. The stick's Y axis changes sign, and -32768 must stop at 32767, since 32768 does not
// fit in 16 bits.
TEST(SdlPadConversionTest, TriggersAndStickDirections) {
  EXPECT_EQ(plat::TriggerFromSdl(0), 0);
  EXPECT_EQ(plat::TriggerFromSdl(-5), 0);
  EXPECT_EQ(plat::TriggerFromSdl(128), 0);
  EXPECT_EQ(plat::TriggerFromSdl(129), 1);
  EXPECT_EQ(plat::TriggerFromSdl(16384), 127);
  EXPECT_EQ(plat::TriggerFromSdl(32767), 255);
  EXPECT_EQ(plat::StickYFromSdl(-32768), 32767) << "fully up";
  EXPECT_EQ(plat::StickYFromSdl(32767), -32767) << "fully down";
  EXPECT_EQ(plat::StickYFromSdl(0), 0);
  EXPECT_EQ(plat::StickYFromSdl(-100), 100);
}

// The slots are empty only if no real controller is attached to the machine. User numbers outside
// the slots get the same answer as an empty slot.
TEST_F(SdlPadBackendTest, NoControllerMeansNoPad) {
  plat::PadState state;
  for (int user = 0; user < plat::kPadCount; ++user) {
    EXPECT_EQ(plat::GetPadState(user, &state), plat::PadResult::NotConnected);
    EXPECT_EQ(plat::SetPadVibration(user, 1, 1), plat::PadResult::NotConnected);
  }
  EXPECT_EQ(plat::GetPadState(-1, &state), plat::PadResult::NotConnected);
  EXPECT_EQ(plat::GetPadState(4, &state), plat::PadResult::NotConnected);
}

TEST_F(SdlPadBackendTest, VirtualControllerButtonsAxesAndRumble) {
  VirtualPad pad;
  ASSERT_TRUE(pad.ok()) << VirtualPad::Error();
  plat::OpenPads();

  plat::PadState state;
  ASSERT_EQ(plat::GetPadState(0, &state), plat::PadResult::Success);
  EXPECT_EQ(state.buttons, 0);
  EXPECT_EQ(state.leftTrigger, 0) << "a trigger at rest";
  EXPECT_EQ(state.rightTrigger, 0);
  EXPECT_EQ(plat::GetPadState(1, &state), plat::PadResult::NotConnected);
  const uint32_t firstPacket = state.packetNumber;

  struct ButtonCase {
    Button button;
    uint16_t bit;
  };
  const ButtonCase buttons[] = {
      {Button::A, plat::PadA},
      {Button::B, plat::PadB},
      {Button::X, plat::PadX},
      {Button::Y, plat::PadY},
      {Button::Start, plat::PadStart},
      {Button::Back, plat::PadBack},
      {Button::LeftShoulder, plat::PadLeftShoulder},
      {Button::RightShoulder, plat::PadRightShoulder},
      {Button::LeftStick, plat::PadLeftThumb},
      {Button::RightStick, plat::PadRightThumb},
      {Button::DPadUp, plat::PadDPadUp},
      {Button::DPadDown, plat::PadDPadDown},
      {Button::DPadLeft, plat::PadDPadLeft},
      {Button::DPadRight, plat::PadDPadRight},
  };
  // Each comparison is for the whole button word, so it also proves that the button released in
  // the turn before has gone.
  for (const ButtonCase& c : buttons) {
    pad.SetButton(c.button, true);
    ASSERT_EQ(plat::GetPadState(0, &state), plat::PadResult::Success);
    EXPECT_EQ(state.buttons, c.bit) << "button " << static_cast<int>(c.button);
    pad.SetButton(c.button, false);
  }
  // The last read still saw the final button of the table held, so this one differs from it and
  // the packet number moves on, even though Guide itself adds no bit.
  pad.SetButton(Button::Guide, true);
  ASSERT_EQ(plat::GetPadState(0, &state), plat::PadResult::Success);
  EXPECT_EQ(state.buttons, 0) << "buttons without a bit are left out";
  EXPECT_GT(state.packetNumber, firstPacket);

  pad.SetAxis(Axis::LeftTrigger, 32767);
  // The controller mapping spreads a trigger's whole axis over the pressed range.
  pad.SetAxis(Axis::RightTrigger, 0);
  // The two sticks get different values on each axis, so swapped axes or sticks would show. X
  // passes through unchanged, and only Y is turned over.
  pad.SetAxis(Axis::LeftX, -32768);
  pad.SetAxis(Axis::LeftY, -32768);  // pushed up
  pad.SetAxis(Axis::RightX, 1000);
  pad.SetAxis(Axis::RightY, 32767);  // pulled down
  ASSERT_EQ(plat::GetPadState(0, &state), plat::PadResult::Success);
  EXPECT_EQ(state.leftTrigger, 255);
  EXPECT_EQ(state.rightTrigger, 127);
  EXPECT_EQ(state.thumbLX, -32768);
  EXPECT_EQ(state.thumbLY, 32767);
  EXPECT_EQ(state.thumbRX, 1000);
  EXPECT_EQ(state.thumbRY, -32767);

  const uint32_t packet = state.packetNumber;
  ASSERT_EQ(plat::GetPadState(0, &state), plat::PadResult::Success);
  EXPECT_EQ(state.packetNumber, packet) << "unchanged input keeps its packet number";

  // Unequal strengths show that the low and high motors are not swapped, and 65535 that the top of
  // the range arrives unscaled.
  ASSERT_EQ(plat::SetPadVibration(0, 65535, 1234), plat::PadResult::Success);
  ASSERT_FALSE(pad.rumbles().empty());
  EXPECT_EQ(pad.rumbles().back().low, 65535);
  EXPECT_EQ(pad.rumbles().back().high, 1234);
  ASSERT_EQ(plat::SetPadVibration(0, 0, 0), plat::PadResult::Success);
  EXPECT_EQ(pad.rumbles().back().low, 0);
  EXPECT_EQ(pad.rumbles().back().high, 0);
}

TEST_F(SdlPadBackendTest, MotorsKeepRunningWhileTheGameReadsThePad) {
  VirtualPad pad;
  ASSERT_TRUE(pad.ok()) << VirtualPad::Error();
  // Nothing has opened the pad yet, so the vibration request itself has to find the controller.
  ASSERT_EQ(plat::SetPadVibration(0, 500, 600), plat::PadResult::Success);
  // Longer than SDL's own hold of a rumble request: the reads renew it.
  plat::PadState state;
  // Eight waits of 50 ms make at least 400 ms. Had the request run out, SDL would have sent a
  // stop, and the last recorded rumble would be zero.
  for (int i = 0; i < 8; ++i) {
    SDL_Delay(50);
    ASSERT_EQ(plat::GetPadState(0, &state), plat::PadResult::Success);
  }
  ASSERT_FALSE(pad.rumbles().empty());
  EXPECT_EQ(pad.rumbles().back().low, 500) << "the motors were never stopped";
  EXPECT_EQ(pad.rumbles().back().high, 600);

  ASSERT_EQ(plat::SetPadVibration(0, 0, 0), plat::PadResult::Success);
  EXPECT_EQ(pad.rumbles().back().low, 0);
  EXPECT_EQ(pad.rumbles().back().high, 0);
}

TEST_F(SdlPadBackendTest, UnpluggedPadAnswersNotConnectedAndComesBack) {
  {
    VirtualPad pad;
    ASSERT_TRUE(pad.ok()) << VirtualPad::Error();
    plat::PadState state;
    ASSERT_EQ(plat::GetPadState(0, &state), plat::PadResult::Success) << "found on first read";
    pad.Detach();
    EXPECT_EQ(plat::GetPadState(0, &state), plat::PadResult::NotConnected);
    EXPECT_FALSE(plat::IsPadConnected(0));
  }
  // The first pad has left its scope by now, so the new one must get slot 0 again, this time found
  // by IsPadConnected without a read before it.
  VirtualPad again;
  ASSERT_TRUE(again.ok()) << VirtualPad::Error();
  EXPECT_TRUE(plat::IsPadConnected(0));
}

TEST_F(SdlPadBackendTest, PadRepluggedBetweenTwoReadsIsFoundAgain) {
  auto pad = std::make_unique<VirtualPad>();
  ASSERT_TRUE(pad->ok()) << VirtualPad::Error();
  plat::PadState state;
  ASSERT_EQ(plat::GetPadState(0, &state), plat::PadResult::Success);
  // The old pad must go before the new one is made. Assigning make_unique directly would build the
  // second while the first still existed, and two devices would be present for a moment.
  pad.reset();
  pad = std::make_unique<VirtualPad>();  // same number of devices as before
  ASSERT_TRUE(pad->ok()) << VirtualPad::Error();
  // Seeing B proves that the state comes from the new device and not from a handle to the old one.
  pad->SetButton(Button::B, true);
  ASSERT_EQ(plat::GetPadState(0, &state), plat::PadResult::Success);
  EXPECT_EQ(state.buttons, plat::PadB);
}

// With a window of the process that does not have the keyboard (an offscreen window never
// has it), the pad's presses are read all the same.
TEST_F(SdlPadBackendTest, PressesAreReadWhileNoWindowHasTheKeyboard) {
  const char* previous = std::getenv("SDL_VIDEODRIVER");
  // The value is copied because setenv may invalidate the pointer getenv returned. Afterwards the
  // pointer serves only to tell whether the variable was set.
  const std::string driver = previous ? previous : "";
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  // By default SDL drops controller presses while the process has a window but none with keyboard
  // focus. Without this window the test would not reach that case.
  SDL_Window* window = SDL_CreateWindow("pad", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
  ASSERT_NE(window, nullptr) << SDL_GetError();
  ASSERT_EQ(SDL_GetKeyboardFocus(), nullptr);
  {
    VirtualPad pad;
    ASSERT_TRUE(pad.ok()) << VirtualPad::Error();
    plat::PadState state;
    ASSERT_EQ(plat::GetPadState(0, &state), plat::PadResult::Success);
    EXPECT_EQ(state.buttons, 0);
    pad.SetButton(Button::A, true);
    pad.SetButton(Button::DPadDown, true);
    ASSERT_EQ(plat::GetPadState(0, &state), plat::PadResult::Success);
    EXPECT_EQ(state.buttons, plat::PadA | plat::PadDPadDown);
    pad.SetButton(Button::A, false);
    ASSERT_EQ(plat::GetPadState(0, &state), plat::PadResult::Success);
    EXPECT_EQ(state.buttons, plat::PadDPadDown);
  }
  SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  // A variable that was not set before is removed again, not left behind as an empty string.
  if (previous) {
    setenv("SDL_VIDEODRIVER", driver.c_str(), 1);
  } else {
    unsetenv("SDL_VIDEODRIVER");
  }
}

TEST_F(SdlPadBackendTest, TwoControllersTakeTwoSlots) {
  VirtualPad first;
  VirtualPad second;
  ASSERT_TRUE(first.ok() && second.ok()) << VirtualPad::Error();
  plat::OpenPads();
  EXPECT_TRUE(plat::IsPadConnected(0));
  EXPECT_TRUE(plat::IsPadConnected(1));
  EXPECT_FALSE(plat::IsPadConnected(2));
  // Closes both controllers while their virtual devices still exist; the devices go when the test
  // body ends, before TearDown.
  plat::ClosePads();
}

}  // namespace
