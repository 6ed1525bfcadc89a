#pragma once
// cString: the text type of every engine interface (file names, keys, messages,
// attribute values, script strings).
//
// Text is held as UTF-16 code units (char16_t) in a heap buffer that copies share
// (reference counting, copy before write). Every string carries the 32-bit FNV-1a
// hash of its units, so it serves cheaply as a map key; maps keyed by cString
// iterate in hash order, not alphabetically.
//
// Narrow input is decoded as UTF-8 when the bytes are valid UTF-8, else one unit per
// byte (0x80 becomes the euro sign, control bytes other than 10 and 13 become blanks).
// Narrow output is either the filtered single-byte form (ToAnsi) or UTF-8 (ToUTF8).

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>

class cStringBuffer;

class cString {
 public:
  static constexpr int npos = -1;
  // Hash of no characters: the FNV-1a offset basis.
  static constexpr uint32_t kEmptyHash = 0x811C9DC5u;

  cString();
  cString(const cString& other);
  cString(cString&& other) noexcept;
  cString(const char16_t* text);
  cString(const char16_t* text, int length);
  // 32-bit wide text (wchar_t on this platform); code points above U+FFFF become
  // surrogate pairs.
  cString(const wchar_t* text);
  cString(int count, char16_t ch);
  cString(const char* text);
  cString(const char* text, int length);
  explicit cString(const std::string& text);
  explicit cString(const std::u16string& text);
  ~cString();

  cString& operator=(const cString& other);
  cString& operator=(cString&& other) noexcept;
  cString& operator=(const char16_t* text);
  cString& operator=(const char* text);
  cString& Assign(const char16_t* text);
  cString& Assign(const char16_t* text, int length);

  // Access.
  const char16_t* GetString() const;
  operator const char16_t*() const { return GetString(); }
  int GetLength() const;
  bool IsEmpty() const;
  // Pointer to the unit at the index; asserts and yields the empty text when the
  // index is not inside the text.
  const char16_t* GetAt(int index) const;
  char16_t operator[](int index) const { return *GetAt(index); }
  uint32_t GetHash() const { return m_hash; }

  // Comparison: negative, 0 or positive with this string as the left operand.
  int Compare(const char16_t* text, bool ignoreCase, int count) const;
  int Compare(const char16_t* text, bool ignoreCase = false) const;
  int Compare(const cString& other, bool ignoreCase = false) const;
  int Compare(const cString& other, bool ignoreCase, int count) const;
  int CompareNoCase(const char16_t* text) const;
  int CompareNoCase(const cString& other) const;
  int CompareNoCase(const char16_t* text, int count) const;
  int CompareNoCase(const cString& other, int count) const;
  bool operator==(const char16_t* text) const;
  bool operator!=(const char16_t* text) const { return !(*this == text); }

  // Search: an index or npos.
  int Find(const char16_t* text, int start = 0) const;
  int Find(const cString& text, int start = 0) const;
  int Find(char16_t ch, int start = 0) const;
  int ReverseFind(const char16_t* text, int end = -1) const;
  int ReverseFind(const cString& text, int end = -1) const;
  int ReverseFind(char16_t ch, int end = -1) const;
  int FindOneOf(const char16_t* set, int start = 0) const;
  int FindOneOf(const cString& set, int start = 0) const;

  // Pieces (new strings).
  cString Substring(int start, int end) const;
  cString Left(int count) const;
  cString Right(int count) const;

  // Change.
  cString& operator+=(const cString& other);
  cString& operator+=(char16_t ch);
  cString& AppendChar(char16_t ch);
  void Insert(int index, char16_t ch);
  void Insert(int index, const cString& text);
  void Delete(int index, int count = 1);
  void Empty();
  // Sets the length: surviving units are kept, new ones are zero.
  void Resize(int length);
  // printf-style formatting of wide text: %s and %ls take a const char16_t*,
  // %hs and %S a narrow const char* (decoded as narrow input), %c a char16_t.
  // A cString or std::u16string argument is passed as its text, so it may be
  // given as it is. The result (at most 4095 units) replaces this text; a copy is
  // returned.
  template <typename... Args>
  cString Format(const char16_t* format, const Args&... args);
  cString FormatV(const char16_t* format, va_list args);
  cString FormatUnits(const char16_t* format, ...);

  // Conversion.
  std::string ToAnsi() const;
  // Unpaired surrogates, U+FFFE and U+FFFF are written as U+FFFD.
  std::string ToUTF8() const;
  std::u16string ToWide() const;
  int CopyTo(char16_t* buffer, int count) const;
  int CopyToAnsi(char* buffer, int count) const;

  // Inspection of the shared buffer (reference count of the buffer, 0 without one;
  // units allocated). Used by tests and diagnostics.
  int GetRefCount() const;
  int GetCapacity() const;

 private:
  void Release();
  void Attach(cStringBuffer* buffer);
  void AssignUnits(const char16_t* text, int length);
  void AssignNarrow(const char* text, int length);
  void UpdateHash();
  void ResizeUnits(int length);
  char16_t* MutableData();

  cStringBuffer* buffer_ = nullptr;
  uint32_t m_hash = kEmptyHash;
};

// Arguments of the wide formatting functions: engine and standard wide strings
// travel as their text, everything else as it is.
template <typename T>
const T& xFormatArgument(const T& value) {
  return value;
}
inline const char16_t* xFormatArgument(const cString& text) { return text.GetString(); }
inline const char16_t* xFormatArgument(const std::u16string& text) { return text.c_str(); }

template <typename... Args>
cString cString::Format(const char16_t* format, const Args&... args) {
  return FormatUnits(format, xFormatArgument(args)...);
}

bool operator==(const cString& a, const cString& b);
bool operator!=(const cString& a, const cString& b);
// The order of every map and set keyed by cString: hash first, then the text.
bool operator<(const cString& a, const cString& b);
cString operator+(const cString& a, const cString& b);
// Writes the text as UTF-8 (test output, diagnostics).
std::ostream& operator<<(std::ostream& out, const cString& text);

// Narrow single-byte filter shared by ToAnsi and CopyToAnsi: 10, 13, 0x20-0x7E and
// 0xA0-0xFF pass, every other unit becomes a blank.
char xFilterToAnsi(char16_t unit);

namespace std {
template <>
struct hash<cString> {
  size_t operator()(const cString& text) const noexcept { return text.GetHash(); }
};
}  // namespace std
