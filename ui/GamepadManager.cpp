/*
 * Keeps the pads in a map by index and passes input, rumble and filter calls on to them.
 * PollXInputGamepads fills the map from the platform's slots, and Update then drives the pads,
 * telling a filtered one so through its second argument. Calls for a single pad go through Find,
 * which hands out a shared pointer, so a pad removed by code it calls lives until that call
 * returns. The two name tables feed one map, which turns input names into codes.
 */
#include "ui/GamepadManager.h"

#include "compat/xinput/XInput.h"
#include "foundation/Debug.h"
#include "ui/OrinGamepad.h"

namespace {

// A pad added under an index above 7 is kept and can rumble, but Update does not reach it.
constexpr int32_t kUpdatedPads = 8;

}  // namespace

GamepadManager::GamepadManager() {
  RegisterGenericInputNames();
  RegisterPCInputNames();
}

GamepadManager::~GamepadManager() {
  // The pads release what they hold as they go, while the manager is still whole.
  std::map<int32_t, boost::shared_ptr<OrinGamepad>> pads;
  // After the swap m_pads is empty, so a look-up made while a pad is going finds nothing instead
  // of reading a map that is being destroyed.
  pads.swap(m_pads);
  pads.clear();
}

void GamepadManager::RegisterGenericInputNames() {
  static const struct {
    const char* name;
    int32_t code;
  } kNames[] = {
      {"GAMEPAD_INVALID", GAMEPAD_INVALID},
      {"GAMEPAD_BUTTON_OKAY", GAMEPAD_BUTTON_OKAY},
      {"GAMEPAD_BUTTON_CANCEL", GAMEPAD_BUTTON_CANCEL},
      {"GAMEPAD_BUTTON_START", GAMEPAD_BUTTON_START},
      {"GAMEPAD_BUTTON_CROSS_TOP", GAMEPAD_BUTTON_CROSS_TOP},
      {"GAMEPAD_BUTTON_CROSS_BOTTOM", GAMEPAD_BUTTON_CROSS_BOTTOM},
      {"GAMEPAD_BUTTON_CROSS_LEFT", GAMEPAD_BUTTON_CROSS_LEFT},
      {"GAMEPAD_BUTTON_CROSS_RIGHT", GAMEPAD_BUTTON_CROSS_RIGHT},
      {"GAMEPAD_BUTTON_SHOULDER_LEFT", GAMEPAD_BUTTON_SHOULDER_LEFT},
      {"GAMEPAD_BUTTON_SHOULDER_RIGHT", GAMEPAD_BUTTON_SHOULDER_RIGHT},
      {"GAMEPAD_SLIDER_LEFT", GAMEPAD_SLIDER_LEFT},
      {"GAMEPAD_SLIDER_RIGHT", GAMEPAD_SLIDER_RIGHT},
      {"GAMEPAD_DPAD", GAMEPAD_DPAD},
      {"GAMEPAD_JOYSTICK_1", GAMEPAD_JOYSTICK_1},
      {"GAMEPAD_JOYSTICK_2", GAMEPAD_JOYSTICK_2},
  };
  // Both tables write into m_inputNames, so a name must not appear twice: the later entry would
  // overwrite the earlier code.
  for (const auto& entry : kNames) m_inputNames[cString(entry.name)] = entry.code;
}

void GamepadManager::RegisterPCInputNames() {
  static const struct {
    const char* name;
    int32_t code;
  } kNames[] = {
      {"PC_BUTTON_A", PC_BUTTON_A},
      {"PC_BUTTON_B", PC_BUTTON_B},
      {"PC_BUTTON_X", PC_BUTTON_X},
      {"PC_BUTTON_Y", PC_BUTTON_Y},
      {"PC_BUTTON_START", PC_BUTTON_START},
      {"PC_BUTTON_BACK", PC_BUTTON_BACK},
      {"PC_BUTTON_LB", PC_BUTTON_LB},
      {"PC_BUTTON_RB", PC_BUTTON_RB},
      {"PC_BUTTON_STICK_LEFT", PC_BUTTON_STICK_LEFT},
      {"PC_BUTTON_STICK_RIGHT", PC_BUTTON_STICK_RIGHT},
      {"PC_DPAD", PC_DPAD},
      {"PC_SLIDER_LT", PC_SLIDER_LT},
      {"PC_SLIDER_RT", PC_SLIDER_RT},
      {"PC_JOYSTICK_LEFT", PC_JOYSTICK_LEFT},
      {"PC_JOYSTICK_RIGHT", PC_JOYSTICK_RIGHT},
  };
  for (const auto& entry : kNames) m_inputNames[cString(entry.name)] = entry.code;
}

boost::shared_ptr<OrinGamepad> GamepadManager::Find(int32_t index) const {
  auto at = m_pads.find(index);
  return at != m_pads.end() ? at->second : boost::shared_ptr<OrinGamepad>();
}

void GamepadManager::AddGamepad(int32_t index, int32_t inputType) {
  // The old pad leaves the map before the new one is built, so what it releases is not mistaken
  // for input of its successor.
  if (m_pads.count(index)) RemoveGamepad(index);
  xDebugPrintf("GAMEPAD: ADDING %d:%d\n", index, inputType);
  m_pads[index] = boost::shared_ptr<OrinGamepad>(new OrinGamepad(index, inputType));
}

void GamepadManager::RemoveGamepad(int32_t index) {
  auto at = m_pads.find(index);
  if (at == m_pads.end()) return;
  xDebugPrintf("GAMEPAD: RemoveGamepad %d\n", index);
  // Out of the map first: the pad's releases may reach code that asks the manager.
  boost::shared_ptr<OrinGamepad> pad = at->second;
  // The local pointer outlives the erase: the pad is destroyed when this function returns, or
  // later if an Update in progress still holds it.
  m_pads.erase(at);
}

bool GamepadManager::IsGamepadConnected(int32_t index) const { return m_pads.count(index) != 0; }

void GamepadManager::Update(uint32_t time) {
  for (int32_t index = 0; index < kUpdatedPads; ++index) {
    // Held while it updates: a handler of its events may remove it.
    if (boost::shared_ptr<OrinGamepad> pad = Find(index)) {
      // A clear bit means filtered. For index 2 the bit is 4, so a mask of 0xFFFFFFFB passes true.
      pad->Update(time, (m_filterMask & (1u << index)) == 0);
    }
  }
}

void GamepadManager::ResetAll() {
  // This walks the map itself, unlike Update, so a pad's Reset must not add or remove pads.
  for (auto& [index, pad] : m_pads) pad->Reset();
}

int32_t GamepadManager::MapGenericInput(int32_t index, int32_t input) const {
  boost::shared_ptr<OrinGamepad> pad = Find(index);
  return pad ? pad->MapGenericInput(input) : input;
}

int32_t GamepadManager::GetGenericInputByName(const cString& name) const {
  auto at = m_inputNames.find(name);
  // An unknown name gives the same 0 as the name "GAMEPAD_INVALID", so a caller cannot tell the
  // two apart.
  return at != m_inputNames.end() ? at->second : GAMEPAD_INVALID;
}

void GamepadManager::Rumble(int32_t index, float strength, int32_t duration) {
  if (boost::shared_ptr<OrinGamepad> pad = Find(index)) pad->Rumble(strength, duration);
}

void GamepadManager::LimitRumble(int32_t index, float limit) {
  if (boost::shared_ptr<OrinGamepad> pad = Find(index)) pad->LimitRumble(limit);
}

void GamepadManager::StopRumble(int32_t index) {
  if (boost::shared_ptr<OrinGamepad> pad = Find(index)) pad->ClearRumble();
}

void GamepadManager::FilterGamepad(int32_t index, bool filterOut) {
  // The mask has 32 bits, and a shift by a negative count or by 32 and more is undefined.
  if (index < 0 || index > 31) return;
  const uint32_t bit = 1u << index;
  if (!filterOut) {
    m_filterMask |= bit;
    return;
  }
  // Filtering index 3 turns a full mask into 0xFFFFFFF7. The bit belongs to the index and not to
  // the pad: it may be cleared before a pad exists and stays when the pad is replaced.
  m_filterMask &= ~bit;
  if (boost::shared_ptr<OrinGamepad> pad = Find(index)) {
    pad->ResetInputs();
    pad->Reset();
  }
}

void PollXInputGamepads() {
  GamepadManager* manager = GamepadManager::GetInstance();
  for (int user = 0; user < plat::kPadCount; ++user) {
    plat::PadState state;
    if (plat::GetPadState(user, &state) == plat::PadResult::Success) {
      // AddGamepad replaces a pad that is already there, so polling again would rebuild the
      // answering pads and lose their state.
      manager->AddGamepad(user, GamepadManager::kInputTypeXInput);
    } else {
      manager->RemoveGamepad(user);
    }
  }
}
