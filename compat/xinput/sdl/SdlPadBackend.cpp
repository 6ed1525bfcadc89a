#include "compat/xinput/sdl/SdlPadBackend.h"

namespace plat {
namespace {

// SDL stops the motors by itself after this long; the layer renews them before.
constexpr uint32_t kRumbleHoldMs = 250;
constexpr uint32_t kRumbleRenewMs = 100;

struct ButtonBit {
  SDL_GameControllerButton button;
  uint16_t bit;
};

constexpr ButtonBit kButtons[] = {
    {SDL_CONTROLLER_BUTTON_DPAD_UP, PadDPadUp},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, PadDPadDown},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, PadDPadLeft},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, PadDPadRight},
    {SDL_CONTROLLER_BUTTON_START, PadStart},
    {SDL_CONTROLLER_BUTTON_BACK, PadBack},
    {SDL_CONTROLLER_BUTTON_LEFTSTICK, PadLeftThumb},
    {SDL_CONTROLLER_BUTTON_RIGHTSTICK, PadRightThumb},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, PadLeftShoulder},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, PadRightShoulder},
    {SDL_CONTROLLER_BUTTON_A, PadA},
    {SDL_CONTROLLER_BUTTON_B, PadB},
    {SDL_CONTROLLER_BUTTON_X, PadX},
    {SDL_CONTROLLER_BUTTON_Y, PadY},
};

}  // namespace

uint8_t TriggerFromSdl(int16_t axis) {
  if (axis <= 0) return 0;
  return static_cast<uint8_t>(static_cast<int>(axis) * 255 / 32767);
}

int16_t StickYFromSdl(int16_t axis) {
  return axis == -32768 ? int16_t{32767} : static_cast<int16_t>(-axis);
}

SdlPadBackend::~SdlPadBackend() {
  Close();
  if (m_started) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

bool SdlPadBackend::Start() {
  if (!m_started) {
    // A pad's state is the pad's whatever window has the keyboard: SDL would otherwise
    // keep a controller's changes from us while no window of ours has the focus (an
    // offscreen window never has it).
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    m_started = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
  }
  return m_started;
}

void SdlPadBackend::Open() {
  if (!Start()) return;
  SDL_GameControllerUpdate();
  Scan();
}

void SdlPadBackend::Close() {
  for (Slot& slot : m_slots) {
    if (slot.controller) {
      if (slot.left || slot.right) SDL_GameControllerRumble(slot.controller, 0, 0, 0);
      SDL_GameControllerClose(slot.controller);
    }
    slot = Slot{};
  }
  m_scanned = false;
  m_joysticksSeen = -1;
}

bool SdlPadBackend::Attached(Slot& slot) {
  if (!slot.controller) return false;
  if (SDL_GameControllerGetAttached(slot.controller)) return true;
  SDL_GameControllerClose(slot.controller);
  slot = Slot{};
  return false;
}

// Gives every game controller not yet in a slot the first free slot, in device order.
void SdlPadBackend::Scan() {
  m_scanned = true;
  const int count = SDL_NumJoysticks();
  m_joysticksSeen = count;
  for (Slot& slot : m_slots) Attached(slot);
  for (int device = 0; device < count; ++device) {
    if (!SDL_IsGameController(device)) continue;
    const SDL_JoystickID instance = SDL_JoystickGetDeviceInstanceID(device);
    bool taken = false;
    for (const Slot& slot : m_slots)
      taken = taken || (slot.controller && slot.instance == instance);
    if (taken) continue;
    for (Slot& slot : m_slots) {
      if (slot.controller) continue;
      slot.controller = SDL_GameControllerOpen(device);
      if (slot.controller) slot.instance = instance;
      break;
    }
  }
}

PadResult SdlPadBackend::GetState(int user, PadState* state) {
  if (!Start()) return PadResult::NotConnected;
  SDL_GameControllerUpdate();
  Slot& slot = m_slots[user];
  // Look again when this slot's controller has just gone (it may be back already under
  // a new id) or when an empty slot sees the number of devices change.
  const bool lost = slot.controller && !SDL_GameControllerGetAttached(slot.controller);
  if (!m_scanned || lost || (!slot.controller && SDL_NumJoysticks() != m_joysticksSeen)) {
    Scan();
  }
  if (!Attached(slot)) return PadResult::NotConnected;

  SDL_GameController* pad = slot.controller;
  PadState now;
  for (const ButtonBit& entry : kButtons) {
    if (SDL_GameControllerGetButton(pad, entry.button)) now.buttons |= entry.bit;
  }
  now.leftTrigger = TriggerFromSdl(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
  now.rightTrigger =
      TriggerFromSdl(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
  now.thumbLX = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX);
  now.thumbLY = StickYFromSdl(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY));
  now.thumbRX = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_RIGHTX);
  now.thumbRY = StickYFromSdl(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_RIGHTY));
  now.packetNumber = slot.last.packetNumber + (slot.seen && SamePadInput(now, slot.last) ? 0 : 1);
  slot.last = now;
  slot.seen = true;
  *state = now;

  if ((slot.left || slot.right) &&
      static_cast<uint32_t>(SDL_GetTicks() - slot.rumbleSent) >= kRumbleRenewMs) {
    Rumble(slot);
  }
  return PadResult::Success;
}

void SdlPadBackend::Rumble(Slot& slot) {
  // A pad without motors refuses; the desktop system answers success all the same.
  SDL_GameControllerRumble(slot.controller, slot.left, slot.right,
                           slot.left || slot.right ? kRumbleHoldMs : 0);
  slot.rumbleSent = SDL_GetTicks();
}

PadResult SdlPadBackend::SetVibration(int user, uint16_t leftMotor, uint16_t rightMotor) {
  if (!Start()) return PadResult::NotConnected;
  Slot& slot = m_slots[user];
  if (!m_scanned) Scan();
  if (!Attached(slot)) return PadResult::NotConnected;
  slot.left = leftMotor;
  slot.right = rightMotor;
  Rumble(slot);
  return PadResult::Success;
}

}  // namespace plat
