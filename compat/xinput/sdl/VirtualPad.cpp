/*
 * Creates a virtual SDL game controller that the program itself drives. Construction starts SDL's
 * controller subsystem, attaches the device and opens it; button and axis values then go in
 * through that handle, while rumble requests come back through a callback into a list. SDL applies
 * set values at its next joystick update, so a reader sees them only after one.
 */
#include "compat/xinput/VirtualPad.h"

#include <SDL.h>

namespace plat {

struct VirtualPad::State {
  bool started = false;
  int device = -1;
  SDL_Joystick* joystick = nullptr;
  std::vector<Rumble> rumbles;
};

VirtualPad::VirtualPad() : m_state(std::make_unique<State>()) {
  m_state->started = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
  if (!m_state->started) return;
  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = SDL_CONTROLLER_AXIS_MAX;
  desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  desc.name = "virtual pad";
  desc.userdata = m_state.get();
  // SDL calls this with userdata, a raw pointer to State, so the State must outlive the attached
  // device; the destructor detaches before m_state is released.
  desc.Rumble = [](void* self, Uint16 low, Uint16 high) -> int {
    static_cast<State*>(self)->rumbles.push_back(Rumble{low, high});
    return 0;
  };
  m_state->device = SDL_JoystickAttachVirtualEx(&desc);
  // Our own handle keeps the virtual device's state alive for setting values.
  if (m_state->device >= 0) m_state->joystick = SDL_JoystickOpen(m_state->device);
}

VirtualPad::~VirtualPad() {
  Detach();
  if (m_state->started) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

bool VirtualPad::ok() const { return m_state->device >= 0 && m_state->joystick; }

const char* VirtualPad::Error() { return SDL_GetError(); }

void VirtualPad::SetButton(Button button, bool down) {
  if (m_state->joystick) {
    SDL_JoystickSetVirtualButton(m_state->joystick, static_cast<int>(button), down ? 1 : 0);
  }
}

void VirtualPad::SetAxis(Axis axis, int16_t value) {
  if (m_state->joystick)
    SDL_JoystickSetVirtualAxis(m_state->joystick, static_cast<int>(axis), value);
}

// Safe to repeat, since device becomes -1. Setters then do nothing, but recorded rumbles stay
// readable.
void VirtualPad::Detach() {
  if (m_state->device < 0) return;
  // The device index of our controller is found by its instance id.
  const SDL_JoystickID id = m_state->joystick ? SDL_JoystickInstanceID(m_state->joystick) : -1;
  if (m_state->joystick) SDL_JoystickClose(m_state->joystick);
  m_state->joystick = nullptr;
  for (int i = 0; i < SDL_NumJoysticks(); ++i) {
    // Without an id, because opening failed, the first virtual device matches.
    if (SDL_JoystickIsVirtual(i) && (id < 0 || SDL_JoystickGetDeviceInstanceID(i) == id)) {
      SDL_JoystickDetachVirtual(i);
      break;
    }
  }
  m_state->device = -1;
}

const std::vector<VirtualPad::Rumble>& VirtualPad::rumbles() const { return m_state->rumbles; }

}  // namespace plat
