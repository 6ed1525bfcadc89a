#include "compat/xinput/VirtualPad.h"

#include <SDL.h>

namespace plat {

struct VirtualPad::State {
  bool started = false;
  int device = -1;
  SDL_Joystick* joystick = nullptr;
  std::vector<Rumble> rumbles;
};

VirtualPad::VirtualPad() : state_(std::make_unique<State>()) {
  state_->started = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
  if (!state_->started) return;
  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = SDL_CONTROLLER_AXIS_MAX;
  desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  desc.name = "virtual pad";
  desc.userdata = state_.get();
  desc.Rumble = [](void* self, Uint16 low, Uint16 high) -> int {
    static_cast<State*>(self)->rumbles.push_back(Rumble{low, high});
    return 0;
  };
  state_->device = SDL_JoystickAttachVirtualEx(&desc);
  // Our own handle keeps the virtual device's state alive for setting values.
  if (state_->device >= 0) state_->joystick = SDL_JoystickOpen(state_->device);
}

VirtualPad::~VirtualPad() {
  Detach();
  if (state_->started) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

bool VirtualPad::ok() const { return state_->device >= 0 && state_->joystick; }

const char* VirtualPad::Error() { return SDL_GetError(); }

void VirtualPad::SetButton(Button button, bool down) {
  if (state_->joystick) {
    SDL_JoystickSetVirtualButton(state_->joystick, static_cast<int>(button), down ? 1 : 0);
  }
}

void VirtualPad::SetAxis(Axis axis, int16_t value) {
  if (state_->joystick) SDL_JoystickSetVirtualAxis(state_->joystick, static_cast<int>(axis), value);
}

void VirtualPad::Detach() {
  if (state_->device < 0) return;
  // The device index of our controller is found by its instance id.
  const SDL_JoystickID id = state_->joystick ? SDL_JoystickInstanceID(state_->joystick) : -1;
  if (state_->joystick) SDL_JoystickClose(state_->joystick);
  state_->joystick = nullptr;
  for (int i = 0; i < SDL_NumJoysticks(); ++i) {
    if (SDL_JoystickIsVirtual(i) && (id < 0 || SDL_JoystickGetDeviceInstanceID(i) == id)) {
      SDL_JoystickDetachVirtual(i);
      break;
    }
  }
  state_->device = -1;
}

const std::vector<VirtualPad::Rumble>& VirtualPad::rumbles() const { return state_->rumbles; }

}  // namespace plat
