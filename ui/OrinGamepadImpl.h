#pragma once
// OrinGamepadImpl: one pad read through the pad layer. It turns the pad's state into
// input changes (buttons pressed or released, trigger values, d-pad directions, stick
// positions), debounces them (one change per input every 90 ms, never lost), repeats
// held directions while menu mode is on (700, 500, then every 100 ms), and drives the
// motors from the rumble steps on the game clock. OrinGamepad owns it. Main thread only.

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>

struct GamepadButtonState {
  int32_t pressed = 0;
  uint32_t nextAccept = 0;
};

struct GamepadSliderState {
  int32_t value = 0;
  uint32_t nextAccept = 0;
};

// A d-pad or a stick.
struct GamepadStickState {
  int32_t x = 0;
  int32_t y = 0;
  uint32_t nextAccept = 0;
  uint32_t repeatTime = 0;
  int32_t repeatIndex = 0;
};

struct GamepadMotionState {
  int32_t value = 0;
};

// The state of every input, keyed by physical input code; a missing key reads as an
// all-zero record.
struct GamepadInputStates {
  std::map<int32_t, GamepadButtonState> buttons;
  std::map<int32_t, GamepadSliderState> sliders;
  std::map<int32_t, GamepadStickState> dpads;
  std::map<int32_t, GamepadStickState> joysticks;
  std::map<int32_t, GamepadMotionState> motion;
};

class OrinGamepadImpl {
 public:
  static constexpr uint32_t kAcceptInterval = 90;
  static constexpr int32_t kChangeThreshold = 7;
  static constexpr uint32_t kRepeatDelays[3] = {700, 500, 100};
  static constexpr int32_t kMotorCeiling = 65535;
  static constexpr uint32_t kBusyRetryMs = 10;
  // How often a busy pad is asked again before the motor speeds are given up.
  static constexpr int kBusyRetries = 5;

  OrinGamepadImpl(int32_t index, int32_t inputType);
  virtual ~OrinGamepadImpl();

  // Reads the pad into `changes` (nothing when it does not answer or is filtered out).
  void ReadXInputState(uint32_t time, GamepadInputStates* changes, bool filteredOut);
  // Drives the motors from the rumble steps.
  void Poll();
  // Puts every held input back at rest, recording each change.
  void ClearStates(GamepadInputStates* changes);
  // Forgets the recorded states.
  void ResetStates();

  void Rumble(float strength, int32_t duration);
  void LimitRumble(float) {}
  void ClearRumble();
  void StopRumble();

  int32_t MapGenericInput(int32_t input) const;
  int32_t GetButtonState(int32_t code);
  int32_t GetSliderState(int32_t code);
  void GetDPadState(int32_t code, int32_t* x, int32_t* y);
  void GetJoystickState(int32_t code, int32_t* x, int32_t* y);

  int32_t GetIndex() const { return m_index; }
  size_t GetRumbleStepCount() const { return m_rumble.size(); }

 private:
  struct RumbleStep {
    float strength = 0.0f;
    int32_t start = 0;
    int32_t duration = 0;
  };

  void ButtonRule(uint32_t time, int32_t pressed, int32_t code, GamepadInputStates* changes);
  void SliderRule(uint32_t time, int32_t value, int32_t code, GamepadInputStates* changes);
  void DPadRule(uint32_t time, int32_t x, int32_t y, int32_t code, GamepadInputStates* changes);
  void StickRule(uint32_t time, int32_t x, int32_t y, int32_t code, GamepadInputStates* changes);
  void SetMotors(uint16_t speed);

  int32_t m_index;
  int32_t m_inputType;
  GamepadInputStates m_states;
  std::map<int32_t, int32_t> m_genericMap;
  std::list<RumbleStep> m_rumble;
};
