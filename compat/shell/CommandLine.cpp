/*
 * Builds UTF-16 argument lists from two sources: CommandLine converts an argv that is already
 * split, while SplitCommandLine cuts up a single wide line itself. Neither calls the other; they
 * share only the form of the result, the program first. Malformed input raises no error: a bad
 * byte passes through as one unit, and an unclosed quote runs to the end of the line.
 */
#include "compat/shell/CommandLine.h"

#include <cstdint>

namespace plat {
namespace {

// UTF-8 to UTF-16; bytes outside a valid sequence stand for themselves.
std::u16string Widen(const std::string& text) {
  std::u16string out;
  for (size_t i = 0; i < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    const size_t extra = lead < 0x80             ? 0
                         : (lead & 0xE0) == 0xC0 ? 1
                         : (lead & 0xF0) == 0xE0 ? 2
                         : (lead & 0xF8) == 0xF0 ? 3
                                                 : 4;  // not a lead byte
    uint32_t cp = extra == 0   ? lead
                  : extra == 1 ? lead & 0x1F
                  : extra == 2 ? lead & 0x0F
                               : lead & 0x07;
    // A sequence cut off by the end of the text is invalid, which also keeps the loop below from
    // reading past it.
    bool valid = extra <= 3 && i + extra < text.size();
    for (size_t k = 1; valid && k <= extra; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[i + k]);
      valid = (next & 0xC0) == 0x80;
      cp = (cp << 6) | (next & 0x3F);
    }
    static const uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    // Refuses overlong forms (C0 80 gives 0, below 0x80), surrogates and values past the last code
    // point. The test of extra comes before the table is indexed, as 4 would be outside it.
    valid = valid && extra <= 3 && cp >= kSmallest[extra] && cp <= 0x10FFFF &&
            !(cp >= 0xD800 && cp <= 0xDFFF);
    if (!valid) {
      // Only one byte is used up, so the next is tried as a lead of its own: E9 41 gives U+00E9,
      // then "A".
      out += char16_t(lead);
      ++i;
      continue;
    }
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600 after the subtraction, giving the pair D83D DE00.
      out += char16_t(0xD800 + ((cp - 0x10000) >> 10));
      out += char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      out += char16_t(cp);
    }
    i += extra + 1;
  }
  return out;
}

bool Blank(char16_t c) { return c == u' ' || c == u'\t'; }

}  // namespace

std::vector<std::u16string> CommandLine(int argc, const char* const* argv) {
  std::vector<std::u16string> arguments;
  for (int i = 0; i < argc && argv && argv[i]; ++i) arguments.push_back(Widen(argv[i]));
  return arguments;
}

std::vector<std::u16string> SplitCommandLine(const std::u16string& line) {
  std::vector<std::u16string> arguments;
  size_t i = 0;
  // The program: quotes group, nothing is escaped.
  while (i < line.size() && Blank(line[i])) ++i;
  if (i >= line.size()) return arguments;
  std::u16string program;
  bool quoted = false;
  for (; i < line.size() && (quoted || !Blank(line[i])); ++i) {
    if (line[i] == u'"')
      quoted = !quoted;
    else
      program += line[i];
  }
  arguments.push_back(program);

  for (;;) {
    while (i < line.size() && Blank(line[i])) ++i;
    if (i >= line.size()) break;
    std::u16string argument;
    quoted = false;
    while (i < line.size() && (quoted || !Blank(line[i]))) {
      // Back slashes are counted first, since their meaning depends on whether a quote follows the
      // run.
      size_t slashes = 0;
      while (i < line.size() && line[i] == u'\\') {
        ++slashes;
        ++i;
      }
      if (i < line.size() && line[i] == u'"') {
        // Three back slashes and a quote give one back slash and a literal quote; four give two,
        // and the quote opens or closes a group.
        argument.append(slashes / 2, u'\\');
        if (slashes % 2) {
          argument += u'"';
        } else if (quoted && i + 1 < line.size() && line[i + 1] == u'"') {
          argument += u'"';  // a doubled quote inside a group
          ++i;
        } else {
          quoted = !quoted;
        }
        ++i;
      } else {
        argument.append(slashes, u'\\');
        // A blank outside quotes is left in place, so the loop's own condition ends the argument.
        if (i < line.size() && (quoted || !Blank(line[i]))) argument += line[i++];
      }
    }
    // Added even when empty, so a lone "" on the line counts as an argument.
    arguments.push_back(argument);
  }
  return arguments;
}

}  // namespace plat
