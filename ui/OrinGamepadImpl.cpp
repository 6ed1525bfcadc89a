/*
 * Turns polled pad readings into a set of changes and plays queued rumble. ReadXInputState passes
 * each reading to the rule for its kind; the rule compares it with the last accepted value in
 * m_states and copies it to changes only if it accepts it. Each acceptance sets nextAccept, which
 * holds back further changes of that input for a while, and d-pads and sticks can also repeat in
 * menu mode. Rumble only queues a step; Poll has to be called regularly to work out the motor
 * speed and drop finished steps.
 */
#include "ui/OrinGamepadImpl.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "compat/xinput/XInput.h"
#include "foundation/CheckedMath.h"
#include "foundation/Debug.h"
#include "foundation/Thread.h"
#include "foundation/Timer.h"
#include "ui/GamepadManager.h"
#include "ui/OrinInterface.h"

namespace {

constexpr float kStickScale = 127.0f / 32768.0f;
constexpr float kHalfPi = 1.57079632679489662f;

// Scales the raw range to about -127 to 127: -32768 gives exactly -127, and 32767 gives just under
// 127 before the conversion.
int32_t StickValue(int16_t raw) { return checked::FloatToInt32(raw * kStickScale); }

bool Before(uint32_t time, uint32_t limit) { return time < limit; }

int32_t Distance(int32_t a, int32_t b) { return std::abs(a - b); }

}  // namespace

OrinGamepadImpl::OrinGamepadImpl(int32_t index, int32_t inputType)
    : m_index(index), m_inputType(inputType) {
  // Each generic code in the range starts at 0, so one without an assignment below maps to 0 and
  // is not passed through by MapGenericInput. With an unknown input type the whole range stays at
  // 0.
  for (int32_t generic = GAMEPAD_INVALID; generic <= GAMEPAD_JOYSTICK_2; ++generic) {
    m_genericMap[generic] = 0;
  }
  if (inputType != GamepadManager::kInputTypeXInput) {
    ASSERT(false, "OrinGamepadImpl::OrinGamepadImpl() - Unknown Input Type");
    return;
  }
  // Two generic codes may share a button: OKAY and CROSS_BOTTOM both give A, CANCEL and
  // CROSS_RIGHT both give B. The map therefore has no unique reverse.
  m_genericMap[GAMEPAD_BUTTON_OKAY] = PC_BUTTON_A;
  m_genericMap[GAMEPAD_BUTTON_CANCEL] = PC_BUTTON_B;
  m_genericMap[GAMEPAD_BUTTON_START] = PC_BUTTON_START;
  m_genericMap[GAMEPAD_BUTTON_CROSS_TOP] = PC_BUTTON_Y;
  m_genericMap[GAMEPAD_BUTTON_CROSS_BOTTOM] = PC_BUTTON_A;
  m_genericMap[GAMEPAD_BUTTON_CROSS_LEFT] = PC_BUTTON_X;
  m_genericMap[GAMEPAD_BUTTON_CROSS_RIGHT] = PC_BUTTON_B;
  m_genericMap[GAMEPAD_BUTTON_SHOULDER_LEFT] = PC_BUTTON_LB;
  m_genericMap[GAMEPAD_BUTTON_SHOULDER_RIGHT] = PC_BUTTON_RB;
  m_genericMap[GAMEPAD_SLIDER_LEFT] = PC_SLIDER_LT;
  m_genericMap[GAMEPAD_SLIDER_RIGHT] = PC_SLIDER_RT;
  m_genericMap[GAMEPAD_DPAD] = PC_DPAD;
  m_genericMap[GAMEPAD_JOYSTICK_1] = PC_JOYSTICK_LEFT;
  m_genericMap[GAMEPAD_JOYSTICK_2] = PC_JOYSTICK_RIGHT;
}

OrinGamepadImpl::~OrinGamepadImpl() = default;

void OrinGamepadImpl::ReadXInputState(uint32_t time, GamepadInputStates* changes,
                                      bool filteredOut) {
  if (m_inputType != GamepadManager::kInputTypeXInput) {
    ASSERT(false, "PC input type (gamepad) not set for this Gamepad instance");
    return;
  }
  plat::PadState pad;
  // A failed read or filtered input leaves m_states untouched and reports no releases; held inputs
  // stay recorded until a later read or ClearStates.
  if (plat::GetPadState(m_index, &pad) != plat::PadResult::Success || filteredOut) return;
  static const struct {
    uint16_t mask;
    int32_t code;
  } kButtons[] = {
      {plat::PadA, PC_BUTTON_A},
      {plat::PadB, PC_BUTTON_B},
      {plat::PadX, PC_BUTTON_X},
      {plat::PadY, PC_BUTTON_Y},
      {plat::PadStart, PC_BUTTON_START},
      {plat::PadBack, PC_BUTTON_BACK},
      {plat::PadLeftShoulder, PC_BUTTON_LB},
      {plat::PadRightShoulder, PC_BUTTON_RB},
      {plat::PadLeftThumb, PC_BUTTON_STICK_LEFT},
      {plat::PadRightThumb, PC_BUTTON_STICK_RIGHT},
  };
  for (const auto& button : kButtons) {
    // The bit is reduced to 0 or 1 because ButtonRule compares it with the stored value by
    // equality.
    ButtonRule(time, (pad.buttons & button.mask) ? 1 : 0, button.code, changes);
  }
  SliderRule(time, pad.leftTrigger, PC_SLIDER_LT, changes);
  SliderRule(time, pad.rightTrigger, PC_SLIDER_RT, changes);
  // Opposite directions cancel out: left and right together give 0. Right and up are positive.
  const int32_t dpadX =
      ((pad.buttons & plat::PadDPadRight) ? 1 : 0) - ((pad.buttons & plat::PadDPadLeft) ? 1 : 0);
  const int32_t dpadY =
      ((pad.buttons & plat::PadDPadUp) ? 1 : 0) - ((pad.buttons & plat::PadDPadDown) ? 1 : 0);
  DPadRule(time, dpadX, dpadY, PC_DPAD, changes);
  StickRule(time, StickValue(pad.thumbLX), StickValue(pad.thumbLY), PC_JOYSTICK_LEFT, changes);
  StickRule(time, StickValue(pad.thumbRX), StickValue(pad.thumbRY), PC_JOYSTICK_RIGHT, changes);
}

void OrinGamepadImpl::ButtonRule(uint32_t time, int32_t pressed, int32_t code,
                                 GamepadInputStates* changes) {
  GamepadButtonState& state = m_states.buttons[code];
  // A change that comes too early is not recorded, so it still differs at the next read and is
  // accepted once the interval has passed. A press and release that both fall inside the interval
  // go unseen.
  if (pressed == state.pressed || Before(time, state.nextAccept)) return;
  state.pressed = pressed;
  state.nextAccept = time + kAcceptInterval;
  changes->buttons[code] = state;
}

void OrinGamepadImpl::SliderRule(uint32_t time, int32_t value, int32_t code,
                                 GamepadInputStates* changes) {
  GamepadSliderState& state = m_states.sliders[code];
  // The distance is measured from the last accepted value and not from the last reading, so slow
  // movement adds up until it reaches the threshold.
  if (Distance(value, state.value) < kChangeThreshold || Before(time, state.nextAccept)) return;
  state.value = value;
  state.nextAccept = time + kAcceptInterval;
  changes->sliders[code] = state;
}

void OrinGamepadImpl::DPadRule(uint32_t time, int32_t x, int32_t y, int32_t code,
                               GamepadInputStates* changes) {
  GamepadStickState& state = m_states.dpads[code];
  if (Before(time, state.nextAccept)) return;
  const bool atRest = x == 0 && y == 0;
  if (x == state.x && y == state.y) {
    // An unchanged direction is reported again only in menu mode, while held and once repeatTime
    // is reached.
    const bool repeatDue =
        OrinInterface::IsMenuModeActive() && !Before(time, state.repeatTime) && !atRest;
    if (!repeatDue) return;
  }
  const int32_t index = std::clamp(state.repeatIndex, 0, 2);
  state.x = x;
  state.y = y;
  state.nextAccept = time + kAcceptInterval;
  // A press from rest waits kRepeatDelays[0], the first repeat sets entry 1, and later ones use
  // entry 2. A change of direction without passing through rest keeps the index it had reached.
  state.repeatTime = time + kRepeatDelays[index];
  state.repeatIndex = atRest ? 0 : std::min(index + 1, 2);
  changes->dpads[code] = state;
}

void OrinGamepadImpl::StickRule(uint32_t time, int32_t x, int32_t y, int32_t code,
                                GamepadInputStates* changes) {
  GamepadStickState& state = m_states.joysticks[code];
  if (Before(time, state.nextAccept)) return;
  const bool moved =
      Distance(x, state.x) >= kChangeThreshold || Distance(y, state.y) >= kChangeThreshold;
  if (!moved) {
    const bool repeatDue = OrinInterface::IsMenuModeActive() && !Before(time, state.repeatTime);
    if (!repeatDue) return;
  }
  const bool centred = std::abs(x) < kChangeThreshold && std::abs(y) < kChangeThreshold;
  const int32_t index = std::clamp(state.repeatIndex, 0, 2);
  state.x = x;
  state.y = y;
  state.nextAccept = time + kAcceptInterval;
  state.repeatTime = time + kRepeatDelays[index];
  // Movement restarts the sequence, and a centred stick stays at index 0. The delay above used the
  // old index, so after a move from rest entry 0 applies twice before entries 1 and 2.
  state.repeatIndex = centred || moved ? 0 : std::min(index + 1, 2);
  changes->joysticks[code] = state;
}

// Only inputs away from rest are reported, so a second call in a row adds nothing. The nextAccept
// times are kept, so a new press can still be held back by the interval.
void OrinGamepadImpl::ClearStates(GamepadInputStates* changes) {
  for (auto& [code, state] : m_states.buttons) {
    if (state.pressed != 0) {
      state.pressed = 0;
      changes->buttons[code] = state;
    }
  }
  for (auto& [code, state] : m_states.sliders) {
    if (state.value != 0) {
      state.value = 0;
      changes->sliders[code] = state;
    }
  }
  for (auto& [code, state] : m_states.dpads) {
    if (state.x != 0 || state.y != 0) {
      state.x = state.y = 0;
      changes->dpads[code] = state;
    }
  }
  for (auto& [code, state] : m_states.joysticks) {
    if (state.x != 0 || state.y != 0) {
      state.x = state.y = 0;
      changes->joysticks[code] = state;
    }
  }
}

// Also drops the accept and repeat times. A button still held is then reported as a new press at
// the next accepted read.
void OrinGamepadImpl::ResetStates() { m_states = GamepadInputStates(); }

void OrinGamepadImpl::Rumble(float strength, int32_t duration) {
  RumbleStep step;
  step.strength = float(checked::ClampFloat(strength, 0.0, 1.0, 0.0));  // NaN: no rumble
  step.start = xGetGameClock().GetTime();
  step.duration = duration;
  m_rumble.push_back(step);
}

void OrinGamepadImpl::Poll() {
  plat::PadState pad;
  if (plat::GetPadState(m_index, &pad) != plat::PadResult::Success) return;
  const cTimer& clock = xGetGameClock();
  // Pausing silences the motors but keeps the queued steps.
  if (clock.IsPaused()) {
    StopRumble();
    return;
  }
  const int32_t now = clock.GetTime();
  int64_t sum = 0;
  for (auto step = m_rumble.begin(); step != m_rumble.end();) {
    // The sum is taken in 64 bits so that a long duration cannot overflow it.
    const int64_t end = static_cast<int64_t>(step->start) + step->duration;
    if (end < now) {
      step = m_rumble.erase(step);
      continue;
    }
    // A step without duration has no curve to follow: it adds nothing.
    if (step->duration > 0) {
      // Strength fades along a quarter cosine. A step with start 1000, duration 400 and strength 1
      // has progress 0.5 at 1200 and adds about 71% of kMotorCeiling.
      const float progress =
          std::clamp(static_cast<float>(now - step->start) / step->duration, 0.0f, 1.0f);
      sum += checked::FloatToInt64(std::cos(progress * kHalfPi) * step->strength * kMotorCeiling);
    }
    ++step;
  }
  // Overlapping steps add up, so the sum is capped before it is narrowed to 16 bits; otherwise two
  // strong steps could wrap round to a weak one.
  SetMotors(static_cast<uint16_t>(std::min<int64_t>(sum, kMotorCeiling)));
}

void OrinGamepadImpl::SetMotors(uint16_t speed) {
  // A busy pad is asked again after a short wait, but not for ever.
  for (int attempt = 0;; ++attempt) {
    if (plat::SetPadVibration(m_index, speed, speed) != plat::PadResult::Busy) return;
    // Makes at most kBusyRetries + 1 attempts and sleeps on the calling thread between them. Any
    // result other than Busy ends the loop, failures included.
    if (attempt == kBusyRetries) return;
    cThread::Sleep(kBusyRetryMs);
  }
}

// The queue is kept, so the next Poll starts the motors again if steps remain; ClearRumble empties
// it first.
void OrinGamepadImpl::StopRumble() { SetMotors(0); }

void OrinGamepadImpl::ClearRumble() {
  m_rumble.clear();
  StopRumble();
}

int32_t OrinGamepadImpl::MapGenericInput(int32_t input) const {
  auto at = m_genericMap.find(input);
  // A code outside the generic range is returned unchanged, so callers may also pass a pad code.
  return at != m_genericMap.end() ? at->second : input;
}

int32_t OrinGamepadImpl::GetButtonState(int32_t code) { return m_states.buttons[code].pressed; }

int32_t OrinGamepadImpl::GetSliderState(int32_t code) { return m_states.sliders[code].value; }

void OrinGamepadImpl::GetDPadState(int32_t code, int32_t* x, int32_t* y) {
  const GamepadStickState& state = m_states.dpads[code];
  // Either output pointer may be null when only one axis is wanted.
  if (x) *x = state.x;
  if (y) *y = state.y;
}

void OrinGamepadImpl::GetJoystickState(int32_t code, int32_t* x, int32_t* y) {
  const GamepadStickState& state = m_states.joysticks[code];
  if (x) *x = state.x;
  if (y) *y = state.y;
}
