#pragma once
// A game controller that exists only in software: made, it is attached to the system as
// if plugged in, and the SDL backend finds it like any other pad; destroyed (or
// detached), it is unplugged. Tests press its buttons and move its axes, and read the
// motor speeds the game asked for. Main thread only.

#include <cstdint>
#include <memory>
#include <vector>

namespace plat {

class VirtualPad {
 public:
  // Every standard control, in the order of the system's controller layout.
  enum class Button {
    A,
    B,
    X,
    Y,
    Back,
    Guide,
    Start,
    LeftStick,
    RightStick,
    LeftShoulder,
    RightShoulder,
    DPadUp,
    DPadDown,
    DPadLeft,
    DPadRight,
  };
  // Sticks: -32768 (left, up) .. 32767 (right, down); triggers 0 .. 32767.
  enum class Axis { LeftX, LeftY, RightX, RightY, LeftTrigger, RightTrigger };
  struct Rumble {
    uint16_t low;
    uint16_t high;
  };

  VirtualPad();
  ~VirtualPad();
  VirtualPad(const VirtualPad&) = delete;
  VirtualPad& operator=(const VirtualPad&) = delete;

  // False when the system refused the controller (Error says why).
  bool ok() const;
  static const char* Error();
  void SetButton(Button button, bool down);
  void SetAxis(Axis axis, int16_t value);
  // Unplugs it now.
  void Detach();
  // The motor speeds asked of it, oldest first.
  const std::vector<Rumble>& rumbles() const;

 private:
  struct State;
  std::unique_ptr<State> m_state;
};

}  // namespace plat
