/*
 * Turns window key messages into engine key inputs in two steps: TranslateVirtualKey maps the
 * virtual key to an engine code, then KeyDownCode folds the held modifiers into it. The modifiers
 * come from a global table that key-down and key-up messages keep current, so both kinds must pass
 * through here even where nothing is routed. Character messages skip the table and become typed
 * characters.
 */
#include "ui/KeyTranslation.h"

#include <array>

namespace {

std::array<uint8_t, kKeyStateCount> g_keyState{};

void SetKey(uint16_t code, bool down) {
  // Codes outside the table are dropped; the highest code TranslateVirtualKey assigns to a key is
  // 814, which fits.
  if (code < kKeyStateCount) g_keyState[code] = down ? 1 : 0;
}

bool AltHeld() { return g_keyState[KEY_LALT] || g_keyState[KEY_RALT]; }
bool CtrlHeld() { return g_keyState[KEY_LCTRL] || g_keyState[KEY_RCTRL]; }
bool ShiftHeld() { return g_keyState[KEY_LSHIFT] || g_keyState[KEY_RSHIFT]; }

// What a key-down message yields for the code of its key, with the table already
// updated. The system key-down differs in two rules.
uint16_t KeyDownCode(uint16_t code, bool system) {
  // A system key-down reports the key at the press; a plain one waits for the release, so a press
  // is not reported twice.
  if (code == KEY_PRINT_SCREEN) return system ? code : kKeyNone;
  if (code >= 32 && code <= 255) {
    const bool digitOrLetter = (code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z');
    if (!digitOrLetter) return kKeyNone;
    // Alt is tested before Ctrl, so with both held A (65) gives 665 and not 465.
    if (AltHeld()) return static_cast<uint16_t>(code + 600);
    if (CtrlHeld()) return static_cast<uint16_t>(code + 400);
    return kKeyNone;  // the character itself follows as a character message
  }
  if (code >= KEY_F1 && code <= KEY_F12) {
    // The offsets keep the ranges apart: Alt gives 700-711, Ctrl 720-731 and Shift 740-751. F4 is
    // 313, so Alt+F4 is 703.
    if (AltHeld()) return static_cast<uint16_t>(code + 390);
    if (CtrlHeld()) return static_cast<uint16_t>(code + 410);
    if (ShiftHeld()) return static_cast<uint16_t>(code + 430);
    return code;
  }
  if (code == KEY_TAB && !system && ShiftHeld()) return KEY_SHIFT_TAB;
  return code;
}

}  // namespace

uint16_t ClearKeyboardState() {
  // A key whose release does not arrive here stays held in the table until this clears it.
  g_keyState.fill(0);
  return 0;
}

bool IsKeyDown(int16_t code) { return code >= 0 && code < kKeyStateCount && g_keyState[code] != 0; }

uint16_t TranslateVirtualKey(uint32_t vk, bool extended) {
  // Digits and letters have virtual keys equal to their ASCII codes.
  if ((vk >= 0x30 && vk <= 0x39) || (vk >= 0x41 && vk <= 0x5A)) return static_cast<uint16_t>(vk);
  // Keypad digits become 500-509: 0x65 gives 505.
  if (vk >= 0x60 && vk <= 0x69) return static_cast<uint16_t>(500 + vk - 0x60);
  if (vk >= 0x70 && vk <= 0x7B) return static_cast<uint16_t>(KEY_F1 + vk - 0x70);
  switch (vk) {
    case 0x08:
      return KEY_BACKSPACE;
    case 0x09:
      return KEY_TAB;
    case 0x0D:
      return extended ? 514 : KEY_ENTER;
    case 0x10:
      return extended ? KEY_RSHIFT : KEY_LSHIFT;
    case 0x11:
      return extended ? KEY_RCTRL : KEY_LCTRL;
    case 0x12:
      return extended ? KEY_RALT : KEY_LALT;
    case 0x13:
      return 323;
    case 0x14:
      return 808;
    case 0x1B:
      return KEY_ESCAPE;
    case 0x20:
      return 32;
    case 0x21:
      return 304;
    case 0x22:
      return 305;
    case 0x23:
      return 309;
    case 0x24:
      return KEY_HOME;
    case 0x25:
      return KEY_LEFT;
    case 0x26:
      return KEY_UP;
    case 0x27:
      return KEY_RIGHT;
    case 0x28:
      return KEY_DOWN;
    case 0x2C:
      return KEY_PRINT_SCREEN;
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
      return KEY_LSHIFT;
    case 0xA1:
      return KEY_RSHIFT;
    case 0xA2:
      return KEY_LCTRL;
    case 0xA3:
      return KEY_RCTRL;
    case 0xA4:
      return KEY_LALT;
    case 0xA5:
      return KEY_RALT;
    default:
      return kKeyNone;
  }
}

uint32_t TranslateKeyMessage(plat::MessageKind message, uint32_t wParam, int32_t lParam) {
  using plat::MessageKind;
  if (message == MessageKind::Char) {
    return xMakeTypedCharacter(static_cast<char16_t>(wParam & 0xFFFF));
  }
  // Bit 24 of lParam is the extended-key flag.
  const bool extended = (static_cast<uint32_t>(lParam) >> 24) & 1;
  switch (message) {
    case MessageKind::KeyDown:
    case MessageKind::SysKeyDown: {
      const uint16_t code = TranslateVirtualKey(wParam, extended);
      if (code == kKeyNone) return kKeyNone;
      // The table is updated first, because KeyDownCode reads the modifiers from it.
      SetKey(code, true);
      return KeyDownCode(code, message == MessageKind::SysKeyDown);
    }
    case MessageKind::KeyUp:
    case MessageKind::SysKeyUp: {
      const uint16_t code = TranslateVirtualKey(wParam, extended);
      if (code == kKeyNone) return kKeyNone;
      // The entry is cleared for every translated key, though nearly all releases route nothing.
      SetKey(code, false);
      // Print Screen is reported on its release only.
      return message == MessageKind::KeyUp && code == KEY_PRINT_SCREEN ? code : kKeyNone;
    }
    default:
      return kKeyNone;
  }
}
