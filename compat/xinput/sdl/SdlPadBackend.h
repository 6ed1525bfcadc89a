#pragma once
// The gamepad backend users run: SDL game controllers in the four slots. Reading a
// state first lets SDL update its controllers, so it works whether or not the window
// layer pumps events. A slot whose controller was unplugged answers NotConnected until
// a controller is found for it again.

#include "compat/xinput/PadBackend.h"

#include <SDL.h>

#include <array>

namespace plat {

// The conversions from SDL's ranges to the pad layout.
uint8_t TriggerFromSdl(int16_t axis);  // 0..32767 → 0..255
int16_t StickYFromSdl(int16_t axis);   // down-positive → up-positive, -(-32768) = 32767

class SdlPadBackend : public PadBackend {
 public:
  ~SdlPadBackend() override;

  void Open() override;
  void Close() override;
  PadResult GetState(int user, PadState* state) override;
  PadResult SetVibration(int user, uint16_t leftMotor, uint16_t rightMotor) override;

 private:
  struct Slot {
    SDL_GameController* controller = nullptr;
    SDL_JoystickID instance = -1;
    PadState last;
    bool seen = false;
    uint16_t left = 0;
    uint16_t right = 0;
    uint32_t rumbleSent = 0;  // SDL ticks when the motors were last told
  };

  bool Start();
  void Scan();
  bool Attached(Slot& slot);
  void Rumble(Slot& slot);

  bool m_started = false;
  bool m_scanned = false;
  int m_joysticksSeen = -1;
  std::array<Slot, kPadCount> m_slots{};
};

}  // namespace plat
