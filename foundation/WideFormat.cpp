/*
 * Formats printf-style text into UTF-16 or narrow strings. xFormatWideV walks the format, copies
 * plain units, and for a conversion lets ReadSpec fill a Spec and AppendConversion fetch the
 * argument and append the result. Numbers go through snprintf; texts and characters are cut and
 * padded here. The helpers share one cursor and one argument list by reference, so arguments must
 * be taken in exactly the order the format names them. The narrow functions hand the whole format
 * to vsnprintf.
 */
#include "foundation/WideFormat.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/String.h"

namespace {

// Widths and precisions beyond this are clamped: no conversion needs more.
constexpr int kMaxField = 65536;

enum class Length { None, Char, Short, Long, LongLong, LongDouble, Size, Max, Diff };

// One parsed conversion. A width or precision of -1 means that none was given, which differs from
// 0: a precision of 0 cuts a text to nothing.
struct Spec {
  std::string flags;
  int width = -1;
  int precision = -1;
  Length length = Length::None;
  bool narrowText = false;  // h, or the capital S / C conversions
  bool wideText = false;    // l or w
};

void AppendNarrowAscii(std::u16string& out, const char* text, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    // Goes through unsigned char so that, where char is signed, a byte above 127 is not
    // sign-extended into a unit such as 0xFFE9.
    out.push_back(static_cast<unsigned char>(text[i]));
  }
}

// Formats one numeric conversion through the C library and widens the result.
template <typename T>
void AppendNumber(std::u16string& out, const Spec& spec, const char* lengthModifier,
                  char conversion, T value) {
  // Rebuilds the conversion for the C library. The modifier must match T, as snprintf reads the
  // value by it: integers arrive widened to long long and use ll. For %05d and -42 the flags are
  // "0" and the width is 5, so the pattern is %05lld and the text -0042.
  std::string pattern = "%" + spec.flags;
  if (spec.width >= 0) {
    pattern += std::to_string(spec.width);
  }
  if (spec.precision >= 0) {
    pattern += "." + std::to_string(spec.precision);
  }
  pattern += lengthModifier;
  pattern += conversion;
  // The first call only measures. A failure gives a negative count, and an empty result, such as
  // %.0d of 0, gives zero; both append nothing.
  const int needed = std::snprintf(nullptr, 0, pattern.c_str(), value);
  if (needed <= 0) {
    return;
  }
  // One more than the length, for the zero that snprintf writes and that is not appended.
  std::vector<char> text(static_cast<size_t>(needed) + 1);
  std::snprintf(text.data(), text.size(), pattern.c_str(), value);
  AppendNarrowAscii(out, text.data(), static_cast<size_t>(needed));
}

// Writes units with the width and precision of a text conversion.
void AppendText(std::u16string& out, const Spec& spec, const char16_t* text, size_t available) {
  size_t count = available;
  if (spec.precision >= 0 && static_cast<size_t>(spec.precision) < count) {
    count = static_cast<size_t>(spec.precision);
  }
  const bool left = spec.flags.find('-') != std::string::npos;
  // The sign is tested before the cast, since a width of -1 would turn into a huge size_t. For
  // %-6.3s and "hello", count is 3 and pad is 3, giving "hel" and three spaces. The padding is
  // spaces even with the 0 flag.
  const size_t pad =
      (spec.width > 0 && static_cast<size_t>(spec.width) > count) ? spec.width - count : 0;
  if (!left) {
    out.append(pad, u' ');
  }
  out.append(text, count);
  if (left) {
    out.append(pad, u' ');
  }
}

size_t UnitLength(const char16_t* text) {
  size_t n = 0;
  while (text[n]) {
    ++n;
  }
  return n;
}

// Variadic calls promote char and short to int, so these are read as int and then narrowed: %hhd
// of 300 gives 44. Reading a wrong size could also misplace the arguments that follow.
long long FetchSigned(const Spec& spec, va_list& args) {
  switch (spec.length) {
    case Length::Char:
      return static_cast<signed char>(va_arg(args, int));
    case Length::Short:
      return static_cast<short>(va_arg(args, int));
    case Length::Long:
      return va_arg(args, long);
    case Length::LongLong:
      return va_arg(args, long long);
    case Length::Size:
      return va_arg(args, ptrdiff_t);
    case Length::Max:
      return static_cast<long long>(va_arg(args, intmax_t));
    case Length::Diff:
      return va_arg(args, ptrdiff_t);
    default:
      return va_arg(args, int);
  }
}

// Narrowing drops the upper bits of a promoted negative value: %hx of -1 gives ffff, not ffffffff.
unsigned long long FetchUnsigned(const Spec& spec, va_list& args) {
  switch (spec.length) {
    case Length::Char:
      return static_cast<unsigned char>(va_arg(args, unsigned int));
    case Length::Short:
      return static_cast<unsigned short>(va_arg(args, unsigned int));
    case Length::Long:
      return va_arg(args, unsigned long);
    case Length::LongLong:
      return va_arg(args, unsigned long long);
    case Length::Size:
      return va_arg(args, size_t);
    case Length::Max:
      return static_cast<unsigned long long>(va_arg(args, uintmax_t));
    case Length::Diff:
      return static_cast<unsigned long long>(va_arg(args, ptrdiff_t));
    default:
      return va_arg(args, unsigned int);
  }
}

// Steps over every digit but stops accumulating at kMaxField, so a long run cannot overflow: the
// value stays at or below 655359. 70000 is returned as 65536. With no digits the result is 0,
// which gives "%.f" a precision of 0.
int ReadNumber(const char16_t*& p) {
  long long value = 0;
  while (*p >= u'0' && *p <= u'9') {
    if (value < kMaxField) {
      value = value * 10 + (*p - u'0');
    }
    ++p;
  }
  return static_cast<int>(value < kMaxField ? value : kMaxField);
}

// The flags: each of "-+ #0" noted once.
void ReadFlags(const char16_t*& p, Spec& spec) {
  while (*p == u'-' || *p == u'+' || *p == u' ' || *p == u'#' || *p == u'0') {
    if (spec.flags.find(static_cast<char>(*p)) == std::string::npos) {
      spec.flags.push_back(static_cast<char>(*p));
    }
    ++p;
  }
}

// The width: digits, or "*" for an argument (a negative one left-justifies).
void ReadWidth(const char16_t*& p, va_list& args, Spec& spec) {
  if (*p == u'*') {
    int width = va_arg(args, int);
    if (width < 0) {
      spec.flags.push_back('-');
      width = width == -width ? 0 : -width;
    }
    spec.width = width < kMaxField ? width : kMaxField;
    ++p;
  } else if (*p >= u'0' && *p <= u'9') {
    spec.width = ReadNumber(p);
  }
}

// The precision after ".": digits, or "*" for an argument (a negative one is none).
void ReadPrecision(const char16_t*& p, va_list& args, Spec& spec) {
  if (*p != u'.') {
    return;
  }
  ++p;
  if (*p == u'*') {
    const int precision = va_arg(args, int);
    spec.precision = precision < 0 ? -1 : (precision < kMaxField ? precision : kMaxField);
    ++p;
  } else {
    spec.precision = ReadNumber(p);
  }
}

// The length modifier: C's, and the Windows forms "w", "I", "I32" and "I64".
void ReadLength(const char16_t*& p, Spec& spec) {
  // h and l set two things, because the conversion letter is not known yet: the length serves the
  // numbers, the text flags serve the characters and strings.
  if (*p == u'h') {
    ++p;
    spec.narrowText = true;
    spec.length = Length::Short;
    if (*p == u'h') {
      spec.length = Length::Char;
      ++p;
    }
  } else if (*p == u'l') {
    ++p;
    spec.wideText = true;
    spec.length = Length::Long;
    if (*p == u'l') {
      spec.length = Length::LongLong;
      ++p;
    }
  } else if (*p == u'w') {
    ++p;
    spec.wideText = true;
  } else if (*p == u'L' || *p == u'q') {
    spec.length = *p == u'L' ? Length::LongDouble : Length::LongLong;
    ++p;
  } else if (*p == u'z') {
    spec.length = Length::Size;
    ++p;
  } else if (*p == u'j') {
    spec.length = Length::Max;
    ++p;
  } else if (*p == u't') {
    spec.length = Length::Diff;
    ++p;
  } else if (*p == u'I') {
    ++p;
    if (p[0] == u'6' && p[1] == u'4') {
      spec.length = Length::LongLong;
      p += 2;
    } else if (p[0] == u'3' && p[1] == u'2') {
      // The length stays None, so the argument is read as an int.
      p += 2;
    } else {
      spec.length = Length::Size;
    }
  }
}

// Everything between "%" and the conversion, reading the arguments "*" takes.
Spec ReadSpec(const char16_t*& p, va_list& args) {
  Spec spec;
  // A "*" width is passed first, then a "*" precision, then the value, so these reads must stay in
  // this order. Afterwards p stands on the conversion letter.
  ReadFlags(p, spec);
  ReadWidth(p, args, spec);
  ReadPrecision(p, args, spec);
  ReadLength(p, spec);
  return spec;
}

// %c and %C: one unit, from a narrow byte (decoded) or a wide one.
void AppendCharacter(std::u16string& out, const Spec& spec, char16_t conversion, va_list& args) {
  const int value = va_arg(args, int);
  // %C is narrow unless l or w is given; %c is wide unless h is given. AppendString treats %S and
  // %s the same way.
  const bool narrow = conversion == u'C' ? !spec.wideText : spec.narrowText;
  char16_t unit;
  if (narrow) {
    const char byte = static_cast<char>(value);
    const cString decoded(&byte, 1);
    // Only the first decoded unit is kept; a byte that decodes to nothing becomes a zero unit,
    // which still counts as one character.
    unit = decoded.IsEmpty() ? char16_t(0) : decoded.GetString()[0];
  } else {
    unit = static_cast<char16_t>(value);
  }
  AppendText(out, spec, &unit, 1);
}

// %s and %S: a narrow text (decoded) or a wide one; null shows as "(null)".
void AppendString(std::u16string& out, const Spec& spec, char16_t conversion, va_list& args) {
  const bool narrow = conversion == u'S' ? !spec.wideText : spec.narrowText;
  if (narrow) {
    const char* text = va_arg(args, const char*);
    if (!text) {
      AppendText(out, spec, u"(null)", 6);
    } else {
      // Decoded before the cut, so the precision counts UTF-16 units, not bytes.
      const cString decoded(text);
      AppendText(out, spec, decoded.GetString(), static_cast<size_t>(decoded.GetLength()));
    }
  } else {
    const char16_t* text = va_arg(args, const char16_t*);
    if (!text) {
      text = u"(null)";
    }
    AppendText(out, spec, text, UnitLength(text));
  }
}

// One conversion with its argument; an unknown one is written as it stands.
void AppendConversion(std::u16string& out, const Spec& spec, char16_t conversion, va_list& args) {
  switch (conversion) {
    case u'd':
    case u'i':
      AppendNumber(out, spec, "ll", 'd', FetchSigned(spec, args));
      break;
    case u'u':
    case u'o':
    case u'x':
    case u'X':
      AppendNumber(out, spec, "ll", static_cast<char>(conversion), FetchUnsigned(spec, args));
      break;
    case u'e':
    case u'E':
    case u'f':
    case u'F':
    case u'g':
    case u'G':
    case u'a':
    case u'A':
      if (spec.length == Length::LongDouble) {
        AppendNumber(out, spec, "L", static_cast<char>(conversion), va_arg(args, long double));
      } else {
        AppendNumber(out, spec, "", static_cast<char>(conversion), va_arg(args, double));
      }
      break;
    case u'p':
      AppendNumber(out, spec, "", 'p', va_arg(args, void*));
      break;
    case u'c':
    case u'C':
      AppendCharacter(out, spec, conversion, args);
      break;
    case u's':
    case u'S':
      AppendString(out, spec, conversion, args);
      break;
    // Takes its pointer to keep the later arguments in step, but stores nothing through it.
    case u'n':
      (void)va_arg(args, void*);
      break;
    default:
      // Flags, width and length are not repeated, so %5y gives %y, and no value argument is taken.
      out.push_back(u'%');
      out.push_back(conversion);
      break;
  }
}

}  // namespace

std::u16string xFormatWideV(const char16_t* format, va_list incoming) {
  std::u16string out;
  if (!format) {
    return out;
  }
  va_list args;
  // The helpers bind the list by reference, which a va_list parameter does not allow where the
  // type is an array; the copy also leaves the caller's list unread.
  va_copy(args, incoming);
  const char16_t* p = format;
  while (*p) {
    if (*p != u'%') {
      out.push_back(*p++);
      continue;
    }
    ++p;
    if (*p == u'%') {
      out.push_back(u'%');
      ++p;
      continue;
    }
    const Spec spec = ReadSpec(p, args);
    const char16_t conversion = *p;
    // The format ended inside a conversion: "ab%5" gives "ab". Stepping on would pass the
    // terminating zero.
    if (!conversion) {
      break;
    }
    ++p;
    AppendConversion(out, spec, conversion, args);
  }
  va_end(args);
  return out;
}

std::u16string xFormatWide(const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  std::u16string text = xFormatWideV(format, args);
  va_end(args);
  return text;
}

std::string xFormatNarrowV(const char* format, va_list incoming) {
  if (!format) return std::string();
  // Most texts fit the first try; a longer one is formatted again into a string of its
  // length.
  char buffer[1024];
  va_list first, again;
  // A vsnprintf call uses up its list, so the second try needs a copy of its own.
  va_copy(first, incoming);
  va_copy(again, incoming);
  const int length = std::vsnprintf(buffer, sizeof buffer, format, first);
  va_end(first);
  std::string text;
  // The returned length leaves out the zero, so 1023 characters fit the buffer and 1024 do not. A
  // negative length is an error and leaves the text empty.
  if (length >= 0 && size_t(length) < sizeof buffer) {
    text.assign(buffer, size_t(length));
  } else if (length >= 0) {
    text.resize(size_t(length));
    // The added one makes room for the terminating zero, which lands on the string's own.
    std::vsnprintf(&text[0], text.size() + 1, format, again);
  }
  va_end(again);
  return text;
}

std::string xFormatNarrow(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = xFormatNarrowV(format, args);
  va_end(args);
  return text;
}
