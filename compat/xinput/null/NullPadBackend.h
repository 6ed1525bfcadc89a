#pragma once

#include "compat/xinput/PadBackend.h"

#include <array>
#include <vector>

// The gamepad backend for tests: pads are connected and moved by the test, motor
// speeds are recorded, and the busy answer can be injected.
namespace plat {

class NullPadBackend : public PadBackend {
 public:
  struct Vibration {
    int user;
    uint16_t left;
    uint16_t right;
  };

  // --- Injection ---
  void Connect(int user, bool connected);
  // The packet number is counted by the backend; the one given is ignored.
  void SetState(int user, const PadState& state);
  // The next `count` SetPadVibration calls answer Busy without reaching the motors.
  void ReplyBusy(int count) { busyReplies_ = count; }

  // --- Records ---
  const std::vector<Vibration>& vibrations() const { return vibrations_; }
  uint16_t leftMotor(int user) const { return pads_[Slot(user)].left; }
  uint16_t rightMotor(int user) const { return pads_[Slot(user)].right; }
  int busyRepliesLeft() const { return busyReplies_; }

  void Open() override {}
  void Close() override {}
  PadResult GetState(int user, PadState* state) override;
  PadResult SetVibration(int user, uint16_t leftMotor, uint16_t rightMotor) override;

 private:
  struct Pad {
    bool connected = false;
    PadState state;
    uint16_t left = 0;
    uint16_t right = 0;
  };
  static int Slot(int user) { return user >= 0 && user < kPadCount ? user : 0; }

  std::array<Pad, kPadCount> pads_{};
  std::vector<Vibration> vibrations_;
  int busyReplies_ = 0;
};

}  // namespace plat
