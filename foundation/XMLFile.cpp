/*
 * Loads a data file into an XMLElement tree and reads, edits and writes that tree for the rest of
 * the engine. Bytes go from cFile through a decoder that makes UTF-16 text, then through XMLParse,
 * and the resulting root is kept in XMLFileImpl together with the file name, the last error and
 * two child iterations. Lookups return raw pointers into the tree, so whatever frees it must also
 * drop the iteration state, which FreeTree does in one place. Numbers are read by the free
 * functions here, without the C scanf family, and floats taken through cXMLFile are then held in a
 * range by XMLHoldFloat. Load or New gives a root to work on, and Save needs a file name.
 */
#include "foundation/XMLFile.h"

#include "foundation/CheckedMath.h"
#include "foundation/Debug.h"
#include "foundation/File.h"
#include "foundation/Logger.h"
#include "foundation/NarrowText.h"
#include "foundation/UnreadableFile.h"
#include "foundation/XMLSupport.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The state behind cXMLFile. It owns the tree at m_root, while the two element pointers only
// borrow from it.
class XMLFileImpl {
 public:
  virtual ~XMLFileImpl() { FreeTree(); }

  void FreeTree() {
    XMLFreeElement(m_root);
    // With the pointer cleared, a second FreeTree, such as the one LoadFromMemory makes after
    // Load's, frees nothing twice.
    m_root = nullptr;
    ResetIterations();
  }

  // Must run whenever elements are freed or emptied: the iterations hold plain pointers into the
  // tree, and a later GetNextChild would otherwise follow one that no longer exists. Null pointers
  // make both "next" calls return null.
  void ResetIterations() {
    m_namedChildName.Empty();
    m_childIndex = 0;
    m_namedIndex = 0;
    m_childElement = nullptr;
    m_namedElement = nullptr;
  }

  cString m_fileName;
  cString m_namedChildName;
  XMLElement* m_root = nullptr;
  // Position in the parent's entries, advanced by XMLGetNextElement through a pointer. The plain
  // and the named iteration each have their own, which is what lets one run inside the other.
  int m_childIndex = 0;
  int m_namedIndex = 0;
  XMLElement* m_childElement = nullptr;
  XMLElement* m_namedElement = nullptr;
  int m_error = XML_ERROR_NONE;
};

namespace {

// Wider than the parser's own blank test, which leaves out the vertical tab and form feed; this
// one serves the number readers.
bool IsSpace(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

// Null equals nothing, not even another null, so an element without a name is never matched by the
// named lookups.
bool SameText(const char16_t* a, const char16_t* b) {
  if (!a || !b) {
    return false;
  }
  while (*a && *a == *b) {
    ++a;
    ++b;
  }
  // The loop ends at the first difference or at the end of a. "ab" against "abc" stops at zero
  // against 'c', which differ; equal texts stop with both at zero.
  return *a == *b;
}

XMLText* FirstText(XMLElement* element) {
  for (int i = 0; element && i < element->count; ++i) {
    if (element->entries[i].type == XML_ENTRY_TEXT) {
      return element->entries[i].text;
    }
  }
  return nullptr;
}

std::u16string Widen(const char* text) {
  std::u16string out;
  for (; *text; ++text) {
    // Going through unsigned char keeps the byte's value: 0xE9 becomes U+00E9, where a signed char
    // would extend to U+FFE9.
    out += static_cast<char16_t>(static_cast<unsigned char>(*text));
  }
  return out;
}

std::u16string FormatInt(int value) {
  char buffer[32];
  std::snprintf(buffer, sizeof(buffer), "%d", value);
  return Widen(buffer);
}

std::u16string FormatFloat(float value) {
  // The longest finite float needs a sign, 39 digits, the point and 6 decimals, 47 characters, so
  // nothing is cut. "%f" keeps six decimals: 0.1 is written as 0.100000, and 0.0000001 as
  // 0.000000.
  char buffer[64];
  std::snprintf(buffer, sizeof(buffer), "%f", static_cast<double>(value));
  return Widen(buffer);
}

}  // namespace

// Digits are gathered in a long long and clamped at the end, so a number too large for an int
// gives INT_MAX or INT_MIN and not a wrapped value.
int XMLReadInt(const char16_t* text) {
  if (!text) {
    return 0;
  }
  while (IsSpace(*text)) {
    ++text;
  }
  bool negative = false;
  if (*text == u'+' || *text == u'-') {
    negative = *text == u'-';
    ++text;
  }
  long long value = 0;
  for (; *text >= u'0' && *text <= u'9'; ++text) {
    // Once the value is past 2147483648 further digits are skipped, since the result is clamped
    // anyway and the long long cannot overflow. The limit is INT_MAX + 1 so that "-2147483648" is
    // read exactly. For "99999999999" the value stops at 9999999999 after ten digits and INT_MAX
    // is returned.
    if (value <= static_cast<long long>(INT_MAX) + 1) {
      value = value * 10 + (*text - u'0');
    }
  }
  if (negative) {
    value = -value;
  }
  if (value > INT_MAX) {
    return INT_MAX;
  }
  if (value < INT_MIN) {
    return INT_MIN;
  }
  return static_cast<int>(value);
}

namespace {

// The number at the start of the text (after blanks), as "%f" reads it; null when there is
// none, else the end of what was read.
const char16_t* ReadNumber(const char16_t* text, double& value) {
  value = 0.0;
  if (!text) {
    return nullptr;
  }
  while (IsSpace(*text)) {
    ++text;
  }
  // The longest run that can belong to a number, as narrow text.
  char buffer[128];
  std::size_t length = 0;
  const char16_t* start = text;
  // std::from_chars accepts a minus but no plus, so the plus is stepped over here. start moves
  // along with it, because the returned end is counted from start.
  if (*text == u'+') {
    ++text;
    ++start;
  }
  // The letters admit exponents and the words inf, infinity and nan. The run may be longer than
  // the number, as from_chars decides where that ends: "12abc" gives the run "12a" and the value
  // 12. At most 127 units are taken, leaving room for the zero that strtod needs.
  while (length + 1 < sizeof(buffer) && *text && *text < 0x80 &&
         std::string_view("0123456789+-.eEinfatyINFATY").find(static_cast<char>(*text)) !=
             std::string_view::npos) {
    buffer[length++] = static_cast<char>(*text++);
  }
  buffer[length] = '\0';
  std::from_chars_result result = std::from_chars(buffer, buffer + length, value);
  if (result.ec == std::errc::result_out_of_range) {
    // Beyond a double's range: the infinity of its sign, or zero, as scanf reads it
    // (the engine never changes the C locale, so strtod reads the point as from_chars).
    value = std::strtod(buffer, nullptr);
  } else if (result.ec != std::errc()) {
    value = 0.0;
    return nullptr;
  }
  // Each unit copied became one char, so an offset in buffer is the same offset in text. For
  // "1.5,2" this points at the comma, which XMLReadNumberList looks for.
  return start + (result.ptr - buffer);
}

}  // namespace

double XMLReadDouble(const char16_t* text) {
  double value = 0.0;
  ReadNumber(text, value);
  return value;
}

// "1,2,x" stores 1 and 2 and returns 2, as the third reading fails. "1 ,2" returns 1: blanks are
// skipped before a number but not before a comma.
int XMLReadNumberList(const char16_t* text, double* values, int most) {
  int count = 0;
  while (count < most) {
    double value = 0.0;
    const char16_t* end = ReadNumber(text, value);
    if (!end) break;
    values[count++] = value;
    if (*end != u',') break;
    text = end + 1;
  }
  return count;
}

float XMLReadFloat(const char16_t* text) {
  // The range is tested while the value is still a double, because converting one beyond a float's
  // range is undefined in C++. NaN fails both comparisons and passes through the cast as NaN.
  const double value = XMLReadDouble(text);
  // Beyond a float's range reads as the infinity of its sign, as scanf's "%f" reads it.
  if (value > double(std::numeric_limits<float>::max()))
    return std::numeric_limits<float>::infinity();
  if (value < -double(std::numeric_limits<float>::max()))
    return -std::numeric_limits<float>::infinity();
  return static_cast<float>(value);
}

float XMLHoldFloat(double value, double low, double high, float fallback, const cString& file,
                   const char16_t* element, const char16_t* attribute) {
  float held = fallback;
  // True means that the value was usable as it stood. Otherwise held already has the replacement,
  // and the rest only reports it.
  if (checked::HoldFloat(value, low, high, fallback, held)) return held;
  const cString name = file.IsEmpty() ? cString(u"(data in memory)") : file;
  xDebugPrintf("Data file %s: %s of <%s> is %g, not a finite number from %g to %g; %g is used\n",
               name.ToUTF8().c_str(), cString(attribute ? attribute : u"the text").ToUTF8().c_str(),
               cString(element ? element : u"").ToUTF8().c_str(), value, low, high, double(held));
  return held;
}

namespace {

// The decoded text of a file: units [start, start + length) of data, then a zero unit.
struct DecodedText {
  std::unique_ptr<char16_t[]> data;
  // Nonzero only when a decoded U+FEFF is skipped: it stays in the array and the text begins after
  // it, which saves moving everything down.
  std::size_t start = 0;
  std::size_t length = 0;
  // Never null, so an empty result can go straight to the parser or a cString.
  const char16_t* Text() const { return data ? data.get() + start : u""; }
};

// XMLDecodeFileBytes into an array of the right size, written once.
DecodedText DecodeFileText(const void* bytes, std::size_t length) {
  DecodedText decoded;
  const uint8_t* data = static_cast<const uint8_t*>(bytes);
  if (!data || length == 0) {
    return decoded;
  }
  if (length >= 2) {
    uint8_t b0 = data[0];
    uint8_t b1 = data[1];
    int order = 0;  // 1 little-endian, 2 big-endian
    std::size_t start = 0;
    if (b0 == 0xFF && b1 == 0xFE) {
      order = 1;
      start = 2;
    } else if (b0 == 0xFE && b1 == 0xFF) {
      order = 2;
      // Without a mark, a zero in just one of the first two bytes tells the order, given that the
      // first character is below U+0100. "<" is 3C 00 in little-endian and 00 3C in big-endian.
      start = 2;
    } else if (b1 == 0 && b0 != 0) {
      order = 1;
    } else if (b0 == 0 && b1 != 0) {
      order = 2;
    }
    if (order) {
      if (length % 2 != 0) {
        xAssertFailed("dwLength%2==0", "invalid length for UTF16 file");
      }
      // The array is not zeroed first, so the terminating zero has to be written explicitly once
      // the number of units is known.
      decoded.data.reset(new char16_t[(length - start) / 2 + 1]);
      char16_t* out = decoded.data.get();
      std::size_t units = 0;
      // Offset of the high byte within each pair, with 1 - high the low one. The bytes 3C 00 in
      // little-endian order give (00 << 8) | 3C, which is U+003C.
      const int high = order == 1 ? 1 : 0;
      // The i + 1 test keeps both bytes inside the data, so a last odd byte is left out.
      for (std::size_t i = start; i + 1 < length; i += 2) {
        char16_t unit = static_cast<char16_t>((data[i + high] << 8) | data[i + 1 - high]);
        if (unit == 0) {
          break;
        }
        out[units++] = unit;
      }
      out[units] = 0;
      decoded.length = units;
      return decoded;
    }
  }
  // Eight-bit text also ends at its first zero, and the search is bounded by length because the
  // bytes need not be zero-terminated.
  const void* zero = std::memchr(data, 0, length);
  std::size_t end =
      zero ? static_cast<std::size_t>(static_cast<const uint8_t*>(zero) - data) : length;
  if (end > static_cast<std::size_t>(INT_MAX)) {
    end = static_cast<std::size_t>(INT_MAX);
  }
  // One unit per byte is enough: UTF-8 spends at least as many bytes on a character as UTF-16
  // spends units, and the fallback makes one unit of each byte.
  decoded.data.reset(new char16_t[end + 1]);
  char16_t* out = decoded.data.get();
  std::size_t units = static_cast<std::size_t>(
      xDecodeNarrow(reinterpret_cast<const char*>(data), static_cast<int>(end), out));
  out[units] = 0;
  // A UTF-8 mark decodes to a single U+FEFF. For the mark and "<a/>" there are 5 units; start
  // becomes 1 and length 4, and the zero already written at index 5 still ends the text.
  if (units > 0 && out[0] == 0xFEFF) {
    decoded.start = 1;
    --units;
  }
  decoded.length = units;
  return decoded;
}

}  // namespace

cString XMLDecodeFileBytes(const void* bytes, std::size_t length) {
  DecodedText decoded = DecodeFileText(bytes, length);
  return cString(decoded.Text(), static_cast<int>(decoded.length));
}

namespace {

void RefuseSize(const cString& name, long long length) {
  xDebugPrintf("XML file %s is %lld bytes, more than %lld; refused\n", name.ToUTF8().c_str(),
               length, static_cast<long long>(cXMLFile::kMaxFileSize));
}

}  // namespace

cXMLFile::cXMLFile() : m_impl(new XMLFileImpl()) {}

cXMLFile::~cXMLFile() { delete m_impl; }

bool cXMLFile::SetFileName(const cString& name) {
  m_impl->FreeTree();
  m_impl->m_fileName = name;
  return true;
}

const cString& cXMLFile::GetFileName() const { return m_impl->m_fileName; }

// Every failure leaves the object without a tree, since the old one is freed before anything is
// tried.
bool cXMLFile::Load() {
  m_impl->FreeTree();
  if (m_impl->m_fileName.IsEmpty()) {
    m_impl->m_error = XML_ERROR_FILE_NOT_FOUND;
    return false;
  }
  cFile file;
  if (!file.Open(m_impl->m_fileName, FILE_MODE_READ)) {
    xReportUnreadableFile(m_impl->m_fileName);
    m_impl->m_error = XML_ERROR_FILE_NOT_FOUND;
    return false;
  }
  const int64_t length = file.GetLength();
  // The sign is tested before the cast, which would turn a negative length into a huge one.
  // Checking before the vector is made keeps an oversized file from being allocated, and keeps
  // int(length) below in range.
  if (length < 0 || uint64_t(length) > kMaxFileSize) {
    file.Close();
    RefuseSize(m_impl->m_fileName, length);
    m_impl->m_error = XML_ERROR_NO_DATA;
    return false;
  }
  std::vector<uint8_t> bytes(static_cast<std::size_t>(length));
  int read = bytes.empty() ? 0 : file.Read(bytes.data(), int(length));
  file.Close();
  if (read <= 0 || read != length) {
    // A read that failed or stopped short (a damaged archived file, a file cut meanwhile):
    // a part of the file is not parsed as if it were the whole.
    if (length > 0) xReportUnreadableFile(m_impl->m_fileName);
    m_impl->m_error = XML_ERROR_NO_DATA;
    return false;
  }
  return LoadFromMemory(bytes.data(), static_cast<std::size_t>(read));
}

bool cXMLFile::LoadFromMemory(const void* bytes, std::size_t length) {
  m_impl->FreeTree();
  if (!bytes || length == 0) {
    return false;
  }
  if (length > kMaxFileSize) {
    RefuseSize(m_impl->m_fileName, static_cast<long long>(length));
    m_impl->m_error = XML_ERROR_NO_DATA;
    return false;
  }
  DecodedText text = DecodeFileText(bytes, length);
  XMLParseResults results;
  XMLElement* root = XMLParse(text.Text(), text.length, &results);
  // Copied on success too, so a good parse clears the error of an earlier load.
  m_impl->m_error = results.error;
  if (!root) {
    xGetLogger().Print(u"XML error: %hs near line %d", XMLGetErrorString(results.error),
                       results.line);
    return false;
  }
  m_impl->m_root = root;
  return true;
}

XMLElement* cXMLFile::GetRoot() const { return m_impl->m_root; }

XMLElement* cXMLFile::FindElement(const char16_t* path) const {
  if (!m_impl->m_root) {
    return nullptr;
  }
  return XMLFindElement(m_impl->m_root, path);
}

XMLElement* cXMLFile::GetFirstChild(XMLElement* element) {
  // State is stored before the check, so a refused null element also ends any earlier iteration
  // and GetNextChild then returns null.
  m_impl->m_childElement = element;
  m_impl->m_childIndex = 0;
  if (!XMLCheckArgument(element, "pEntry")) {
    return nullptr;
  }
  return GetNextChild();
}

XMLElement* cXMLFile::GetNextChild() {
  if (!m_impl->m_childElement) {
    return nullptr;
  }
  return XMLGetNextElement(m_impl->m_childElement, &m_impl->m_childIndex);
}

XMLElement* cXMLFile::GetFirstChildNamed(XMLElement* element, const char16_t* name) {
  m_impl->m_namedElement = element;
  m_impl->m_namedIndex = 0;
  // A copy is kept, so the caller's name need not outlive this call.
  m_impl->m_namedChildName = name ? cString(name) : cString();
  if (!XMLCheckArgument(element, "pEntry")) {
    return nullptr;
  }
  return GetNextChildNamed();
}

XMLElement* cXMLFile::GetNextChildNamed() {
  if (!m_impl->m_namedElement) {
    return nullptr;
  }
  while (XMLElement* child = XMLGetNextElement(m_impl->m_namedElement, &m_impl->m_namedIndex)) {
    if (SameText(child->name, m_impl->m_namedChildName.GetString())) {
      return child;
    }
  }
  return nullptr;
}

int cXMLFile::GetChildCount(XMLElement* element) const {
  if (!XMLCheckArgument(element, "pEntry")) {
    return 0;
  }
  int count = 0;
  // Attributes, texts, clear sections and child elements share one entries array, so
  // element->count alone is not the number of children.
  for (int i = 0; i < element->count; ++i) {
    count += element->entries[i].type == XML_ENTRY_ELEMENT ? 1 : 0;
  }
  return count;
}

int cXMLFile::GetChildCountNamed(XMLElement* element, const char16_t* name) const {
  if (!XMLCheckArgument(element, "pEntry")) {
    return 0;
  }
  int count = 0;
  for (int i = 0; i < element->count; ++i) {
    const XMLEntry& entry = element->entries[i];
    count += entry.type == XML_ENTRY_ELEMENT && SameText(entry.element->name, name) ? 1 : 0;
  }
  return count;
}

// Tells an attribute written without a value from a missing one, where GetAttribute returns null
// for both.
bool cXMLFile::HasAttribute(XMLElement* element, const char16_t* name) const {
  return XMLFindAttribute(element, name) != nullptr;
}

const char16_t* cXMLFile::GetAttribute(XMLElement* element, const char16_t* name) const {
  XMLAttribute* attribute = XMLFindAttribute(element, name);
  return attribute ? attribute->value : nullptr;
}

int cXMLFile::GetAttributeInt(XMLElement* element, const char16_t* name) const {
  return XMLReadInt(GetAttribute(element, name));
}

float cXMLFile::GetAttributeFloat(XMLElement* element, const char16_t* name) const {
  return GetAttributeFloat(element, name, -checked::kFloatLimit, checked::kFloatLimit, 0.0f);
}

float cXMLFile::GetAttributeFloat(XMLElement* element, const char16_t* name, double low,
                                  double high, float fallback) const {
  const char16_t* text = GetAttribute(element, name);
  // A missing value returns without a report. Text that is no number reads as 0 and is then held
  // like any value: with a range of 1 to 5 it gives 1, not the fallback.
  if (!text) return fallback;
  return XMLHoldFloat(XMLReadDouble(text), low, high, fallback, GetFileName(),
                      element ? element->name : nullptr, name);
}

const char16_t* cXMLFile::GetText(XMLElement* element) const {
  if (!XMLCheckArgument(element, "pEntry")) {
    return nullptr;
  }
  // Only XML_ENTRY_TEXT counts, so content that stands in a clear section is not found here.
  XMLText* text = FirstText(element);
  return text ? text->value : nullptr;
}

int cXMLFile::GetTextInt(XMLElement* element) const { return XMLReadInt(GetText(element)); }

float cXMLFile::GetTextFloat(XMLElement* element) const {
  const char16_t* text = GetText(element);
  if (!text) return 0.0f;
  return XMLHoldFloat(XMLReadDouble(text), -checked::kFloatLimit, checked::kFloatLimit, 0.0f,
                      GetFileName(), element ? element->name : nullptr, nullptr);
}

const char16_t* cXMLFile::GetName(XMLElement* element) const {
  if (!XMLCheckArgument(element, "pEntry")) {
    return nullptr;
  }
  return element->name;
}

// Set by loading and saving; New, Clear, Unload and the editing calls leave it as it was.
int cXMLFile::GetErrorCode() const { return m_impl->m_error; }

const char* cXMLFile::GetErrorString() const { return XMLGetErrorString(m_impl->m_error); }

void cXMLFile::New() {
  m_impl->FreeTree();
  m_impl->m_fileName.Empty();
  // The root has no name and stands for the document itself, so paths start with the names of its
  // children.
  m_impl->m_root = XMLNewElement(nullptr, nullptr, false);
}

void cXMLFile::Clear() {
  m_impl->FreeTree();
  m_impl->m_fileName.Empty();
}

void cXMLFile::Unload() { m_impl->FreeTree(); }

bool cXMLFile::CreateElement(const char16_t* path) {
  // Lets a document be built without calling New first, and keeps the stored file name, which New
  // would empty.
  if (!m_impl->m_root) {
    m_impl->m_root = XMLNewElement(nullptr, nullptr, false);
  }
  return XMLWalkPath(m_impl->m_root, path, true) != nullptr;
}

bool cXMLFile::DeleteElement(const char16_t* path) {
  XMLElement* element = FindElement(path);
  if (!element) {
    return false;
  }
  // Running iterations may point below the element.
  m_impl->ResetIterations();
  XMLEmptyElement(element);
  return true;
}

bool cXMLFile::SetAttribute(const char16_t* path, const char16_t* name, const char16_t* value) {
  XMLElement* element = FindElement(path);
  ASSERT(element, "SetAttribute: no element at the path");
  if (!element || !XMLCheckArgument(name, "lpszAttrib")) {
    return false;
  }
  std::size_t nameLength = XMLTextLength(name);
  for (int i = 0; i < element->count; ++i) {
    XMLEntry& entry = element->entries[i];
    // The given name must begin with the stored one, so setting "width2" on an element that has
    // "Width" changes "Width".
    if (entry.type == XML_ENTRY_ATTRIBUTE &&
        XMLBeginsWithNoCase(name, nameLength, entry.attribute->name,
                            XMLTextLength(entry.attribute->name))) {
      XMLFreeText(entry.attribute->value);
      entry.attribute->value = XMLDecodeText(value, XMLTextLength(value));
      return true;
    }
  }
  XMLAddAttribute(element, XMLCopyText(name, nameLength), XMLCopyText(value, XMLTextLength(value)));
  return true;
}

bool cXMLFile::SetAttribute(const char16_t* path, const char16_t* name, int value) {
  return SetAttribute(path, name, FormatInt(value).c_str());
}

bool cXMLFile::SetAttribute(const char16_t* path, const char16_t* name, float value) {
  return SetAttribute(path, name, FormatFloat(value).c_str());
}

bool cXMLFile::SetText(const char16_t* path, const char16_t* text) {
  XMLElement* element = FindElement(path);
  ASSERT(element, "SetText: no element at the path");
  if (!element) {
    return false;
  }
  for (int i = 0; i < element->count; ++i) {
    XMLEntry& entry = element->entries[i];
    if (entry.type != XML_ENTRY_TEXT) {
      continue;
    }
    // The new value is made before the old one is freed, so text may point at the element's
    // current text. A null result means there was nothing to store.
    char16_t* decoded = XMLDecodeText(text, XMLTextLength(text));
    if (decoded) {
      XMLFreeText(entry.text->value);
      entry.text->value = decoded;
    } else {
      // Texts are never empty: an empty one leaves the element.
      XMLFreeText(entry.text->value);
      // The string and the XMLText that held it are released separately, the string first because
      // it is reached through the other.
      XMLRelease(entry.text);
      // Later entries move down one place, keeping document order: attribute, text, child becomes
      // attribute, child with a count of 2.
      for (int j = i + 1; j < element->count; ++j) {
        element->entries[j - 1] = element->entries[j];
      }
      --element->count;
    }
    return true;
  }
  XMLAddText(element, XMLCopyText(text, XMLTextLength(text)));
  return true;
}

bool cXMLFile::SetText(const char16_t* path, int value) {
  return SetText(path, FormatInt(value).c_str());
}

bool cXMLFile::SetText(const char16_t* path, float value) {
  return SetText(path, FormatFloat(value).c_str());
}

bool cXMLFile::Save() {
  if (m_impl->m_fileName.IsEmpty()) {
    m_impl->m_error = XML_ERROR_FILE_NOT_FOUND;
    return false;
  }
  // The whole output is built before the file is opened, so a failure while building it leaves the
  // file on disk untouched.
  std::string bytes = cString(XMLCreateString(m_impl->m_root, 0)).ToUTF8();
  cFile file;
  if (!file.Open(m_impl->m_fileName, FILE_MODE_WRITE)) {
    m_impl->m_error = XML_ERROR_FILE_NOT_FOUND;
    return false;
  }
  int written = file.Write(bytes.data(), static_cast<int>(bytes.size()));
  file.Close();
  // A short write counts as a failed save.
  if (written != static_cast<int>(bytes.size())) {
    m_impl->m_error = XML_ERROR_FILE_NOT_FOUND;
    return false;
  }
  return true;
}
