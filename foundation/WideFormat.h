#pragma once
// The engine's printf-style formatting of wide (UTF-16) text, used by
// cString::Format and the debug log; and the C library's formatting of narrow text,
// whole, for the reports that the log cuts itself (xDebugPrintf and those built on it).
//
// Conversions follow the C formatting functions, with the wide-text rules of the
// engine: %s, %ls and %ws take a const char16_t*; %hs and %S take a narrow
// const char* (decoded like narrow cString input); %c, %lc and %wc take a char16_t;
// %hc and %C a narrow char. A null string argument prints "(null)". Flags, width,
// precision (also as *) and the length modifiers hh, h, l, ll, L, z, j, t, I, I32
// and I64 are understood. %n is not supported: it consumes its argument and
// writes nothing.

#include <cstdarg>
#include <string>

std::u16string xFormatWideV(const char16_t* format, va_list args);
std::u16string xFormatWide(const char16_t* format, ...);

// printf-style narrow text, all of it (the C library's conversions): no buffer of a fixed
// size cuts it before the log does. Empty when the C library refuses the format.
std::string xFormatNarrowV(const char* format, va_list args);
std::string xFormatNarrow(const char* format, ...) __attribute__((format(printf, 1, 2)));
