#pragma once
// OrinGamepad: one pad of the gamepad manager. Each update reads the pad through its
// implementation and hands every change to the input service (buttons, then triggers,
// d-pads, sticks and motion, codes ascending), then drives the rumble. A pad that goes
// away releases whatever it held. Main thread only.

#include <cstdint>
#include <memory>

#include "ui/OrinGamepadImpl.h"

class OrinGamepad {
 public:
  OrinGamepad(int32_t index, int32_t inputType);
  // Releases every held input, then drops the implementation.
  ~OrinGamepad();
  OrinGamepad(const OrinGamepad&) = delete;
  OrinGamepad& operator=(const OrinGamepad&) = delete;

  void Update(uint32_t time, bool filteredOut);
  // Puts every held input back at rest and routes the releases.
  void ResetInputs();
  // Forgets the recorded state.
  void Reset();
  int32_t MapGenericInput(int32_t input) const;
  void Rumble(float strength, int32_t duration);
  void LimitRumble(float limit);
  void ClearRumble();
  void StopRumble();

  OrinGamepadImpl& GetImpl() { return *m_impl; }

 private:
  void Route(const GamepadInputStates& changes);

  std::unique_ptr<OrinGamepadImpl> m_impl;
};
