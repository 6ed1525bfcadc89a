#pragma once
// The log's counted cut as the tests see it on every path to the log: a message whose line
// fits is written whole; a longer one keeps a prefix of itself, as much as fits before the
// mark, and ends " [line cut: N more bytes]" with N exactly the UTF-8 bytes of the message
// left out (its own line end, which still ends the line, not counted). The texts here hold
// no character the log writes by its number, so a line's text is the message's own.

#include <gtest/gtest.h>

#include <cstddef>
#include <regex>
#include <string>
#include <vector>

namespace logcut {

// The most UTF-16 units a line holds, and the room it keeps for the mark.
constexpr size_t kLineUnits = 4095;
constexpr size_t kMarkRoom = 48;

inline std::string Repeat(const std::string& piece, size_t times) {
  std::string text;
  for (size_t i = 0; i < times; ++i) text += piece;
  return text;
}

// The UTF-16 units of UTF-8 text: one for each character, two for one past U+FFFF.
inline size_t Units(const std::string& utf8) {
  size_t units = 0;
  for (const char byte : utf8) {
    const unsigned char b = static_cast<unsigned char>(byte);
    if ((b & 0xC0) != 0x80) units += (b & 0xF8) == 0xF0 ? 2 : 1;
  }
  return units;
}

// Texts of several kinds and lengths, each starting with a tag of its own ("<k>") by which
// its line is found: ASCII, two-byte letters (é), four-byte letters (U+10400, a surrogate
// pair each) and a mix, short, about a line, far over one, and of a megabyte.
struct Text {
  std::string what;
  std::string text;
};
inline std::vector<Text> Texts() {
  const std::string two = "\xC3\xA9";           // é
  const std::string four = "\xF0\x90\x90\x80";  // U+10400
  const std::vector<Text> kinds = {
      {"short ASCII", Repeat("a", 100)},
      {"ASCII near a line", Repeat("a", 3990)},
      {"ASCII of 6,050 bytes", Repeat("a", 6050)},
      {"ASCII of 20,000 bytes", Repeat("b", 20000)},
      {"3,012 two-byte letters (6,024 bytes)", Repeat(two, 3012)},
      {"5,000 two-byte letters", Repeat(two, 5000)},
      {"1,000 four-byte letters", Repeat(four, 1000)},
      {"2,100 four-byte letters", Repeat(four, 2100)},
      {"a mix over a line", Repeat("a" + two + four + "z", 1500)},
      // The longest a script error of a real game runs to, and more: a megabyte.
      {"ASCII of 1 MB", Repeat("c", size_t(1) << 20)},
      {"a mix of 1 MB", Repeat("a" + two + four + "z", size_t(1) << 17)},
  };
  std::vector<Text> texts;
  for (size_t k = 0; k < kinds.size(); ++k)
    texts.push_back({kinds[k].what, "<" + std::to_string(k) + ">" + kinds[k].text});
  return texts;
}

// The messages of a log's body (after its header): each the text after its time stamp, up
// to the next stamp, with CR LF read as "\n".
inline std::vector<std::string> Entries(const std::string& body) {
  std::string text;
  for (size_t i = 0; i < body.size(); ++i) {
    if (body[i] == '\r' && i + 1 < body.size() && body[i + 1] == '\n') continue;
    text.push_back(body[i]);
  }
  static const std::regex stamp("(^|\n)\\d{4}-\\d\\d-\\d\\d-\\d\\d-\\d\\d-\\d\\d: ");
  std::vector<std::string> entries;
  std::vector<std::pair<size_t, size_t>> starts;  // where a stamp starts, where its text does
  for (auto it = std::sregex_iterator(text.begin(), text.end(), stamp);
       it != std::sregex_iterator(); ++it) {
    const size_t at = size_t(it->position()) + it->str(1).size();
    starts.push_back({at, size_t(it->position()) + size_t(it->length())});
  }
  for (size_t i = 0; i < starts.size(); ++i) {
    const size_t end = i + 1 < starts.size() ? starts[i + 1].first : text.size();
    entries.push_back(text.substr(starts[i].second, end - starts[i].second));
  }
  return entries;
}

// The message as the log writes it (these texts hold no other character it writes by its
// number): a line end not followed by a tab is followed by one, as the line continues the
// message. sourceAt[w] is the message's byte that written byte w stands for.
inline std::string Written(const std::string& whole, std::vector<size_t>& sourceAt) {
  std::string written;
  sourceAt.clear();
  for (size_t i = 0; i < whole.size(); ++i) {
    written.push_back(whole[i]);
    sourceAt.push_back(i);
    if (whole[i] == '\n' && i + 1 < whole.size() && whole[i + 1] != '\t') {
      written.push_back('\t');
      sourceAt.push_back(i + 1);
    }
  }
  sourceAt.push_back(whole.size());
  return written;
}

// Where the text goes: a line of the log (as the log writes it), or the debug output (which
// receives what the line keeps of the message, as it is, with the same mark).
enum class Sink { kLog, kDebugOutput };

// Checks that `text` (a line's text with its line end, or a debug output's text) is the
// log's cut of the message `whole` (UTF-8).
inline void ExpectCountedCut(const std::string& text, const std::string& whole, Sink sink) {
  const bool endsLine = !whole.empty() && whole.back() == '\n';
  std::vector<size_t> sourceAt;
  const std::string written = Written(whole, sourceAt);
  if (Units(written) <= kLineUnits) {
    const std::string shown = sink == Sink::kLog ? written : whole;
    EXPECT_EQ(text, endsLine ? shown : shown + "\n") << "a message that fits is written whole";
    return;
  }
  static const std::regex mark(" \\[line cut: (\\d+) more bytes\\]\n$");
  std::smatch found;
  ASSERT_TRUE(std::regex_search(text, found, mark))
      << "no cut mark at the end of a text of " << Units(text) << " units";
  const std::string kept = text.substr(0, size_t(found.position()));
  const uint64_t leftOut = std::stoull(found.str(1));
  const std::string& shown = sink == Sink::kLog ? written : whole;
  ASSERT_EQ(shown.compare(0, kept.size(), kept), 0) << "the kept text is a prefix of the whole";
  const size_t keptBytes = sink == Sink::kLog ? sourceAt[kept.size()] : kept.size();
  EXPECT_EQ(leftOut, whole.size() - keptBytes - (endsLine ? 1 : 0))
      << "the count is what was left out";
  if (sink == Sink::kLog) {
    EXPECT_LE(Units(text) - 1, kLineUnits) << "the line holds at most its units";
    // No more is left out than the mark's room needs (less one unit for a pair at the cut).
    EXPECT_GE(Units(kept) + 1, kLineUnits - kMarkRoom) << "kept " << Units(kept) << " units";
  }
}

// The entry that begins with `start`, and that it is the only one; empty with a failure
// when there is none.
inline std::string FindEntry(const std::vector<std::string>& entries, const std::string& start) {
  std::string entry;
  int found = 0;
  for (const std::string& each : entries) {
    if (each.compare(0, start.size(), start) != 0) continue;
    entry = each;
    ++found;
  }
  EXPECT_EQ(found, 1) << "lines beginning " << start.substr(0, 80);
  return entry;
}

}  // namespace logcut
