#pragma once

#include "compat/xinput/XInput.h"

// What a backend of the gamepad layer provides; users are already checked to be 0-3.
namespace plat {

class PadBackend {
 public:
  virtual ~PadBackend() = default;
  virtual void Open() = 0;
  virtual void Close() = 0;
  virtual PadResult GetState(int user, PadState* state) = 0;
  virtual PadResult SetVibration(int user, uint16_t leftMotor, uint16_t rightMotor) = 0;
};

}  // namespace plat
