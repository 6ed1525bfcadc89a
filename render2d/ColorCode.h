#pragma once
// Text colour codes: a brace-delimited sequence inside a text that changes the colour of
// what follows and is not drawn itself. "{default}" returns to the colour the text
// started with; "{RRR,GGG,BBB,AAA}" (exactly three decimal digits per component, the low
// 8 bits of each taken) sets red, green, blue and alpha. Text drawing applies codes;
// measuring, fitting and wrapping skip them, so they take no room. Codes are
// case-sensitive and allow no spaces; callers test a "{" with IsValidColorCode before
// they skip or parse, so a brace that starts no code is ordinary text.

#include <cstdint>

#include "foundation/String.h"

// Four bytes: red, green, blue, alpha.
struct TextColor {
  uint8_t r = 255;
  uint8_t g = 255;
  uint8_t b = 255;
  uint8_t a = 255;
  bool operator==(const TextColor& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
  bool operator!=(const TextColor& o) const { return !(*this == o); }
  // The batcher's ARGB word.
  uint32_t ToARGB() const {
    return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
  }
};

// Whether a code begins at the start position (asserts "out of bounds" and answers false
// for a position outside the text).
bool IsValidColorCode(const cString& text, int start);
bool IsValidColorCode(const char16_t* text, int length, int start);
// The position just after the code that begins at the start position.
int SkipColorCode(const cString& text, int start);
int SkipColorCode(const char16_t* text, int length, int start);
// Reads the code at the position into the colour and moves the position past it.
void xParseColorCode(const cString& text, const TextColor& defaultColor, TextColor& color,
                     int& position);
void xParseColorCode(const char16_t* text, int length, const TextColor& defaultColor,
                     TextColor& color, int& position);
