/*
 * Recognises, skips and parses the colour codes embedded in a text, working on a character buffer
 * and its length; the cString forms only pass theirs on. A caller walking a text tests a brace
 * with IsValidColorCode, then either skips the code or parses it, and both ways lead to the
 * character after the code.
 */
#include "render2d/ColorCode.h"

#include "foundation/Debug.h"

namespace {

constexpr char16_t kDefaultCode[] = u"{default}";
constexpr int kDefaultLength = 9;
// One opening brace, four groups of three digits, three commas and the closing brace: 1 + 12 + 3 +
// 1.
constexpr int kCodeLength = 17;

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

bool IsDefaultCode(const char16_t* text, int length, int start) {
  if (start < 0 || length - start < kDefaultLength) return false;
  for (int i = 0; i < kDefaultLength; ++i) {
    if (text[start + i] != kDefaultCode[i]) return false;
  }
  return true;
}

}  // namespace

bool IsValidColorCode(const char16_t* text, int length, int start) {
  if (start < 0 || start >= length) {
    xAssertFailed("startpos < len", "out of bounds");
    return false;
  }
  if (text[start] != u'{') return false;
  if (IsDefaultCode(text, length, start)) return true;
  if (length - start < kCodeLength || text[start + 16] != u'}') return false;
  // Groups start four characters apart, so component 2 has its digits at offsets 9 to 11 from the
  // opening brace.
  for (int component = 0; component < 4; ++component) {
    for (int digit = 1; digit <= 3; ++digit) {
      if (!IsDigit(text[start + component * 4 + digit])) return false;
    }
  }
  return true;
}

bool IsValidColorCode(const cString& text, int start) {
  return IsValidColorCode(text.GetString(), text.GetLength(), start);
}

int SkipColorCode(const char16_t* text, int length, int start) {
  if (!IsValidColorCode(text, length, start)) xAssertFailed("IsValidColorCode(s, startpos)", "");
  if (start < 0) start = 0;
  // The loop looks one character back, so it stops just past the closing brace: at 9 for
  // "{default}" starting at 0. With no closing brace the result is the text's length.
  int position = start + 1;
  while (position < length && text[position - 1] != u'}') ++position;
  return position < length ? position : length;
}

int SkipColorCode(const cString& text, int start) {
  return SkipColorCode(text.GetString(), text.GetLength(), start);
}

void xParseColorCode(const char16_t* text, int length, const TextColor& defaultColor,
                     TextColor& color, int& position) {
  color = TextColor();
  if (IsDefaultCode(text, length, position)) {
    color = defaultColor;
    position += kDefaultLength;
    return;
  }
  // "{%d,%d,%d,%d}" of three digits each: the components read before a wrong separator
  // are kept, the others stay 255.
  uint8_t* components[4] = {&color.r, &color.g, &color.b, &color.a};
  int read = 0;
  if (position >= 0 && length - position >= kCodeLength && text[position] == u'{') {
    for (int component = 0; component < 4; ++component) {
      const char16_t* digits = text + position + component * 4 + 1;
      if (!IsDigit(digits[0]) || !IsDigit(digits[1]) || !IsDigit(digits[2])) break;
      // At most 999; only the low byte is stored, so 300 becomes 44.
      const int value = (digits[0] - u'0') * 100 + (digits[1] - u'0') * 10 + (digits[2] - u'0');
      *components[component] = uint8_t(value & 0xFF);
      const char16_t separator = digits[3];
      if (separator != (component < 3 ? u',' : u'}')) break;
      // Characters accepted so far: 5, 9, 13 and then 17, which is reached only when the fourth
      // group ends in a closing brace.
      read = (component + 1) * 4 + 1;
    }
  }
  if (read != kCodeLength) xAssertFailed("read==17", "color code parse failure");
  // Moves by the full length even after a failed parse, so a caller's loop still gets ahead.
  position += kCodeLength;
}

void xParseColorCode(const cString& text, const TextColor& defaultColor, TextColor& color,
                     int& position) {
  xParseColorCode(text.GetString(), text.GetLength(), defaultColor, color, position);
}
