/*
 * Keeps named settings in memory and stores them as a text file, one value a line, in a folder
 * derived from the key path. Open reads the file through ReadWholeFile and Parse; the setters and
 * Remove change only memory until Flush serializes everything into a replacement file and commits
 * it over the old one. m_values holds the order of the file, and m_places maps each folded name to
 * its index there, so both must change together. AppendQuoted and LineReader are the two halves of
 * one text format: a change to one needs the other.
 */
#include "compat/registry/SettingsStore.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "compat/files/Files.h"

namespace plat {
namespace {

// One hook for all stores of the process; atomic because it may be set while another thread
// flushes.
std::atomic<SettingsStore::FlushHook> g_flushHook{nullptr};

// Only A to Z fold. Other letters, accented ones included, stay distinct by case, and the result
// does not depend on the locale.
char16_t FoldAscii(char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c; }

bool SameName(const std::u16string& a, const std::u16string& b) {
  return SettingsStore::CompareNames(a, b) == 0;
}

// The key under which names the store holds as one meet.
std::u16string FoldedName(const std::u16string& name) {
  // Must fold exactly as CompareNames does, or the index and the comparison would disagree on
  // which names are the same.
  std::u16string folded(name);
  for (char16_t& c : folded) c = FoldAscii(c);
  return folded;
}

// Expects a code point up to 0x10FFFF. For example U+00E9 becomes C3 A9, and U+1F600 becomes F0 9F
// 98 80.
void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

void AppendEscapedUnit(std::string& out, char16_t unit) {
  // Six characters and the terminating zero fit in the eight bytes.
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "\\u%04X", unsigned(unit));
  out += buffer;
}

// A quoted text: UTF-8 for every well-formed character, escapes for quotes,
// back slashes, control characters and unpaired surrogates, so every UTF-16
// text comes back unit for unit.
void AppendQuoted(std::string& out, const std::u16string& text) {
  out += '"';
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (c == u'"' || c == u'\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20 || c == 0x7F) {
      // Escaping line feeds here is what keeps each value on one line, which Parse relies on.
      AppendEscapedUnit(out, c);
    } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
               text[i + 1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra step of i below skips the
      // low half already used.
      AppendUtf8(out, 0x10000 + ((uint32_t(c) - 0xD800) << 10) + (uint32_t(text[i + 1]) - 0xDC00));
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      // A lone surrogate has no valid UTF-8 form, and LineReader refuses one encoded that way, so
      // it travels as an escape.
      AppendEscapedUnit(out, c);
    } else {
      AppendUtf8(out, c);
    }
  }
  out += '"';
}

// A cursor over one line. Each read skips leading blanks and moves m_pos on; after a failed read
// the position and the output are not meant for further use, and Parse drops the line.
class LineReader {
 public:
  explicit LineReader(const std::string& line) : m_line(line) {}

  void SkipBlanks() {
    while (m_pos < m_line.size() && (m_line[m_pos] == ' ' || m_line[m_pos] == '\t')) ++m_pos;
  }
  bool AtEnd() {
    SkipBlanks();
    return m_pos >= m_line.size();
  }
  std::string Word() {
    SkipBlanks();
    size_t start = m_pos;
    while (m_pos < m_line.size() && m_line[m_pos] != ' ' && m_line[m_pos] != '\t') ++m_pos;
    return m_line.substr(start, m_pos - start);
  }
  // Reads what AppendQuoted writes and stops just after the closing quote. On failure out may hold
  // the part read so far.
  bool Quoted(std::u16string& out) {
    SkipBlanks();
    if (m_pos >= m_line.size() || m_line[m_pos] != '"') return false;
    ++m_pos;
    out.clear();
    while (m_pos < m_line.size()) {
      unsigned char c = static_cast<unsigned char>(m_line[m_pos]);
      if (c == '"') {
        ++m_pos;
        return true;
      }
      if (c == '\\') {
        if (!Escape(out)) return false;
        continue;
      }
      uint32_t cp = 0;
      if (!Utf8(cp)) return false;
      if (cp >= 0x10000) {
        // The inverse of the join in AppendQuoted: 0x1F600 less 0x10000 is 0xF600, which splits
        // into D83D and DE00.
        out += char16_t(0xD800 + ((cp - 0x10000) >> 10));
        out += char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
      } else {
        out += char16_t(cp);
      }
    }
    return false;  // no closing quote
  }

 private:
  // Starts with m_pos on the back slash and moves past the whole escape only on success. Only the
  // quote, the back slash and u with four hex digits of either case are known.
  bool Escape(std::u16string& out) {
    if (m_pos + 1 >= m_line.size()) return false;
    char kind = m_line[m_pos + 1];
    if (kind == '"' || kind == '\\') {
      out += char16_t(kind);
      m_pos += 2;
      return true;
    }
    if (kind != 'u' || m_pos + 6 > m_line.size()) return false;
    uint32_t unit = 0;
    for (size_t i = m_pos + 2; i < m_pos + 6; ++i) {
      char h = m_line[i];
      unit <<= 4;
      if (h >= '0' && h <= '9')
        unit |= uint32_t(h - '0');
      else if (h >= 'A' && h <= 'F')
        unit |= uint32_t(h - 'A' + 10);
      else if (h >= 'a' && h <= 'f')
        unit |= uint32_t(h - 'a' + 10);
      else
        return false;
    }
    // Surrogates are accepted here singly, as this is how unpaired ones are written.
    out += char16_t(unit);
    m_pos += 6;
    return true;
  }
  bool Utf8(uint32_t& cp) {
    unsigned char lead = static_cast<unsigned char>(m_line[m_pos]);
    size_t extra = 0;
    if (lead < 0x80) {
      cp = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      cp = lead & 0x1F;
      extra = 1;
    } else if ((lead & 0xF0) == 0xE0) {
      cp = lead & 0x0F;
      extra = 2;
    } else if ((lead & 0xF8) == 0xF0) {
      cp = lead & 0x07;
      extra = 3;
    } else
      return false;
    // A sequence cut off by the end of the line is refused before its bytes are read.
    if (m_pos + extra >= m_line.size()) return false;
    for (size_t i = 1; i <= extra; ++i) {
      unsigned char next = static_cast<unsigned char>(m_line[m_pos + i]);
      if ((next & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (next & 0x3F);
    }
    static const uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    // Refuses overlong forms, such as C0 80 for zero, as well as surrogates and values past
    // Unicode's end, so a character has one UTF-8 form only.
    if (cp < kSmallest[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    m_pos += extra + 1;
    return true;
  }

  // A reference, not a copy: the line must outlive the reader.
  const std::string& m_line;
  size_t m_pos = 0;
};

bool ParseNumber(const std::string& word, uint32_t& value) {
  // Ten digits are the most a 32-bit number needs, and they cannot overflow the 64-bit sum.
  // 4294967295 passes, 4294967296 is refused below, and value is untouched on failure.
  if (word.empty() || word.size() > 10) return false;
  uint64_t v = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + uint64_t(c - '0');
  }
  if (v > 0xFFFFFFFFull) return false;
  value = uint32_t(v);
  return true;
}

bool ParseHex(const std::string& word, std::vector<uint8_t>& bytes) {
  // Two digits make a byte, so an odd length is refused; an empty word is valid and gives no
  // bytes.
  if (word.size() % 2) return false;
  bytes.clear();
  for (size_t i = 0; i < word.size(); i += 2) {
    unsigned byte = 0;
    if (std::sscanf(word.c_str() + i, "%2x", &byte) != 1) return false;
    bytes.push_back(uint8_t(byte));
  }
  return true;
}

std::string HomeDirectory() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
  return "/tmp";
}

// Creates each parent in turn, for "/a/b" first "/a", then "/a/b". Existing names count as
// success, and new folders are open to the owner only.
bool MakeFolders(const std::string& path) {
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    std::string part = path.substr(0, slash);
    if (!part.empty() && mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) return true;
  }
}

std::string FolderOf(const std::string& file) {
  size_t slash = file.rfind('/');
  return slash == std::string::npos ? "." : file.substr(0, slash);
}

// Reads a file of at most `most` bytes; a larger one fails with EFBIG.
bool ReadWholeFile(const std::string& name, int64_t most, std::string& out) {
  int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  out.clear();
  struct stat info;
  if (fstat(fd, &info) == 0 && int64_t(info.st_size) > most) {
    close(fd);
    errno = EFBIG;
    return false;
  }
  char buffer[4096];
  for (;;) {
    // Checked before each read, so a file of exactly `most` bytes still passes, and a growing one
    // goes over by at most one buffer.
    if (int64_t(out.size()) > most) {  // it grew while being read
      close(fd);
      errno = EFBIG;
      return false;
    }
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return false;
    }
    if (n == 0) break;
    out.append(buffer, size_t(n));
  }
  close(fd);
  return true;
}

}  // namespace

std::string SettingsStore::ConfigDirectory() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // A relative path is ignored, as the store would otherwise move with the current directory.
  if (config && config[0] == '/') return config;
  return HomeDirectory() + "/.config";
}

// "Software\Foo\Bar" becomes Foo/Bar/settings below the configuration directory. An empty result
// means that the path names no usable store, which Open reports.
std::string SettingsStore::StoreFileFor(const std::u16string& keyPath) {
  std::vector<std::u16string> parts;
  std::u16string current;
  // The added separator ends the last part. Empty parts are dropped, so doubled or leading
  // separators make no difference.
  for (char16_t c : keyPath + u'\\') {
    if (c == u'\\' || c == u'/') {
      if (!current.empty()) parts.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!parts.empty() && SameName(parts.front(), u"Software")) parts.erase(parts.begin());
  if (parts.empty()) return {};
  std::string file = ConfigDirectory();
  for (const std::u16string& part : parts) {
    // These parts would lead out of the configuration directory or name the same folder twice.
    // Slashes cannot occur inside a part, since they separate parts above.
    if (part == u"." || part == u"..") return {};
    std::string quoted;
    AppendQuoted(quoted, part);
    // The quoted form without its quotes: UTF-8 with the odd unit escaped.
    file += "/" + quoted.substr(1, quoted.size() - 2);
  }
  return file + "/settings";
}

bool SettingsStore::Open(const std::u16string& keyPath, bool create) {
  // Whatever was set but not flushed is dropped here, even if opening then fails.
  Close();
  m_fileName = StoreFileFor(keyPath);
  if (m_fileName.empty()) return Fail("unusable settings key path");
  std::string text;
  if (!ReadWholeFile(m_fileName, kMaxFileBytes, text)) {
    if (errno == EFBIG)
      return Fail(m_fileName + " is larger than " + std::to_string(kMaxFileBytes) +
                  " bytes: not read");
    // Only a file that does not exist may be created; any other read error leaves the existing
    // file alone.
    if (errno != ENOENT || !create)
      return Fail("cannot read " + m_fileName + ": " + std::strerror(errno));
    if (!MakeFolders(FolderOf(m_fileName)))
      return Fail("cannot create the folder of " + m_fileName + ": " + std::strerror(errno));
    // Flush refuses a closed store, so the flag is set first and taken back if writing the empty
    // store fails.
    m_open = true;
    if (!Flush()) {
      m_open = false;
      return false;
    }
    return true;
  }
  m_values = Parse(text);
  m_places.reserve(m_values.size());
  // Parse leaves no two names that fold alike, so every emplace succeeds and the index matches the
  // place.
  for (size_t i = 0; i < m_values.size(); ++i) m_places.emplace(FoldedName(m_values[i].name), i);
  m_open = true;
  return true;
}

void SettingsStore::Close() {
  m_open = false;
  m_values.clear();
  m_places.clear();
}

// Orders by folded UTF-16 units, with a shorter name before a longer one that begins with it.
// Since capitals fold to small letters, an underscore sorts before Z.
int SettingsStore::CompareNames(std::u16string_view a, std::u16string_view b) {
  const size_t common = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < common; ++i) {
    const char16_t x = FoldAscii(a[i]);
    const char16_t y = FoldAscii(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// The pointer goes into m_values, so it holds only until a value is added or removed or the store
// is closed or reopened.
const SettingValue* SettingsStore::Find(const std::u16string& name) const {
  const auto found = m_places.find(FoldedName(name));
  return found == m_places.end() ? nullptr : &m_values[found->second];
}

SettingValue& SettingsStore::Slot(const std::u16string& name) {
  // The index offered is where push_back will place a new value. If the name is known, emplace
  // changes nothing and returns the present place.
  const auto placed = m_places.emplace(FoldedName(name), m_values.size());
  if (!placed.second) {
    SettingValue& value = m_values[placed.first->second];
    // Clears what an earlier kind left behind, so a number replacing a text does not keep the
    // text. The name keeps its first spelling.
    value.text.clear();
    value.bytes.clear();
    value.number = 0;
    return value;
  }
  m_values.push_back(SettingValue{});
  m_values.back().name = name;
  return m_values.back();
}

bool SettingsStore::SetText(const std::u16string& name, const std::u16string& text, uint32_t kind) {
  if (!m_open) return false;
  SettingValue& slot = Slot(name);
  // Any kind other than SETTING_EXPAND_TEXT is stored as plain text.
  slot.kind = kind == SETTING_EXPAND_TEXT ? SETTING_EXPAND_TEXT : SETTING_TEXT;
  slot.text = text;
  return true;
}

bool SettingsStore::SetNumber(const std::u16string& name, uint32_t value) {
  if (!m_open) return false;
  SettingValue& slot = Slot(name);
  slot.kind = SETTING_NUMBER;
  slot.number = value;
  return true;
}

bool SettingsStore::SetRaw(const std::u16string& name, uint32_t kind,
                           const std::vector<uint8_t>& bytes) {
  // The three kinds with a line form of their own are refused: Parse rejects them in raw form, so
  // they would be lost on reading.
  if (!m_open || kind == SETTING_TEXT || kind == SETTING_EXPAND_TEXT || kind == SETTING_NUMBER)
    return false;
  SettingValue& slot = Slot(name);
  slot.kind = kind;
  slot.bytes = bytes;
  return true;
}

bool SettingsStore::Remove(const std::u16string& name) {
  const auto found = m_places.find(FoldedName(name));
  if (found == m_places.end()) return false;
  const size_t place = found->second;
  m_places.erase(found);
  m_values.erase(m_values.begin() + std::ptrdiff_t(place));
  // Values behind the removed one moved down by one: after removing place 1, the entry for place 2
  // must say 1. This makes Remove linear in the number of values.
  for (auto& entry : m_places)
    if (entry.second > place) --entry.second;
  return true;
}

void SettingsStore::SetFlushHook(FlushHook hook) { g_flushHook = hook; }

bool SettingsStore::Fail(const std::string& what) {
  m_lastError = what;
  return false;
}

// The old file stays in place until Commit, so a failure in the steps before it leaves the
// previous settings readable. The values in memory are kept either way.
bool SettingsStore::Flush() {
  if (!m_open) return Fail("settings store not open");
  RemoveAbandonedTemporaries(m_fileName);
  const std::string text = Serialize(m_values);
  // The same limit as in Open, so that a store too large to be read back is never written.
  if (int64_t(text.size()) > kMaxFileBytes)
    return Fail(m_fileName + " would be larger than " + std::to_string(kMaxFileBytes) +
                " bytes: not written");
  ReplacementFile file(m_fileName);
  if (!file.Begin(false)) return Fail(file.Error());

  // Read once, so both stages of this flush see the same hook even if it is exchanged meanwhile.
  FlushHook hook = g_flushHook;
  // Written in two parts so that the hook can act on a half-written temporary; a hook returning
  // false is handled as an I/O error.
  const size_t half = text.size() / 2;
  if (!file.Write(text.data(), half)) return Fail(file.Error());
  if (hook && !hook(FlushStage::TemporaryHalfWritten)) {
    // Copied before Abandon, so the message does not depend on what Abandon leaves of the name.
    const std::string temporary = file.TemporaryName();
    file.Abandon();
    return Fail("cannot write " + temporary + ": " + std::strerror(EIO));
  }
  if (!file.Write(text.data() + half, text.size() - half) || !file.Finish())
    return Fail(file.Error());
  if (hook && !hook(FlushStage::BeforeRename)) {
    file.Abandon();
    return Fail("cannot replace " + m_fileName + ": " + std::strerror(EIO));
  }
  return file.Commit() || Fail(file.Error());
}

namespace {

// Starts with '#', so Parse skips it as a comment.
const char kStoreHeader[] = "# settings: kind, name, value; one value a line\n";

// The only writer of value lines; Serialize and LineBytes share it, so sizes and content cannot
// drift apart.
void AppendLine(std::string& out, const SettingValue& value) {
  switch (value.kind) {
    case SETTING_TEXT:
      out += "text ";
      break;
    case SETTING_EXPAND_TEXT:
      out += "expand ";
      break;
    case SETTING_NUMBER:
      out += "number ";
      break;
    default:
      // The kind's number is joined to the word: kind 3 with bytes 01 FF is written as raw3, the
      // quoted name and 01ff.
      out += "raw" + std::to_string(value.kind) + " ";
      break;
  }
  AppendQuoted(out, value.name);
  out += ' ';
  if (value.kind == SETTING_TEXT || value.kind == SETTING_EXPAND_TEXT) {
    AppendQuoted(out, value.text);
  } else if (value.kind == SETTING_NUMBER) {
    out += std::to_string(value.number);
  } else {
    static const char kHex[] = "0123456789abcdef";
    for (uint8_t byte : value.bytes) {
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
  out += '\n';
}

}  // namespace

std::string SettingsStore::Serialize(const std::vector<SettingValue>& values) {
  std::string out = kStoreHeader;
  for (const SettingValue& value : values) AppendLine(out, value);
  return out;
}

// Less one for the terminating zero. Adding LineBytes of every value gives the size of Serialize's
// text.
int64_t SettingsStore::HeaderBytes() { return int64_t(sizeof kStoreHeader - 1); }

int64_t SettingsStore::LineBytes(const SettingValue& value) {
  std::string line;
  AppendLine(line, value);
  return int64_t(line.size());
}

// Lines that are comments or cannot be read are skipped without an error. They are not kept, so
// the next Flush writes the file without them.
std::vector<SettingValue> SettingsStore::Parse(const std::string& text) {
  std::vector<SettingValue> values;
  std::unordered_set<std::u16string> names;
  // Room for every line up front, so a large store is not moved as it grows: a value line
  // holds at least seven characters and its line end.
  const size_t lines = size_t(std::count(text.begin(), text.end(), '\n')) + 1;
  values.reserve(std::min(lines, text.size() / 8 + 1));
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // The last line may lack its line feed.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    // Accepts files saved with CR LF line ends.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    LineReader reader(line);
    if (reader.AtEnd()) continue;
    std::string kind = reader.Word();
    // AtEnd was false, so the word has at least one character.
    if (kind[0] == '#') continue;
    SettingValue value;
    if (!reader.Quoted(value.name)) continue;
    bool good = false;
    if (kind == "text" || kind == "expand") {
      value.kind = kind == "text" ? SETTING_TEXT : SETTING_EXPAND_TEXT;
      good = reader.Quoted(value.text);
    } else if (kind == "number") {
      value.kind = SETTING_NUMBER;
      good = ParseNumber(reader.Word(), value.number);
    } else if (kind.compare(0, 3, "raw") == 0) {
      // The digits behind "raw" are the kind; without them ParseNumber fails. Kinds with their own
      // word are refused, so each value has a single spelling of its kind.
      good = ParseNumber(kind.substr(3), value.kind) && value.kind != SETTING_TEXT &&
             value.kind != SETTING_EXPAND_TEXT && value.kind != SETTING_NUMBER &&
             ParseHex(reader.Word(), value.bytes);
    }
    // Anything left after the value makes the whole line invalid, rather than being cut off.
    if (!good || !reader.AtEnd()) continue;
    // A repeated name (a hand-edited file) keeps its first value.
    if (names.insert(FoldedName(value.name)).second) values.push_back(std::move(value));
  }
  // Many skipped lines can leave the reserve far too large; it is given back only when more than
  // half is unused.
  if (values.capacity() > 2 * values.size()) values.shrink_to_fit();
  return values;
}

}  // namespace plat
