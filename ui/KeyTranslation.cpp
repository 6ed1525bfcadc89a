#include "ui/KeyTranslation.h"

#include <array>

namespace {

std::array<uint8_t, kKeyStateCount> g_keyState{};

void SetKey(uint16_t code, bool down) {
  if (code < kKeyStateCount) g_keyState[code] = down ? 1 : 0;
}

bool AltHeld() { return g_keyState[KEY_LALT] || g_keyState[KEY_RALT]; }
bool CtrlHeld() { return g_keyState[KEY_LCTRL] || g_keyState[KEY_RCTRL]; }
bool ShiftHeld() { return g_keyState[KEY_LSHIFT] || g_keyState[KEY_RSHIFT]; }

}  // namespace

uint16_t ClearKeyboardState() {
  g_keyState.fill(0);
  return 0;
}

bool IsKeyDown(int16_t code) { return code >= 0 && code < kKeyStateCount && g_keyState[code] != 0; }

uint16_t TranslateVirtualKey(uint32_t vk, bool extended) {
  if ((vk >= 0x30 && vk <= 0x39) || (vk >= 0x41 && vk <= 0x5A)) return static_cast<uint16_t>(vk);
  if (vk >= 0x60 && vk <= 0x69) return static_cast<uint16_t>(500 + vk - 0x60);
  if (vk >= 0x70 && vk <= 0x7B) return static_cast<uint16_t>(310 + vk - 0x70);
  switch (vk) {
    case 0x08:
      return 8;
    case 0x09:
      return 9;
    case 0x0D:
      return extended ? 514 : 13;
    case 0x10:
      return extended ? 803 : 802;
    case 0x11:
      return extended ? 807 : 806;
    case 0x12:
      return extended ? 805 : 804;
    case 0x13:
      return 323;
    case 0x14:
      return 808;
    case 0x1B:
      return 27;
    case 0x20:
      return 32;
    case 0x21:
      return 304;
    case 0x22:
      return 305;
    case 0x23:
      return 309;
    case 0x24:
      return 308;
    case 0x25:
      return 302;
    case 0x26:
      return 300;
    case 0x27:
      return 303;
    case 0x28:
      return 301;
    case 0x2C:
      return 322;
    case 0x2D:
      return 306;
    case 0x2E:
      return 307;
    case 0x5B:
      return 809;
    case 0x5C:
      return 810;
    case 0x5D:
      return 811;
    case 0x6A:
      return 511;
    case 0x6B:
      return 513;
    case 0x6C:
      return 812;
    case 0x6D:
      return 512;
    case 0x6E:
      return 515;
    case 0x6F:
      return 510;
    case 0x90:
      return 813;
    case 0x91:
      return 814;
    case 0xA0:
      return 802;
    case 0xA1:
      return 803;
    case 0xA2:
      return 806;
    case 0xA3:
      return 807;
    case 0xA4:
      return 804;
    case 0xA5:
      return 805;
    default:
      return kKeyNone;
  }
}

uint16_t TranslateKeyMessage(plat::MessageKind message, uint32_t wParam, int32_t lParam) {
  using plat::MessageKind;
  if (message == MessageKind::Char) {
    return wParam >= 8 && wParam < 0x8000 ? static_cast<uint16_t>(wParam) : kKeyNone;
  }
  const bool extended = (static_cast<uint32_t>(lParam) >> 24) & 1;
  const uint16_t code = TranslateVirtualKey(wParam, extended);
  const bool down = message == MessageKind::KeyDown || message == MessageKind::SysKeyDown;
  SetKey(code, down);
  if (!down || code == kKeyNone) return kKeyNone;
  if (code >= 310 && code <= 321) {
    if (AltHeld()) return static_cast<uint16_t>(700 + code - 310);
    if (CtrlHeld()) return static_cast<uint16_t>(720 + code - 310);
    if (ShiftHeld()) return static_cast<uint16_t>(740 + code - 310);
    return code;
  }
  // Characters arrive as character messages; modifiers only change the table.
  if (code < 300 || code >= 802) return kKeyNone;
  return code;
}
