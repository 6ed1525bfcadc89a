#pragma once
// Key translation: turns keyboard messages into the engine's 16-bit key codes and
// keeps the table of held engine keys (820 entries) from which the modifier state
// is read. Free functions over one global table; main thread only.
//
// Codes the shell treats itself: 13 Enter, 27 Escape, 319 F10, 427 Ctrl+Escape,
// 700-711 Alt+F1..F12 (703 Alt+F4); 0xFFFF (top bit set) means nothing to route.

#include <cstdint>

#include "compat/window/Message.h"

constexpr uint16_t kKeyNone = 0xFFFF;
constexpr int kKeyStateCount = 820;
constexpr uint16_t KEY_LSHIFT = 802, KEY_RSHIFT = 803, KEY_LALT = 804, KEY_RALT = 805,
                   KEY_LCTRL = 806, KEY_RCTRL = 807;

uint16_t ClearKeyboardState();
bool IsKeyDown(int16_t code);
// The engine code of a virtual key (the extended flag tells the right-hand modifiers
// and keypad Enter apart); 0xFFFF for keys without one.
uint16_t TranslateVirtualKey(uint32_t virtualKey, bool extended);
// Updates the table for key messages and answers the code to route: a character
// message gives the character, F10 gives 319, Alt with F1..F12 gives 700..711.
uint16_t TranslateKeyMessage(plat::MessageKind message, uint32_t wParam, int32_t lParam);
