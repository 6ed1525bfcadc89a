#pragma once
// What a backend of the gamepad layer provides; users are already checked to be 0-3.

#include "compat/xinput/XInput.h"

namespace plat {

// True when two states differ in nothing but their packet numbers.
inline bool SamePadInput(const PadState& a, const PadState& b) {
  return a.buttons == b.buttons && a.leftTrigger == b.leftTrigger &&
         a.rightTrigger == b.rightTrigger && a.thumbLX == b.thumbLX && a.thumbLY == b.thumbLY &&
         a.thumbRX == b.thumbRX && a.thumbRY == b.thumbRY;
}

class PadBackend {
 public:
  virtual ~PadBackend() = default;
  virtual void Open() = 0;
  virtual void Close() = 0;
  virtual PadResult GetState(int user, PadState* state) = 0;
  virtual PadResult SetVibration(int user, uint16_t leftMotor, uint16_t rightMotor) = 0;
};

}  // namespace plat
