#include "compat/xinput/null/NullPadBackend.h"

namespace plat {

void NullPadBackend::Connect(int user, bool connected) {
  if (user < 0 || user >= kPadCount) return;
  pads_[user].connected = connected;
}

void NullPadBackend::SetState(int user, const PadState& state) {
  if (user < 0 || user >= kPadCount) return;
  PadState& current = pads_[user].state;
  const uint32_t packet = current.packetNumber + (SamePadInput(current, state) ? 0 : 1);
  current = state;
  current.packetNumber = packet;
}

PadResult NullPadBackend::GetState(int user, PadState* state) {
  if (!pads_[user].connected) return PadResult::NotConnected;
  *state = pads_[user].state;
  return PadResult::Success;
}

PadResult NullPadBackend::SetVibration(int user, uint16_t leftMotor, uint16_t rightMotor) {
  if (!pads_[user].connected) return PadResult::NotConnected;
  if (busyReplies_ > 0) {
    --busyReplies_;
    return PadResult::Busy;
  }
  pads_[user].left = leftMotor;
  pads_[user].right = rightMotor;
  vibrations_.push_back(Vibration{user, leftMotor, rightMotor});
  return PadResult::Success;
}

}  // namespace plat
