/*
 * Connects one OrinGamepadImpl to OrinInterface. The implementation fills a fresh
 * GamepadInputStates with changes only, and Route passes each entry on under the pad's index.
 */
#include "ui/OrinGamepad.h"

#include "ui/OrinInterface.h"

OrinGamepad::OrinGamepad(int32_t index, int32_t inputType)
    : m_impl(std::make_unique<OrinGamepadImpl>(index, inputType)) {}

// The body runs before m_impl is destroyed, so the releases can still be collected and routed.
OrinGamepad::~OrinGamepad() { ResetInputs(); }

// The input is routed before Poll runs. Poll also runs when filteredOut holds back the input, so
// rumble goes on playing and running out.
void OrinGamepad::Update(uint32_t time, bool filteredOut) {
  GamepadInputStates changes;
  m_impl->ReadXInputState(time, &changes, filteredOut);
  Route(changes);
  m_impl->Poll();
}

void OrinGamepad::ResetInputs() {
  GamepadInputStates changes;
  m_impl->ClearStates(&changes);
  Route(changes);
}

// Routes nothing: the input service is not told of any release, unlike with ResetInputs.
void OrinGamepad::Reset() { m_impl->ResetStates(); }

void OrinGamepad::Route(const GamepadInputStates& changes) {
  const int32_t pad = m_impl->GetIndex();
  for (const auto& [code, state] : changes.buttons) {
    OrinInterface::OnGamepadButton(pad, code, state.pressed);
  }
  for (const auto& [code, state] : changes.sliders) {
    OrinInterface::OnGamepadSlider(pad, code, state.value);
  }
  for (const auto& [code, state] : changes.dpads) {
    OrinInterface::OnGamepadDPad(pad, code, state.x, state.y);
  }
  for (const auto& [code, state] : changes.joysticks) {
    OrinInterface::OnGamepadJoystick(pad, code, state.x, state.y);
  }
  for (const auto& [code, state] : changes.motion) {
    OrinInterface::OnGamepadMotion(pad, code, state.value);
  }
}

int32_t OrinGamepad::MapGenericInput(int32_t input) const { return m_impl->MapGenericInput(input); }

void OrinGamepad::Rumble(float strength, int32_t duration) { m_impl->Rumble(strength, duration); }
void OrinGamepad::LimitRumble(float limit) { m_impl->LimitRumble(limit); }
void OrinGamepad::ClearRumble() { m_impl->ClearRumble(); }
void OrinGamepad::StopRumble() { m_impl->StopRumble(); }
