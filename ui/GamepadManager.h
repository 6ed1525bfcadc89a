#pragma once
// GamepadManager: the pads of the game. It owns one OrinGamepad per pad found at
// start-up (PollXInputGamepads), updates them from the message pump while gamepad input
// is active, lets scripts silence single pads (the filter mask) and rumble them, and
// maps the game's generic inputs (GAMEPAD_*, what scripts and screens speak of) to the
// pad's physical inputs (PC_*, what events carry). Created on first use, destroyed by
// the input service's shutdown. Main thread only.

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <map>

#include "foundation/Singleton.h"
#include "foundation/String.h"

class OrinGamepad;

// Generic inputs 0-14 and physical inputs 15-29 share one number space.
enum eGamepadInput : int32_t {
  GAMEPAD_INVALID = 0,
  GAMEPAD_BUTTON_OKAY = 1,
  GAMEPAD_BUTTON_CANCEL = 2,
  GAMEPAD_BUTTON_START = 3,
  GAMEPAD_BUTTON_CROSS_TOP = 4,
  GAMEPAD_BUTTON_CROSS_BOTTOM = 5,
  GAMEPAD_BUTTON_CROSS_LEFT = 6,
  GAMEPAD_BUTTON_CROSS_RIGHT = 7,
  GAMEPAD_BUTTON_SHOULDER_LEFT = 8,
  GAMEPAD_BUTTON_SHOULDER_RIGHT = 9,
  GAMEPAD_SLIDER_LEFT = 10,
  GAMEPAD_SLIDER_RIGHT = 11,
  GAMEPAD_DPAD = 12,
  GAMEPAD_JOYSTICK_1 = 13,
  GAMEPAD_JOYSTICK_2 = 14,
  PC_BUTTON_A = 15,
  PC_BUTTON_B = 16,
  PC_BUTTON_X = 17,
  PC_BUTTON_Y = 18,
  PC_BUTTON_START = 19,
  PC_BUTTON_BACK = 20,
  PC_BUTTON_LB = 21,
  PC_BUTTON_RB = 22,
  PC_BUTTON_STICK_LEFT = 23,
  PC_BUTTON_STICK_RIGHT = 24,
  PC_DPAD = 25,
  PC_SLIDER_LT = 26,
  PC_SLIDER_RT = 27,
  PC_JOYSTICK_LEFT = 28,
  PC_JOYSTICK_RIGHT = 29,
};

class GamepadManager : public Singleton<GamepadManager> {
 public:
  // The only input type of this platform.
  static constexpr int32_t kInputTypeXInput = 0;

  GamepadManager();
  ~GamepadManager();

  // Replaces a pad of the same index.
  void AddGamepad(int32_t index, int32_t inputType);
  // The pad releases every held input as it goes.
  void RemoveGamepad(int32_t index);
  bool IsGamepadConnected(int32_t index) const;
  // Every pad of index 0-7 reads its state; pads whose filter bit is clear read nothing.
  // `time`: the system clock in milliseconds.
  void Update(uint32_t time);
  // Forgets the recorded state of every pad (window activation).
  void ResetAll();

  // The pad's physical input for a generic one; the input itself without a pad.
  int32_t MapGenericInput(int32_t index, int32_t input) const;
  // The code of a GAMEPAD_* or PC_* name; 0 for an unknown name.
  int32_t GetGenericInputByName(const cString& name) const;

  void Rumble(int32_t index, float strength, int32_t duration);
  void LimitRumble(int32_t index, float limit);
  void StopRumble(int32_t index);
  // filterOut: the pad stops delivering input and releases what it holds.
  void FilterGamepad(int32_t index, bool filterOut);
  void UnfilterGamepads() { m_filterMask = 0xFFFFFFFFu; }

 private:
  void RegisterGenericInputNames();
  void RegisterPCInputNames();
  boost::shared_ptr<OrinGamepad> Find(int32_t index) const;

  std::map<int32_t, boost::shared_ptr<OrinGamepad>> m_pads;
  std::map<cString, int32_t> m_inputNames;
  uint32_t m_filterMask = 0xFFFFFFFFu;
};

// Adds a pad for every pad slot 0-3 that answers, removes the others. Called once at
// start-up.
void PollXInputGamepads();
