/*
 * Parses the effect-description text into techniques with their annotations and per-pass render
 * states. Parser takes the text line by line, Split cuts a line into words, and Statement picks
 * the handler from the first word. An include runs Parse again on the same Parser, so included
 * files add to the same description and share its header state. Annotation and Pass work on the
 * technique added last, so a technique line must come before them. The first failure ends the
 * whole parse, and its message carries the file and line.
 */
#include "compat/d3dx9/EffectDescription.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <sstream>

namespace plat::d3dx9 {

namespace {

using plat::d3d9::RenderStateList;

// The top-level text has depth 0, so a file at depth 8 may still be read but may not include
// another. This also stops a file that includes itself.
constexpr unsigned kMaxIncludeDepth = 8;
constexpr std::size_t kMaxTechniques = 64;
constexpr std::size_t kMaxAnnotations = 64;
// The message in Technique spells this limit out as "1 to 16", so change both together.
constexpr unsigned kMaxPasses = 16;
constexpr std::size_t kMaxNameLength = 128;

// Selects the table of value names a render state accepts. Number has no names and takes numerals
// only.
enum class ValueKind { Number, Bool, Blend, BlendOp, Compare, Cull, StencilOp };

struct StateName {
  D3DRENDERSTATETYPE state;
  ValueKind kind;
};

// The cast matters: std::tolower is undefined for negative values, which a plain char can hold for
// non-ASCII bytes.
std::string Lower(std::string text) {
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Keys must be written in lower case, because Pass lowers the name before looking it up; a key
// with a capital would never match. The map is built on the first call and then shared.
const std::map<std::string, StateName>& StateNames() {
  static const std::map<std::string, StateName> names = {
      {"zenable", {D3DRS_ZENABLE, ValueKind::Bool}},
      {"zwriteenable", {D3DRS_ZWRITEENABLE, ValueKind::Bool}},
      {"zfunc", {D3DRS_ZFUNC, ValueKind::Compare}},
      {"alphablendenable", {D3DRS_ALPHABLENDENABLE, ValueKind::Bool}},
      {"srcblend", {D3DRS_SRCBLEND, ValueKind::Blend}},
      {"destblend", {D3DRS_DESTBLEND, ValueKind::Blend}},
      {"blendop", {D3DRS_BLENDOP, ValueKind::BlendOp}},
      {"cullmode", {D3DRS_CULLMODE, ValueKind::Cull}},
      {"alphatestenable", {D3DRS_ALPHATESTENABLE, ValueKind::Bool}},
      {"alphafunc", {D3DRS_ALPHAFUNC, ValueKind::Compare}},
      {"alpharef", {D3DRS_ALPHAREF, ValueKind::Number}},
      {"colorwriteenable", {D3DRS_COLORWRITEENABLE, ValueKind::Number}},
      {"stencilenable", {D3DRS_STENCILENABLE, ValueKind::Bool}},
      {"stencilfunc", {D3DRS_STENCILFUNC, ValueKind::Compare}},
      {"stencilref", {D3DRS_STENCILREF, ValueKind::Number}},
      {"stencilmask", {D3DRS_STENCILMASK, ValueKind::Number}},
      {"stencilwritemask", {D3DRS_STENCILWRITEMASK, ValueKind::Number}},
      {"stencilfail", {D3DRS_STENCILFAIL, ValueKind::StencilOp}},
      {"stencilzfail", {D3DRS_STENCILZFAIL, ValueKind::StencilOp}},
      {"stencilpass", {D3DRS_STENCILPASS, ValueKind::StencilOp}},
  };
  return names;
}

// The tables are static, so the returned reference stays valid. As with StateNames, keys must be
// lower case. Number falls to the empty table, which sends Pass on to ParseUnsigned.
const std::map<std::string, DWORD>& ValueNames(ValueKind kind) {
  static const std::map<std::string, DWORD> bools = {{"true", 1}, {"false", 0}};
  static const std::map<std::string, DWORD> blends = {
      {"zero", D3DBLEND_ZERO},           {"one", D3DBLEND_ONE},
      {"srccolor", D3DBLEND_SRCCOLOR},   {"invsrccolor", D3DBLEND_INVSRCCOLOR},
      {"srcalpha", D3DBLEND_SRCALPHA},   {"invsrcalpha", D3DBLEND_INVSRCALPHA},
      {"destalpha", D3DBLEND_DESTALPHA}, {"invdestalpha", D3DBLEND_INVDESTALPHA},
      {"destcolor", D3DBLEND_DESTCOLOR}, {"invdestcolor", D3DBLEND_INVDESTCOLOR}};
  static const std::map<std::string, DWORD> blendOps = {{"add", D3DBLENDOP_ADD},
                                                        {"subtract", D3DBLENDOP_SUBTRACT},
                                                        {"revsubtract", D3DBLENDOP_REVSUBTRACT},
                                                        {"min", D3DBLENDOP_MIN},
                                                        {"max", D3DBLENDOP_MAX}};
  static const std::map<std::string, DWORD> compares = {{"never", D3DCMP_NEVER},
                                                        {"less", D3DCMP_LESS},
                                                        {"equal", D3DCMP_EQUAL},
                                                        {"lessequal", D3DCMP_LESSEQUAL},
                                                        {"greater", D3DCMP_GREATER},
                                                        {"notequal", D3DCMP_NOTEQUAL},
                                                        {"greaterequal", D3DCMP_GREATEREQUAL},
                                                        {"always", D3DCMP_ALWAYS}};
  static const std::map<std::string, DWORD> culls = {
      {"none", D3DCULL_NONE}, {"cw", D3DCULL_CW}, {"ccw", D3DCULL_CCW}};
  static const std::map<std::string, DWORD> stencilOps = {
      {"keep", D3DSTENCILOP_KEEP},       {"zero", D3DSTENCILOP_ZERO},
      {"replace", D3DSTENCILOP_REPLACE}, {"incrsat", D3DSTENCILOP_INCRSAT},
      {"decrsat", D3DSTENCILOP_DECRSAT}, {"invert", D3DSTENCILOP_INVERT},
      {"incr", D3DSTENCILOP_INCR},       {"decr", D3DSTENCILOP_DECR}};
  static const std::map<std::string, DWORD> none;
  switch (kind) {
    case ValueKind::Bool:
      return bools;
    case ValueKind::Blend:
      return blends;
    case ValueKind::BlendOp:
      return blendOps;
    case ValueKind::Compare:
      return compares;
    case ValueKind::Cull:
      return culls;
    case ValueKind::StencilOp:
      return stencilOps;
    default:
      return none;
  }
}

bool ParseUnsigned(const std::string& text, unsigned long long limit, unsigned long long* value) {
  // strtoull would skip leading blanks and accept a sign, turning "-1" into a huge value, so the
  // text must start with a digit.
  if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text[0])))) return false;
  errno = 0;
  char* end = nullptr;
  // Base 0 lets the prefix choose: "0x80" is 128, "128" is decimal, and a leading zero means
  // octal, so "010" is 8.
  unsigned long long parsed = std::strtoull(text.c_str(), &end, 0);
  // errno catches overflow, which is why it is cleared first, and the end check refuses trailing
  // characters such as "12x". On failure *value is left alone.
  if (errno != 0 || *end != '\0' || parsed > limit) return false;
  *value = parsed;
  return true;
}

// Applies to technique, program and annotation names. Blanks, '=' and an empty name are refused,
// even if quoted.
bool ValidName(const std::string& name) {
  if (name.empty() || name.size() > kMaxNameLength) return false;
  for (char c : name) {
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '-' ||
          c == '/'))
      return false;
  }
  return true;
}

// Splits a line into words; a double-quoted word may hold blanks. False for an
// unterminated quote.
bool Split(const std::string& line, std::vector<std::string>* words) {
  words->clear();
  std::size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
      continue;
    }
    // Outside quotes, '#' starts a comment even in the middle of a word: a#b yields only a.
    if (c == '#') break;
    // A quote is special only where a word begins; further in, it is an ordinary character. The
    // closing quote ends the word, and "" gives an empty word. There are no escapes, so a quoted
    // word can not hold a quote.
    if (c == '"') {
      std::size_t close = line.find('"', i + 1);
      if (close == std::string::npos) return false;
      words->push_back(line.substr(i + 1, close - i - 1));
      i = close + 1;
      continue;
    }
    std::size_t end = i;
    while (end < line.size() && !std::isspace(static_cast<unsigned char>(line[end])) &&
           line[end] != '#')
      ++end;
    words->push_back(line.substr(i, end - i));
    i = end;
  }
  return true;
}

// Carries the state of one parse through all nested includes. It keeps a reference to the include
// reader and a pointer to the description, so both must outlive it.
class Parser {
 public:
  Parser(const IncludeReader& include, EffectDescription* description)
      : m_include(include), m_out(description) {}

  bool Parse(const std::string& text, const std::string& file, unsigned depth) {
    std::istringstream lines(text);
    std::string line;
    unsigned number = 0;
    std::vector<std::string> words;
    while (std::getline(lines, line)) {
      ++number;
      // Set before the line is examined, so that any Fail it causes names this line. The top-level
      // text has no file name and gives just the line number.
      m_where = file.empty() ? "line " + std::to_string(number)
                             : file + " line " + std::to_string(number);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!Split(line, &words)) return Fail("unterminated quote");
      if (words.empty()) continue;
      // Only the first non-blank line of the whole parse is held to this. Included files are
      // reached after it, so they need no header, and one that has its own is refused by
      // Statement.
      if (!m_sawHeader) {
        if (words[0] != "effect") return Fail("the file must begin with \"effect 1\"");
        if (words.size() != 2 || words[1] != "1") return Fail("unknown effect version");
        m_sawHeader = true;
        continue;
      }
      if (!Statement(words, depth)) return false;
    }
    // Reached by a top-level text that is empty or holds only blanks and comments.
    if (!m_sawHeader) return Fail("the file must begin with \"effect 1\"");
    return true;
  }

  const std::string& Error() const { return m_error; }

 private:
  // Always returns false, so callers can report and leave in one statement. Only the first message
  // is kept, with its location fixed at that moment. The location is empty when the text had no
  // lines at all.
  bool Fail(const std::string& message) {
    if (m_error.empty()) m_error = m_where.empty() ? message : m_where + ": " + message;
    return false;
  }

  // Parse skips lines without words, so words[0] exists. Keywords are case-sensitive, unlike
  // render-state names.
  bool Statement(const std::vector<std::string>& words, unsigned depth) {
    const std::string& keyword = words[0];
    if (keyword == "include") return Include(words, depth);
    if (keyword == "technique") return Technique(words);
    if (keyword == "annotation") return Annotation(words);
    if (keyword == "pass") return Pass(words);
    if (keyword == "effect") return Fail("\"effect\" may appear only once, first");
    return Fail("unknown statement \"" + keyword + "\"");
  }

  bool Include(const std::vector<std::string>& words, unsigned depth) {
    if (words.size() != 2) return Fail("include takes one file name");
    if (depth >= kMaxIncludeDepth) return Fail("includes nest too deeply");
    std::string text;
    // An empty std::function throws when called, so a missing reader is tested first and reported
    // as a file that can not be opened.
    if (!m_include || !m_include(words[1], &text))
      return Fail("can not open include file \"" + words[1] + "\"");
    // The nested Parse moves m_where to its own lines. Putting it back does not disturb an error
    // from the included file, because Fail has already built that message.
    std::string where = m_where;
    bool ok = Parse(text, words[1], depth + 1);
    m_where = where;
    return ok;
  }

  bool Technique(const std::vector<std::string>& words) {
    if (words.size() < 3) return Fail("technique needs a name and program=<id>");
    if (!ValidName(words[1])) return Fail("bad technique name");
    if (m_out->techniques.size() >= kMaxTechniques) return Fail("too many techniques");
    // Names are compared with their case, and techniques from included files count too.
    for (const EffectTechnique& other : m_out->techniques) {
      if (other.name == words[1]) return Fail("technique \"" + words[1] + "\" is defined twice");
    }
    // Built aside and added only once every setting has passed, so a bad line never leaves a
    // half-made technique in the description.
    EffectTechnique technique;
    technique.name = words[1];
    for (std::size_t i = 2; i < words.size(); ++i) {
      std::size_t equals = words[i].find('=');
      std::string key = words[i].substr(0, equals);
      // A word without '=' becomes a key with an empty value, which neither program nor passes
      // accepts.
      std::string value = equals == std::string::npos ? std::string() : words[i].substr(equals + 1);
      // A program with an invalid name fails this test and ends in the unknown-setting error
      // below. Whether the program exists is not checked here.
      if (key == "program" && ValidName(value)) {
        technique.program = value;
      } else if (key == "passes") {
        unsigned long long passes = 0;
        if (!ParseUnsigned(value, kMaxPasses, &passes) || passes == 0)
          return Fail("passes must be 1 to 16");
        technique.passes = unsigned(passes);
      } else {
        return Fail("unknown technique setting \"" + words[i] + "\"");
      }
    }
    if (technique.program.empty()) return Fail("technique needs program=<id>");
    // Done after the loop because passes may appear anywhere on the line. Pass indexes this
    // vector, so its size must equal passes.
    technique.passStates.resize(technique.passes);
    m_out->techniques.push_back(std::move(technique));
    return true;
  }

  bool Annotation(const std::vector<std::string>& words) {
    if (m_out->techniques.empty()) return Fail("annotation before any technique");
    if (words.size() != 4) return Fail("annotation takes a name, a kind and a value");
    // This is the latest technique from any file, so an annotation after an include goes to the
    // last technique that file defined, if it defined one.
    EffectTechnique& technique = m_out->techniques.back();
    if (technique.annotations.size() >= kMaxAnnotations) return Fail("too many annotations");
    if (!ValidName(words[1])) return Fail("bad annotation name");
    EffectAnnotation annotation;
    annotation.name = words[1];
    const std::string& kind = words[2];
    const std::string& value = words[3];
    char* end = nullptr;
    if (kind == "int") {
      errno = 0;
      long long number = std::strtoll(value.c_str(), &end, 0);
      // The empty test is needed because strtoll stops at once on empty text, where *end is
      // already the terminator. errno covers only the 64-bit range, so the 32-bit limits are
      // compared explicitly.
      if (value.empty() || errno != 0 || *end != '\0' || number < -2147483648LL ||
          number > 2147483647LL) {
        return Fail("bad int value");
      }
      annotation.kind = EffectAnnotation::Kind::Int;
      // A double holds every 32-bit integer exactly, so one field can serve the int, float and
      // bool kinds.
      annotation.number = double(number);
    } else if (kind == "float") {
      errno = 0;
      double number = std::strtod(value.c_str(), &end);
      // A float annotation is read as a float: NaN, the infinities and numbers beyond a
      // float's range are refused with the rest of a bad value.
      if (value.empty() || errno != 0 || *end != '\0' ||
          !(number >= -3.4028234663852886e38 && number <= 3.4028234663852886e38))
        return Fail("bad float value");
      annotation.kind = EffectAnnotation::Kind::Float;
      annotation.number = number;
    } else if (kind == "bool") {
      // Just the two words count, in any case; 1 and 0 are refused here, though a Bool render
      // state takes them.
      std::string lower = Lower(value);
      if (lower != "true" && lower != "false") return Fail("bad bool value");
      annotation.kind = EffectAnnotation::Kind::Bool;
      annotation.number = lower == "true" ? 1.0 : 0.0;
    } else if (kind == "string") {
      annotation.kind = EffectAnnotation::Kind::String;
      // Kept exactly as written, including case. Text with blanks must be quoted to stay one word,
      // and "" gives an empty string.
      annotation.text = value;
    } else {
      return Fail("unknown annotation kind \"" + kind + "\"");
    }
    technique.annotations.push_back(std::move(annotation));
    return true;
  }

  bool Pass(const std::vector<std::string>& words) {
    if (m_out->techniques.empty()) return Fail("pass before any technique");
    EffectTechnique& technique = m_out->techniques.back();
    unsigned long long index = 0;
    // The order matters: index is compared only after it has parsed. The technique's own count is
    // the real bound, so passes=2 allows 0 and 1.
    if (words.size() < 2 || !ParseUnsigned(words[1], kMaxPasses, &index) ||
        index >= technique.passes) {
      return Fail("pass index out of range");
    }
    // A second line for the same pass appends to this list instead of replacing it. A line with an
    // index but no states is accepted and adds nothing.
    RenderStateList& states = technique.passStates[index];
    for (std::size_t i = 2; i < words.size(); ++i) {
      std::size_t equals = words[i].find('=');
      if (equals == std::string::npos) return Fail("pass state must be <State>=<value>");
      // Lowered to match the table keys, so AlphaBlendEnable finds "alphablendenable".
      auto name = StateNames().find(Lower(words[i].substr(0, equals)));
      if (name == StateNames().end())
        return Fail("unknown render state \"" + words[i].substr(0, equals) + "\"");
      std::string value = Lower(words[i].substr(equals + 1));
      const auto& values = ValueNames(name->second.kind);
      auto named = values.find(value);
      unsigned long long number = 0;
      // Names come first, then numerals. SrcBlend=SrcAlpha finds "srcalpha" in the blend table,
      // while AlphaRef=0x80 has an empty table and parses to 128. A numeral is accepted for any
      // kind without checking that it is one of the named values.
      if (named != values.end()) {
        number = named->second;
      } else if (!ParseUnsigned(value, 0xFFFFFFFFull, &number)) {
        return Fail("bad value for render state \"" + words[i].substr(0, equals) + "\"");
      }
      // The 32-bit limit above makes the cast lossless. A state set twice yields two entries in
      // file order.
      states.emplace_back(name->second.state, DWORD(number));
    }
    return true;
  }

  const IncludeReader& m_include;
  EffectDescription* m_out;
  // Shared by all nested files, which is what makes the header a once-per-parse rule.
  bool m_sawHeader = false;
  std::string m_where;
  std::string m_error;
};

}  // namespace

// The description is reset first, so nothing from an earlier parse remains. After a failure it
// still holds the techniques read before the error, so rely on it only when the result is true.
// error may be null, and is not written on success.
bool ParseEffectDescription(const std::string& text, const IncludeReader& include,
                            EffectDescription* description, std::string* error) {
  *description = EffectDescription{};
  Parser parser(include, description);
  if (parser.Parse(text, std::string(), 0)) return true;
  if (error != nullptr) *error = parser.Error();
  return false;
}

}  // namespace plat::d3dx9
