#pragma once
// Key translation: turns keyboard messages into the engine's key input and keeps the
// table of held engine keys (820 entries) from which the modifier state is read. Free
// functions over one global table; main thread only.
//
// A key input is a 32-bit value: the engine key number in the low 16 bits, and the
// kind in bit 16. A key code (bit clear) names a key or key combination; 0xFFFF, and
// any code with the top bit set, means nothing to route. A typed character (bit set)
// carries one UTF-16 unit, any unit at all, so that "Ł" (321) is never F12 and "Ĵ"
// (308) never Home. Scripts see the 16-bit number either way.
//
// Codes the window procedure treats itself: 319 F10, 427 Ctrl+Escape, 700-711
// Alt+F1..F12 (703 Alt+F4), and the typed characters 13 Enter and 27 Escape.

#include <cstdint>

#include "compat/window/Message.h"

constexpr uint16_t kKeyNone = 0xFFFF;
constexpr uint32_t kKeyTypedCharacter = 0x10000;
constexpr int kKeyStateCount = 820;

enum eEngineKey : uint16_t {
  KEY_BACKSPACE = 8,
  KEY_TAB = 9,
  KEY_SHIFT_TAB = 11,
  KEY_ENTER = 13,
  KEY_ESCAPE = 27,
  KEY_UP = 300,
  KEY_DOWN = 301,
  KEY_LEFT = 302,
  KEY_RIGHT = 303,
  KEY_HOME = 308,
  KEY_F1 = 310,
  KEY_F10 = 319,
  KEY_F12 = 321,
  KEY_PRINT_SCREEN = 322,
  KEY_CTRL_ESCAPE = 427,
  KEY_ALT_F4 = 703,
  KEY_LSHIFT = 802,
  KEY_RSHIFT = 803,
  KEY_LALT = 804,
  KEY_RALT = 805,
  KEY_LCTRL = 806,
  KEY_RCTRL = 807,
};

inline bool xIsTypedCharacter(uint32_t key) { return (key & kKeyTypedCharacter) != 0; }
// The 16-bit engine number of a key input, what scripts and hot keys compare.
inline uint16_t xKeyNumber(uint32_t key) { return static_cast<uint16_t>(key & 0xFFFF); }
inline uint32_t xMakeTypedCharacter(char16_t unit) { return kKeyTypedCharacter | unit; }
// A key code that means something (0xFFFF and the top-bit codes do not).
inline bool xIsKeyCode(uint32_t key, uint16_t code) {
  return !xIsTypedCharacter(key) && xKeyNumber(key) == code;
}
inline bool xIsCharacter(uint32_t key, char16_t unit) {
  return xIsTypedCharacter(key) && xKeyNumber(key) == unit;
}
// Whether the window procedure routes the input: every typed character, and key codes
// without the top bit.
inline bool xIsRoutableKey(uint32_t key) {
  return xIsTypedCharacter(key) || (xKeyNumber(key) & 0x8000) == 0;
}

// Sets every entry of the table to 0; returns 0.
uint16_t ClearKeyboardState();
// The table entry of a code; false outside the table (negative codes included).
bool IsKeyDown(int16_t code);
// The engine code of a virtual key (the extended flag tells the right-hand modifiers
// and keypad Enter apart); 0xFFFF for keys without one.
uint16_t TranslateVirtualKey(uint32_t virtualKey, bool extended);
// Updates the table for key messages and answers the key input to route: a character
// message gives its typed character; key-down messages give key codes (Ctrl and Alt
// with letters and digits, the function keys with their modifiers, navigation keys);
// everything else 0xFFFF.
uint32_t TranslateKeyMessage(plat::MessageKind message, uint32_t wParam, int32_t lParam);
