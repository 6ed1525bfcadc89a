/*
 * Builds a random name from sectioned text. GetNameFromSet picks a file and serialises callers,
 * xGetRandomNameFromFile loads and decodes it, and xGetRandomNameFromText splits it into lines,
 * reads the rules, rolls for one rule and joins a random line from each section that rule names.
 * Failures travel up as null, and only GetNameFromSet turns them into the default name. The output
 * buffer belongs to the caller and needs room for the terminator as well.
 */
#include "foundation/NameGenerator.h"

#include "foundation/Debug.h"
#include "foundation/Dice.h"
#include "foundation/File.h"
#include "foundation/Mutex.h"
#include "foundation/TextLibrary.h"
#include "foundation/UnreadableFile.h"
#include "foundation/XMLFile.h"

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

const char16_t* const NAME_DEFAULT = u"Tomas";

namespace {

// One line of the rules section: the cumulative percentage and up to four section names, brackets
// included. An unused section stays empty.
struct Rule {
  int number = 0;
  std::u16string sections[4];
};

bool IsLineEnd(char16_t c) { return c == u'\r' || c == u'\n'; }

bool IsSpace(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

// The lines of the text: a line ends at CR or LF, and a line end followed at once by
// another CR or LF counts as one; a line longer than NAME_LINE_LENGTH continues as the
// next line.
std::vector<std::u16string> SplitLines(const char16_t* text, std::size_t length) {
  std::vector<std::u16string> lines;
  std::size_t i = 0;
  while (i < length) {
    std::u16string line;
    while (i < length && !IsLineEnd(text[i]) &&
           line.size() < static_cast<std::size_t>(NAME_LINE_LENGTH)) {
      line += text[i++];
    }
    if (i < length && IsLineEnd(text[i])) {
      ++i;
      if (i < length && IsLineEnd(text[i])) {
        ++i;
      }
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

bool EqualNoCase(const std::u16string& a, const std::u16string& b) {
  return cString(a).CompareNoCase(cString(b)) == 0 && a.size() == b.size();
}

// A rule line read as "%d %s %s %s %s"; false when it has fewer than two fields.
bool ParseRule(const std::u16string& line, Rule& rule) {
  std::u16string text = line.substr(0, static_cast<std::size_t>(NAME_RULE_LINE_LENGTH));
  if (text.size() < 5) {
    return false;
  }
  std::size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) {
    ++i;
  }
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
    negative = text[i] == u'-';
    ++i;
  }
  std::size_t digits = i;
  long long number = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    // Stops accumulating once past INT_MAX, so the value stays below about 2.2e10 and cannot
    // overflow long long. The remaining digits are still consumed, and the number is then clamped.
    if (number <= INT_MAX) {
      number = number * 10 + (text[i] - u'0');
    }
  }
  if (i == digits) {
    return false;
  }
  if (number > INT_MAX) {
    number = INT_MAX;
  }
  rule.number = static_cast<int>(negative ? -number : number);
  int fields = 1;
  for (std::u16string& section : rule.sections) {
    while (i < text.size() && IsSpace(text[i])) {
      ++i;
    }
    if (i == text.size()) {
      break;
    }
    std::size_t start = i;
    while (i < text.size() && !IsSpace(text[i])) {
      ++i;
    }
    section =
        text.substr(start, std::min(i - start, static_cast<std::size_t>(NAME_SECTION_LENGTH)));
    ++fields;
  }
  return fields >= 2;
}

// Cuts the name at NAME_RESULT_LENGTH units and rewrites the terminator after each fragment. At
// the limit the terminator lands at index 65, the last of the 66 units a caller provides.
void Append(char16_t* output, std::size_t& used, const std::u16string& fragment) {
  for (char16_t c : fragment) {
    if (used >= static_cast<std::size_t>(NAME_RESULT_LENGTH)) {
      break;
    }
    output[used++] = c;
  }
  output[used] = 0;
}

}  // namespace

const char16_t* xGetRandomNameFromText(const cString& text, cDice& dice, char16_t* output) {
  // Leaves an empty string in the buffer for the early null returns.
  output[0] = 0;
  std::vector<std::u16string> lines =
      SplitLines(text.GetString(), static_cast<std::size_t>(text.GetLength()));
  std::size_t line = 0;
  while (line < lines.size() && !EqualNoCase(lines[line], u"[RULES]")) {
    ++line;
  }
  if (line == lines.size()) {
    return nullptr;
  }
  std::vector<Rule> rules;
  for (++line; line < lines.size() && rules.size() < static_cast<std::size_t>(NAME_MAX_RULES);
       ++line) {
    // The next section header ends the rules. Lines that do not parse, such as blank ones, are
    // skipped and do not count towards the rule limit.
    if (!lines[line].empty() && lines[line][0] == u'[') {
      break;
    }
    Rule rule;
    if (ParseRule(lines[line], rule)) {
      rules.push_back(rule);
    }
  }
  if (rules.empty()) {
    return nullptr;
  }
  int roll = dice.Range(0, 99);
  // The last rule is the fallback whatever its number, so percentages that stop short of 100 still
  // choose something. With rules 70 and 100, a roll of 69 takes the first and 70 takes the second.
  const Rule* chosen = &rules.back();
  for (std::size_t k = 0; k + 1 < rules.size(); ++k) {
    if (roll < rules[k].number) {
      chosen = &rules[k];
      break;
    }
  }
  std::size_t used = 0;
  for (const std::u16string& section : chosen->sections) {
    if (section.empty()) {
      continue;
    }
    std::size_t header = 0;
    // Searches from the top of the text, so sections may come in any order and the first of two
    // equal headers is used.
    while (header < lines.size() && !EqualNoCase(lines[header], section)) {
      ++header;
    }
    if (header == lines.size()) {
      // Drops fragments already appended, so a failure never leaves half a name.
      output[0] = 0;
      return nullptr;
    }
    std::vector<const std::u16string*> candidates;
    for (std::size_t i = header + 1;
         i < lines.size() && !(!lines[i].empty() && lines[i][0] == u'['); ++i) {
      if (!lines[i].empty()) {
        candidates.push_back(&lines[i]);
      }
    }
    // A section that exists but has no lines adds nothing and draws no dice; only a missing one is
    // a failure.
    if (candidates.empty()) {
      continue;
    }
    int pick = dice.Range(0, static_cast<int>(candidates.size()) - 1);
    Append(output, used, *candidates[static_cast<std::size_t>(pick)]);
  }
  return output;
}

const char16_t* xGetRandomNameFromFile(const cString& path, char16_t* output) {
  cString text;
  cFile file;
  bool result = file.Open(path, FILE_MODE_READ);
  if (result) {
    // Name files are text of the kind XML files hold, and bounded alike.
    int64_t length = file.GetLength();
    if (length > int64_t(cXMLFile::kMaxFileSize)) {
      xReportOversizedFile("Name", path, length, int64_t(cXMLFile::kMaxFileSize));
      // A zero length skips the read, so the oversized file yields empty text, no rules and a null
      // result.
      length = 0;
    }
    std::vector<uint8_t> bytes(length > 0 ? static_cast<std::size_t>(length) : 0);
    int read = bytes.empty() ? 0 : file.Read(bytes.data(), int(length));
    file.Close();
    // A read that failed or stopped short gives no names, not those of a part of the file.
    if (read != length) {
      result = false;
      read = 0;
    }
    text = XMLDecodeFileBytes(bytes.data(), read > 0 ? static_cast<std::size_t>(read) : 0);
  }
  ASSERT(result, "Unable to read name file");
  return xGetRandomNameFromText(text, xGetGlobalDice(), output);
}

// The name buffer is static and shared between calls. The guard is held until the returned string
// has been built from it, so another thread cannot overwrite it midway.
cString GetNameFromSet(int set) {
  static cMutex* lock = new cMutex();
  static char16_t name[NAME_RESULT_LENGTH + 1];
  cMutexLock guard(*lock);
  const char16_t* file = set == 1 ? u"StandardFemale.nam" : u"Standard.nam";
  cString path = TextLibrary::GetInstance()->GetLanguageName() + cString(u"\\") + cString(file);
  const char16_t* result = xGetRandomNameFromFile(path, name);
  return cString(result ? result : NAME_DEFAULT);
}
