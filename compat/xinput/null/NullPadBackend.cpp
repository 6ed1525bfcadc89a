/*
 * Answers from in-memory slots that tests fill through Connect and SetState; disconnecting a pad
 * keeps its state and motor speeds.
 */
#include "compat/xinput/null/NullPadBackend.h"

namespace plat {

void NullPadBackend::Connect(int user, bool connected) {
  if (user < 0 || user >= kPadCount) return;
  m_pads[user].connected = connected;
}

void NullPadBackend::SetState(int user, const PadState& state) {
  if (user < 0 || user >= kPadCount) return;
  PadState& current = m_pads[user].state;
  // Worked out before the copy overwrites the old number: at packet 5, the same input stays 5 and
  // a changed one gives 6.
  const uint32_t packet = current.packetNumber + (SamePadInput(current, state) ? 0 : 1);
  current = state;
  current.packetNumber = packet;
}

PadResult NullPadBackend::GetState(int user, PadState* state) {
  if (!m_pads[user].connected) return PadResult::NotConnected;
  *state = m_pads[user].state;
  return PadResult::Success;
}

PadResult NullPadBackend::SetVibration(int user, uint16_t leftMotor, uint16_t rightMotor) {
  if (!m_pads[user].connected) return PadResult::NotConnected;
  // A disconnected pad uses up no busy reply; Busy leaves speeds and record unchanged.
  if (m_busyReplies > 0) {
    --m_busyReplies;
    return PadResult::Busy;
  }
  m_pads[user].left = leftMotor;
  m_pads[user].right = rightMotor;
  m_vibrations.push_back(Vibration{user, leftMotor, rightMotor});
  return PadResult::Success;
}

}  // namespace plat
