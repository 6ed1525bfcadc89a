#include "compat/xinput/XInput.h"

#include "compat/xinput/sdl/SdlPadBackend.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

struct Rumble {
  uint16_t low;
  uint16_t high;
};

// A virtual game controller attached through SDL, with every standard button and axis,
// recording the motor speeds SDL sends it.
class VirtualPad {
 public:
  VirtualPad() {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "virtual test pad";
    desc.userdata = this;
    desc.Rumble = [](void* self, Uint16 low, Uint16 high) -> int {
      static_cast<VirtualPad*>(self)->rumbles.push_back(Rumble{low, high});
      return 0;
    };
    device_ = SDL_JoystickAttachVirtualEx(&desc);
    // Our own handle keeps the virtual device's state alive for setting values.
    if (device_ >= 0) joystick_ = SDL_JoystickOpen(device_);
  }
  ~VirtualPad() {
    if (joystick_) SDL_JoystickClose(joystick_);
    if (device_ >= 0) Detach();
  }
  bool ok() const { return device_ >= 0 && joystick_; }
  void Button(SDL_GameControllerButton button, bool down) {
    SDL_JoystickSetVirtualButton(joystick_, button, down ? 1 : 0);
  }
  void Axis(SDL_GameControllerAxis axis, int16_t value) {
    SDL_JoystickSetVirtualAxis(joystick_, axis, value);
  }
  void Detach() {
    if (joystick_) SDL_JoystickClose(joystick_);
    joystick_ = nullptr;
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
      if (SDL_JoystickIsVirtual(i)) {
        SDL_JoystickDetachVirtual(i);
        break;
      }
    }
    device_ = -1;
  }

  std::vector<Rumble> rumbles;

 private:
  int device_ = -1;
  SDL_Joystick* joystick_ = nullptr;
};

class SdlPadBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    plat::InstallSdlPadBackend();
  }
  void TearDown() override {
    plat::InstallSdlPadBackend();  // closes the controllers of the old backend
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  }
};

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
  ASSERT_TRUE(pad.ok()) << SDL_GetError();
  plat::OpenPads();

  plat::PadState state;
  ASSERT_EQ(plat::GetPadState(0, &state), plat::PadResult::Success);
  EXPECT_EQ(state.buttons, 0);
  EXPECT_EQ(state.leftTrigger, 0) << "a trigger at rest";
  EXPECT_EQ(state.rightTrigger, 0);
  EXPECT_EQ(plat::GetPadState(1, &state), plat::PadResult::NotConnected);
  const uint32_t firstPacket = state.packetNumber;

  struct ButtonCase {
    SDL_GameControllerButton button;
    uint16_t bit;
  };
  const ButtonCase buttons[] = {
      {SDL_CONTROLLER_BUTTON_A, plat::PadA},
      {SDL_CONTROLLER_BUTTON_B, plat::PadB},
      {SDL_CONTROLLER_BUTTON_X, plat::PadX},
      {SDL_CONTROLLER_BUTTON_Y, plat::PadY},
      {SDL_CONTROLLER_BUTTON_START, plat::PadStart},
      {SDL_CONTROLLER_BUTTON_BACK, plat::PadBack},
      {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, plat::PadLeftShoulder},
      {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, plat::PadRightShoulder},
      {SDL_CONTROLLER_BUTTON_LEFTSTICK, plat::PadLeftThumb},
      {SDL_CONTROLLER_BUTTON_RIGHTSTICK, plat::PadRightThumb},
      {SDL_CONTROLLER_BUTTON_DPAD_UP, plat::PadDPadUp},
      {SDL_CONTROLLER_BUTTON_DPAD_DOWN, plat::PadDPadDown},
      {SDL_CONTROLLER_BUTTON_DPAD_LEFT, plat::PadDPadLeft},
      {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, plat::PadDPadRight},
  };
  for (const ButtonCase& c : buttons) {
    pad.Button(c.button, true);
    ASSERT_EQ(plat::GetPadState(0, &state), plat::PadResult::Success);
    EXPECT_EQ(state.buttons, c.bit) << SDL_GameControllerGetStringForButton(c.button);
    pad.Button(c.button, false);
  }
  pad.Button(SDL_CONTROLLER_BUTTON_GUIDE, true);
  ASSERT_EQ(plat::GetPadState(0, &state), plat::PadResult::Success);
  EXPECT_EQ(state.buttons, 0) << "buttons without a bit are left out";
  EXPECT_GT(state.packetNumber, firstPacket);

  pad.Axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
  // The controller mapping spreads a trigger's whole axis over the pressed range.
  pad.Axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0);
  pad.Axis(SDL_CONTROLLER_AXIS_LEFTX, -32768);
  pad.Axis(SDL_CONTROLLER_AXIS_LEFTY, -32768);  // pushed up
  pad.Axis(SDL_CONTROLLER_AXIS_RIGHTX, 1000);
  pad.Axis(SDL_CONTROLLER_AXIS_RIGHTY, 32767);  // pulled down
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

  ASSERT_EQ(plat::SetPadVibration(0, 65535, 1234), plat::PadResult::Success);
  ASSERT_FALSE(pad.rumbles.empty());
  EXPECT_EQ(pad.rumbles.back().low, 65535);
  EXPECT_EQ(pad.rumbles.back().high, 1234);
  ASSERT_EQ(plat::SetPadVibration(0, 0, 0), plat::PadResult::Success);
  EXPECT_EQ(pad.rumbles.back().low, 0);
  EXPECT_EQ(pad.rumbles.back().high, 0);
}

TEST_F(SdlPadBackendTest, MotorsKeepRunningWhileTheGameReadsThePad) {
  VirtualPad pad;
  ASSERT_TRUE(pad.ok()) << SDL_GetError();
  ASSERT_EQ(plat::SetPadVibration(0, 500, 600), plat::PadResult::Success);
  // Longer than SDL's own hold of a rumble request: the reads renew it.
  plat::PadState state;
  for (int i = 0; i < 8; ++i) {
    SDL_Delay(50);
    ASSERT_EQ(plat::GetPadState(0, &state), plat::PadResult::Success);
  }
  ASSERT_FALSE(pad.rumbles.empty());
  EXPECT_EQ(pad.rumbles.back().low, 500) << "the motors were never stopped";
  EXPECT_EQ(pad.rumbles.back().high, 600);

  ASSERT_EQ(plat::SetPadVibration(0, 0, 0), plat::PadResult::Success);
  EXPECT_EQ(pad.rumbles.back().low, 0);
  EXPECT_EQ(pad.rumbles.back().high, 0);
}

TEST_F(SdlPadBackendTest, UnpluggedPadAnswersNotConnectedAndComesBack) {
  {
    VirtualPad pad;
    ASSERT_TRUE(pad.ok()) << SDL_GetError();
    plat::PadState state;
    ASSERT_EQ(plat::GetPadState(0, &state), plat::PadResult::Success) << "found on first read";
    pad.Detach();
    EXPECT_EQ(plat::GetPadState(0, &state), plat::PadResult::NotConnected);
    EXPECT_FALSE(plat::IsPadConnected(0));
  }
  VirtualPad again;
  ASSERT_TRUE(again.ok()) << SDL_GetError();
  EXPECT_TRUE(plat::IsPadConnected(0));
}

TEST_F(SdlPadBackendTest, PadRepluggedBetweenTwoReadsIsFoundAgain) {
  auto pad = std::make_unique<VirtualPad>();
  ASSERT_TRUE(pad->ok()) << SDL_GetError();
  plat::PadState state;
  ASSERT_EQ(plat::GetPadState(0, &state), plat::PadResult::Success);
  pad.reset();
  pad = std::make_unique<VirtualPad>();  // same number of devices as before
  ASSERT_TRUE(pad->ok()) << SDL_GetError();
  pad->Button(SDL_CONTROLLER_BUTTON_B, true);
  ASSERT_EQ(plat::GetPadState(0, &state), plat::PadResult::Success);
  EXPECT_EQ(state.buttons, plat::PadB);
}

TEST_F(SdlPadBackendTest, TwoControllersTakeTwoSlots) {
  VirtualPad first;
  VirtualPad second;
  ASSERT_TRUE(first.ok() && second.ok()) << SDL_GetError();
  plat::OpenPads();
  EXPECT_TRUE(plat::IsPadConnected(0));
  EXPECT_TRUE(plat::IsPadConnected(1));
  EXPECT_FALSE(plat::IsPadConnected(2));
  plat::ClosePads();
}

}  // namespace
