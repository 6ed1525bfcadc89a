#pragma once
// The gamepad backend for tests: pads are connected and moved by the test, motor
// speeds are recorded, and the busy answer can be injected.

#include "compat/xinput/PadBackend.h"

#include <array>
#include <vector>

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
  void ReplyBusy(int count) { m_busyReplies = count; }

  // --- Records ---
  const std::vector<Vibration>& vibrations() const { return m_vibrations; }
  uint16_t leftMotor(int user) const { return m_pads[Slot(user)].left; }
  uint16_t rightMotor(int user) const { return m_pads[Slot(user)].right; }
  int busyRepliesLeft() const { return m_busyReplies; }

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

  std::array<Pad, kPadCount> m_pads{};
  std::vector<Vibration> m_vibrations;
  int m_busyReplies = 0;
};

}  // namespace plat
