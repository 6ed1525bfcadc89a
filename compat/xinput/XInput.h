#pragma once
// The gamepad layer: four pad slots with the state layout of the desktop system's pad
// interface (a button bit mask, 0-255 triggers, signed sticks with y growing upwards)
// and two rumble motors, so the engine's tables of masks and ranges hold as written.
// The SDL backend gives the game controllers attached at the first call (or found later
// when a slot is free) the slots 0-3; the null backend (null/NullPadBackend.h) lets
// tests set states and read back the motor speeds. Main thread only.

#include <cstdint>

namespace plat {

constexpr int kPadCount = 4;

// Bits of PadState::buttons.
enum PadButton : uint16_t {
  PadDPadUp = 0x0001,
  PadDPadDown = 0x0002,
  PadDPadLeft = 0x0004,
  PadDPadRight = 0x0008,
  PadStart = 0x0010,
  PadBack = 0x0020,
  PadLeftThumb = 0x0040,
  PadRightThumb = 0x0080,
  PadLeftShoulder = 0x0100,
  PadRightShoulder = 0x0200,
  PadA = 0x1000,
  PadB = 0x2000,
  PadX = 0x4000,
  PadY = 0x8000,
};

struct PadState {
  uint32_t packetNumber = 0;  // changes whenever the rest of the state changes
  uint16_t buttons = 0;       // PadButton bits
  uint8_t leftTrigger = 0;    // 0 released .. 255 fully pressed
  uint8_t rightTrigger = 0;
  int16_t thumbLX = 0;  // -32768 left .. 32767 right
  int16_t thumbLY = 0;  // -32768 down .. 32767 up
  int16_t thumbRX = 0;
  int16_t thumbRY = 0;
};

// Results, with the desktop system's error numbers.
enum class PadResult : uint32_t {
  Success = 0,
  Busy = 170,           // the device is busy: try again
  NotConnected = 1167,  // no pad in this slot (or user outside 0-3)
};

PadResult GetPadState(int user, PadState* state);
// Motor speeds 0 (stopped) .. 65535; left is the low-frequency motor. The speeds hold
// until changed (the SDL backend renews them while the game keeps reading pad states).
PadResult SetPadVibration(int user, uint16_t leftMotor, uint16_t rightMotor);
bool IsPadConnected(int user);

// Looks for controllers now (the first GetPadState does this too); frees the slots.
void OpenPads();
void ClosePads();

// --- Backends ---
class NullPadBackend;
NullPadBackend& InstallNullPadBackend();
void InstallSdlPadBackend();

}  // namespace plat
