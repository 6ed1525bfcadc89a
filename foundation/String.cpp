/*
 * Implements a UTF-16 string whose copies share one counted heap buffer until one of them changes.
 * Edits go through ResizeUnits, which gives the string a private buffer of the right size; the
 * units are then written and UpdateHash closes the step by renewing the cached hash. Empty text is
 * held as no buffer at all, so UpdateHash drops a buffer whose first unit is zero. Narrow input is
 * decoded as strict UTF-8, or byte by byte when that fails. Hashing and comparison stop at a zero
 * unit, while the length comes from the buffer's size.
 */
#include "foundation/String.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <ostream>

#include "foundation/CheckedMath.h"
#include "foundation/Debug.h"
#include "foundation/NarrowText.h"
#include "foundation/WideFormat.h"

namespace {

const char16_t kEmptyText[1] = {0};

// Largest capacity in units: the byte count of the array must fit in 31 bits.
constexpr uint32_t kMaxCapacity = 0x3FFFFFFFu;

char16_t* AllocateUnits(uint32_t count) {
  if (count == 0 || count > kMaxCapacity) {
    throw std::bad_alloc();
  }
  char16_t* data = new char16_t[count];
  std::fill(data, data + count, char16_t(0));
  return data;
}

// One xor and multiply per 16-bit unit, wrapping modulo 2^32. Units after an embedded zero do not
// count, which agrees with CompareUnits: texts that compare equal to their end, case included,
// also have equal hashes.
uint32_t HashUnits(const char16_t* text) {
  uint32_t h = cString::kEmptyHash;
  for (; *text; ++text) {
    h = (h ^ static_cast<uint32_t>(*text)) * 0x01000193u;
  }
  return h;
}

char16_t FoldCase(char16_t unit) {
  return (unit >= u'A' && unit <= u'Z') ? static_cast<char16_t>(unit - u'A' + u'a') : unit;
}

// Like wcsncmp (or the A-Z folding _wcsnicmp): stops at the first difference or at a
// zero unit common to both.
int CompareUnits(const char16_t* a, const char16_t* b, int count, bool ignoreCase) {
  // A count longer than both texts is fine, since the shared terminator ends the loop. With "ab"
  // against "abc", index 2 compares 0 with 99 and gives -99, so the shorter text sorts first.
  for (int i = 0; i < count; ++i) {
    char16_t ca = a[i];
    char16_t cb = b[i];
    if (ignoreCase) {
      ca = FoldCase(ca);
      cb = FoldCase(cb);
    }
    if (ca != cb) {
      return static_cast<int>(ca) - static_cast<int>(cb);
    }
    if (ca == 0) {
      return 0;
    }
  }
  return 0;
}

int UnitLength(const char16_t* text) {
  if (!text) {
    return 0;
  }
  const char16_t* end = text;
  while (*end) {
    ++end;
  }
  return static_cast<int>(end - text);
}

bool IsSurrogate(uint32_t cp) { return cp >= 0xD800 && cp <= 0xDFFF; }

// Strict UTF-8 decoding: well-formed sequences, no overlong forms, no surrogates,
// not U+FFFE or U+FFFF, nothing above U+10FFFF. Writes at most length units to out and
// returns how many; -1 on the first fault.
int DecodeUtf8(const unsigned char* bytes, int length, char16_t* out) {
  // written never passes i, because a sequence gives no more units than it has bytes; that is why
  // out needs only length units. After a fault the units already written stay in out, and
  // xDecodeNarrow overwrites them.
  int written = 0;
  int i = 0;
  while (i < length) {
    // Runs of plain ASCII go eight bytes at a time.
    while (length - i >= 8) {
      // memcpy reads the eight bytes without needing alignment. The mask tests the top bit of each
      // byte, so byte order does not matter, and one non-ASCII byte sends the run to the
      // single-sequence code below.
      uint64_t word;
      std::memcpy(&word, bytes + i, sizeof(word));
      if (word & 0x8080808080808080ull) {
        break;
      }
      for (int k = 0; k < 8; ++k) {  // a fixed count: unrolled by the compiler
        out[written + k] = static_cast<char16_t>(bytes[i + k]);
      }
      written += 8;
      i += 8;
    }
    if (i >= length) {
      break;
    }
    uint32_t lead = bytes[i];
    int extra;
    uint32_t cp;
    uint32_t minimum;
    if (lead < 0x80) {
      out[written++] = static_cast<char16_t>(lead);
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      // minimum is the smallest value that needs this many bytes; a smaller result is an overlong
      // form. C0 80 decodes to 0, below 0x80, and is refused.
      extra = 1;
      cp = lead & 0x1F;
      minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2;
      cp = lead & 0x0F;
      minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3;
      cp = lead & 0x07;
      minimum = 0x10000;
    } else {
      return -1;
    }
    if (length - i - 1 < extra) {
      return -1;
    }
    for (int k = 1; k <= extra; ++k) {
      uint32_t b = bytes[i + k];
      if ((b & 0xC0) != 0x80) {
        return -1;
      }
      // Each continuation byte adds six bits: E2 82 AC starts as 2, becomes 0x82, then 0x20AC.
      cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < minimum || cp > 0x10FFFF || IsSurrogate(cp) || cp == 0xFFFE || cp == 0xFFFF) {
      return -1;
    }
    if (cp >= 0x10000) {
      // Four bytes give two units.
      cp -= 0x10000;
      // U+1F600 leaves 0xF600 here, whose upper ten bits give 0xD83D and lower ten 0xDE00.
      out[written++] = static_cast<char16_t>(0xD800 + (cp >> 10));
      out[written++] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out[written++] = static_cast<char16_t>(cp);
    }
    i += extra + 1;
  }
  return written;
}

// Used when the text is not valid UTF-8. Apart from 0x80, a kept byte becomes the unit of the same
// value; the rest, tab and zero included, become spaces, so no zero unit can cut the text short.
char16_t WidenByte(unsigned char byte) {
  if (byte == 0x80) {
    return u'\u20AC';
  }
  if (byte == 10 || byte == 13 || (byte >= 0x20 && byte <= 0x7E) || byte >= 0xA0) {
    return byte;
  }
  return u' ';
}

void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace

// One heap object per distinct text, shared by every cString that holds it.
class cStringBuffer {
 public:
  // A new buffer for a text of the given length: capacity = size = length + 1, all
  // units zero, no holder yet.
  explicit cStringBuffer(uint32_t length) {
    if (length >= kMaxCapacity) {
      throw std::bad_alloc();
    }
    data_ = AllocateUnits(length + 1);
    m_capacity = m_size = length + 1;
  }
  // The same with the units left unset: the caller writes all of them.
  struct Unset {};
  cStringBuffer(uint32_t length, Unset) {
    if (length >= kMaxCapacity) {
      throw std::bad_alloc();
    }
    data_ = new char16_t[length + 1];
    m_capacity = m_size = length + 1;
  }
  ~cStringBuffer() { delete[] data_; }
  cStringBuffer(const cStringBuffer&) = delete;
  cStringBuffer& operator=(const cStringBuffer&) = delete;

  // Changes the size to newSize units (terminator included), growing by 1.6 and
  // trimming by the 0.66 rule; see cString::Resize.
  void Resize(uint32_t newSize) {
    if (newSize == m_size) {
      return;
    }
    if (newSize > kMaxCapacity) {
      throw std::bad_alloc();
    }
    // Text units that survive, without the terminator. newSize must be at least 1, or the
    // subtraction wraps; ResizeUnits and Insert both pass a length plus one.
    const uint32_t kept = std::min(m_size, newSize) - 1;
    // An array of up to 20 units is never shrunk, a larger one only when newSize falls below 0.66
    // of it: with capacity 100, size 70 keeps the array and size 50 does not.
    const bool keepArray =
        newSize < m_capacity && (m_capacity <= 20 || !(static_cast<float>(m_capacity) * 0.66f >
                                                       static_cast<float>(newSize)));
    if (!keepArray) {
      uint64_t c = m_capacity;
      // Both loops leave c above newSize. Growing from 10 for size 12 takes 16 and stops, as 0.66
      // of it is below 12; shrinking from 100 for size 50 reaches 66 and stops, as the next step
      // would be about 43.
      while (c <= newSize) {
        c = (c == 1) ? 4 : checked::FloatToInteger<uint64_t>(static_cast<float>(c) * 1.6f);
      }
      for (;;) {
        uint64_t trimmed = checked::FloatToInteger<uint64_t>(static_cast<float>(c) * 0.66f);
        if (trimmed <= newSize) {
          break;
        }
        c = trimmed;
      }
      if (c > kMaxCapacity) {
        throw std::bad_alloc();
      }
      // Allocated before the old array is deleted, so a failed allocation leaves the text as it
      // was.
      char16_t* data = AllocateUnits(static_cast<uint32_t>(c));
      std::copy(data_, data_ + kept, data);
      delete[] data_;
      data_ = data;
      m_capacity = static_cast<uint32_t>(c);
    }
    // Clears everything past the kept text: this writes the terminator and leaves no old units for
    // a later growth in place to expose.
    std::fill(data_ + kept, data_ + m_capacity, char16_t(0));
    m_size = newSize;
  }

  // Number of cStrings holding this buffer. It starts at 0 and Attach raises it, so a buffer that
  // was never attached must be deleted by its creator.
  std::atomic<int> m_count{0};
  uint32_t m_capacity = 0;
  uint32_t m_size = 0;
  char16_t* data_ = nullptr;
};

// ---------------------------------------------------------------------------
// Construction and assignment

cString::cString() = default;

cString::cString(const cString& other) { *this = other; }

cString::cString(cString&& other) noexcept : buffer_(other.buffer_), m_hash(other.m_hash) {
  other.buffer_ = nullptr;
  other.m_hash = kEmptyHash;
}

cString::cString(const char16_t* text) { AssignUnits(text, UnitLength(text)); }

cString::cString(const char16_t* text, int length) { Assign(text, length); }

cString::cString(const wchar_t* text) {
  std::u16string units;
  for (; text && *text; ++text) {
    uint32_t cp = static_cast<uint32_t>(*text);
    if (cp >= 0x10000 && cp <= 0x10FFFF) {
      cp -= 0x10000;
      units.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      units.push_back(cp > 0x10FFFF ? u'\uFFFD' : static_cast<char16_t>(cp));
    }
  }
  AssignUnits(units.data(), static_cast<int>(units.size()));
}

cString::cString(int count, char16_t ch) {
  if (count > 0) {
    std::u16string units(static_cast<size_t>(count), ch);
    AssignUnits(units.data(), count);
  }
}

cString::cString(const char* text) {
  AssignNarrow(text, text ? static_cast<int>(std::strlen(text)) : 0);
}

cString::cString(const char* text, int length) { AssignNarrow(text, length); }

cString::cString(const std::string& text) {
  AssignNarrow(text.data(), static_cast<int>(text.size()));
}

cString::cString(const std::u16string& text) {
  AssignUnits(text.data(), static_cast<int>(text.size()));
}

cString::~cString() { Release(); }

cString& cString::operator=(const cString& other) {
  if (other.buffer_ != buffer_) {
    cStringBuffer* incoming = other.buffer_;
    if (incoming) {
      incoming->m_count.fetch_add(1, std::memory_order_relaxed);
    }
    Release();
    buffer_ = incoming;
  }
  m_hash = other.m_hash;
  return *this;
}

cString& cString::operator=(cString&& other) noexcept {
  if (this != &other) {
    Release();
    buffer_ = other.buffer_;
    m_hash = other.m_hash;
    other.buffer_ = nullptr;
    other.m_hash = kEmptyHash;
  }
  return *this;
}

cString& cString::operator=(const char16_t* text) { return Assign(text); }

cString& cString::operator=(const char* text) {
  AssignNarrow(text, text ? static_cast<int>(std::strlen(text)) : 0);
  return *this;
}

cString& cString::Assign(const char16_t* text) {
  AssignUnits(text, UnitLength(text));
  return *this;
}

cString& cString::Assign(const char16_t* text, int length) {
  AssignUnits(text, text ? std::max(length, 0) : 0);
  return *this;
}

void cString::Release() {
  if (buffer_) {
    // The holder that takes the count from 1 to 0 deletes the buffer. acq_rel makes the other
    // holders' earlier use of it happen before the delete.
    if (buffer_->m_count.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      delete buffer_;
    }
    buffer_ = nullptr;
  }
  m_hash = kEmptyHash;
}

// Release resets m_hash, so a caller must set the hash afterwards, with UpdateHash or by restoring
// a saved one. The count goes up first, so attaching the buffer already held cannot delete it.
void cString::Attach(cStringBuffer* buffer) {
  buffer->m_count.fetch_add(1, std::memory_order_relaxed);
  Release();
  buffer_ = buffer;
}

void cString::AssignUnits(const char16_t* text, int length) {
  if (!text || length <= 0) {
    Empty();
    return;
  }
  // Text that lives inside this string's own array is copied out first.
  if (buffer_ && text >= buffer_->data_ && text < buffer_->data_ + buffer_->m_capacity) {
    // ResizeUnits may free or clear the array that text points into.
    const std::u16string copy(text, static_cast<size_t>(length));
    AssignUnits(copy.data(), length);
    return;
  }
  ResizeUnits(length);
  std::copy(text, text + length, buffer_->data_);
  UpdateHash();
}

void cString::AssignNarrow(const char* text, int length) {
  if (!text || length <= 0 || text[0] == 0) {
    Empty();
    return;
  }
  // Decoding never gives more units than bytes: the text is decoded straight into a
  // buffer of that size, which a string without a buffer keeps when every byte became
  // one unit (a string with one reuses its own as AssignUnits does).
  std::unique_ptr<cStringBuffer> buffer(
      new cStringBuffer(static_cast<uint32_t>(length), cStringBuffer::Unset()));
  const int units = xDecodeNarrow(text, length, buffer->data_);
  // Only then does the buffer's size match the text. Two bytes that decode to one unit would leave
  // it one too large, so they go through AssignUnits instead and unique_ptr frees the scratch
  // buffer.
  if (units == length && !buffer_) {
    buffer->data_[length] = 0;
    Attach(buffer.release());
    UpdateHash();
    return;
  }
  AssignUnits(buffer->data_, units);
}

// One fault makes the whole text read as single bytes, not only the faulty part: 63 61 66 E9 ends
// in a cut-off sequence, so all four bytes are widened and E9 becomes U+00E9. out needs room for
// length units; no terminator is written.
int xDecodeNarrow(const char* text, int length, char16_t* out) {
  if (!text || length <= 0) {
    return 0;
  }
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  const int units = DecodeUtf8(bytes, length, out);
  if (units >= 0) {
    return units;
  }
  struct WidenedBytes {
    char16_t of[256] = {};
    WidenedBytes() {
      for (int byte = 0; byte < 256; ++byte) {
        of[byte] = WidenByte(static_cast<unsigned char>(byte));
      }
    }
  };
  static const WidenedBytes widened;
  for (int i = 0; i < length; ++i) {
    out[i] = widened.of[bytes[i]];
  }
  return length;
}

// ---------------------------------------------------------------------------
// Access

const char16_t* cString::GetString() const {
  if (!buffer_) {
    return kEmptyText;
  }
  ASSERT(buffer_->data_, "internal representation should never be like this");
  return buffer_->data_ ? buffer_->data_ : kEmptyText;
}

int cString::GetLength() const { return buffer_ ? static_cast<int>(buffer_->m_size) - 1 : 0; }

bool cString::IsEmpty() const { return !buffer_ || buffer_->m_size == 0; }

const char16_t* cString::GetAt(int value) const {
  if (!buffer_) {
    xAssertFailed("buffer_", "You totally just accessed null shared data");
    return kEmptyText;
  }
  if (value < 0 || value >= GetLength()) {
    xAssertFailed("value < GetLength()", "You totally just went out of bounds");
    return kEmptyText;
  }
  return buffer_->data_ + value;
}

int cString::GetRefCount() const { return buffer_ ? buffer_->m_count.load() : 0; }

int cString::GetCapacity() const { return buffer_ ? static_cast<int>(buffer_->m_capacity) : 0; }

// Call ResizeUnits first: without it the buffer may be null or shared, and a write would show in
// other strings.
char16_t* cString::MutableData() { return buffer_->data_; }

// ---------------------------------------------------------------------------
// Comparison

int cString::Compare(const char16_t* text, bool ignoreCase, int count) const {
  // Empty or null text is settled here whatever count says, so a non-empty string compares greater
  // even with count 0.
  if (!text || !text[0]) {
    return IsEmpty() ? 0 : 1;
  }
  return CompareUnits(GetString(), text, count, ignoreCase);
}

int cString::Compare(const char16_t* text, bool ignoreCase) const {
  return Compare(text, ignoreCase, std::max(GetLength(), UnitLength(text)));
}

int cString::Compare(const cString& other, bool ignoreCase) const {
  if (buffer_ == other.buffer_) {
    return 0;
  }
  return Compare(other.GetString(), ignoreCase, std::max(GetLength(), other.GetLength()));
}

int cString::Compare(const cString& other, bool ignoreCase, int count) const {
  if (buffer_ == other.buffer_) {
    return 0;
  }
  return Compare(other.GetString(), ignoreCase, count);
}

int cString::CompareNoCase(const char16_t* text) const { return Compare(text, true); }
int cString::CompareNoCase(const cString& other) const { return Compare(other, true); }
int cString::CompareNoCase(const char16_t* text, int count) const {
  return Compare(text, true, count);
}
int cString::CompareNoCase(const cString& other, int count) const {
  return Compare(other, true, count);
}

bool cString::operator==(const char16_t* text) const { return Compare(text, false) == 0; }

bool operator==(const cString& a, const cString& b) {
  return a.GetHash() == b.GetHash() && a.Compare(b, false) == 0;
}

bool operator!=(const cString& a, const cString& b) { return !(a == b); }

bool operator<(const cString& a, const cString& b) {
  // Orders by hash first, so sorted containers work but the order is not alphabetical. Compare
  // gives an order by unit value.
  if (a.GetHash() != b.GetHash()) {
    return a.GetHash() < b.GetHash();
  }
  return a.Compare(b, false) < 0;
}

// ---------------------------------------------------------------------------
// Search

int cString::Find(const char16_t* text, int start) const {
  const int length = GetLength();
  if (start < 0 || start > length) {
    xAssertFailed("INRANGE(begin, GetString(), end)", "starting position invalid");
    return npos;
  }
  const int count = UnitLength(text);
  if (count <= 0) {
    xAssertFailed("numChars>0", "cant find empty string");
    return start;
  }
  const char16_t* data = GetString();
  // The match must fit before the end. In "banana", "an" from 2 is found at 3; a start equal to
  // the length is accepted and finds nothing.
  for (int i = start; i + count <= length; ++i) {
    if (std::equal(text, text + count, data + i)) {
      return i;
    }
  }
  return npos;
}

int cString::Find(const cString& text, int start) const { return Find(text.GetString(), start); }

int cString::Find(char16_t ch, int start) const {
  if (ch == 0) {
    const char16_t text[1] = {0};
    return Find(text, start);
  }
  const int length = GetLength();
  if (start < 0 || start > length) {
    xAssertFailed("INRANGE(begin, GetString(), end)", "starting position invalid");
    return npos;
  }
  const char16_t* data = GetString();
  for (int i = start; i < length; ++i) {
    if (data[i] == ch) {
      return i;
    }
  }
  return npos;
}

int cString::ReverseFind(const char16_t* text, int end) const {
  const int length = GetLength();
  if (end == -1) {
    end = length;
  }
  if (end < 0 || end > length) {
    xAssertFailed("INRANGE(end, begin, GetString()+GetLength())", "ending position invalid");
    return npos;
  }
  const int count = UnitLength(text);
  // Empty text gives npos here, whereas Find returns start.
  if (count <= 0) {
    xAssertFailed("numChars>0", "cant find empty string");
    return npos;
  }
  const char16_t* data = GetString();
  // end bounds the whole match, not its first unit: in "banana", "an" with end 4 starts the scan
  // at 2 and is found at 1.
  for (int i = end - count; i >= 0; --i) {
    if (std::equal(text, text + count, data + i)) {
      return i;
    }
  }
  return npos;
}

int cString::ReverseFind(const cString& text, int end) const {
  return ReverseFind(text.GetString(), end);
}

int cString::ReverseFind(char16_t ch, int end) const {
  const char16_t text[2] = {ch, 0};
  return ReverseFind(text, end);
}

int cString::FindOneOf(const char16_t* set, int start) const {
  const int length = GetLength();
  if (start < 0 || start >= length || !set || !set[0]) {
    return npos;
  }
  const char16_t* data = GetString();
  for (int i = start; i < length; ++i) {
    for (const char16_t* s = set; *s; ++s) {
      if (data[i] == *s) {
        return i;
      }
    }
  }
  return npos;
}

int cString::FindOneOf(const cString& set, int start) const {
  return FindOneOf(set.GetString(), start);
}

// ---------------------------------------------------------------------------
// Pieces

cString cString::Substring(int start, int end) const {
  // Tested first, so an empty range is no error even on an empty string.
  if (start == end) {
    return cString();
  }
  if (!buffer_) {
    xAssertFailed("buffer_", "You totally just accessed null shared data");
    return cString();
  }
  const int length = GetLength();
  if (end > length) {
    xAssertFailed("value <= GetLength()", "You totally just went out of your inclusive bounds");
    end = length;
  }
  if (start > end) {
    xAssertFailed("start <= end", "cString substring range error");
    return cString();
  }
  // A negative start is cut to 0 without a report, so Right(10) of a four-unit text, start -6,
  // gives the whole text; Left(10) gives it too but reports the end.
  start = std::max(start, 0);
  if (start >= end) {
    return cString();
  }
  return cString(GetString() + start, end - start);
}

cString cString::Left(int count) const { return Substring(0, count); }

cString cString::Right(int count) const {
  const int length = GetLength();
  return Substring(length - count, length);
}

// ---------------------------------------------------------------------------
// Change

void cString::Resize(int length) {
  ResizeUnits(length);
  UpdateHash();
}

// Leaves the string with a private buffer for length units and the text that fits, but with the
// old hash; whoever calls it must finish with UpdateHash.
void cString::ResizeUnits(int length) {
  if (length < 0) {
    xAssertFailed("size",
                  "You totally can't resize to zero, I don't even know how you're doing this");
    return;
  }
  if (static_cast<uint32_t>(length) >= kMaxCapacity) {
    throw std::bad_alloc();
  }
  const uint32_t newSize = static_cast<uint32_t>(length) + 1;
  if (!buffer_) {
    Attach(new cStringBuffer(static_cast<uint32_t>(length)));
    return;
  }
  // Other holders keep the old buffer. A count of 1 means no other string can see a write in
  // place, and acquire orders that write after the last use by a holder that has let go.
  if (buffer_->m_count.load(std::memory_order_acquire) > 1) {
    auto* copy = new cStringBuffer(static_cast<uint32_t>(length));
    const int kept = std::min(length, GetLength());
    std::copy(buffer_->data_, buffer_->data_ + kept, copy->data_);
    const uint32_t hash = m_hash;
    Attach(copy);
    m_hash = hash;
    return;
  }
  buffer_->Resize(newSize);
}

void cString::UpdateHash() {
  // A text that starts with zero is given up as empty, which keeps the rule that empty strings
  // have no buffer and kEmptyHash.
  if (!buffer_ || !buffer_->data_ || buffer_->data_[0] == 0) {
    Release();
    return;
  }
  m_hash = HashUnits(buffer_->data_);
}

cString& cString::operator+=(const cString& other) {
  if (other.IsEmpty()) {
    return *this;
  }
  const int length = GetLength();
  const int extra = other.GetLength();
  const cString keep(other);  // other may share this buffer
  // In s += s, keep makes the count 2, so ResizeUnits copies and keep still reads the old units.
  // Each length is below 0x3FFFFFFF, so the sum fits an int, and one that is too long throws
  // there.
  ResizeUnits(length + extra);
  std::copy(keep.GetString(), keep.GetString() + extra, MutableData() + length);
  UpdateHash();
  return *this;
}

cString& cString::operator+=(char16_t ch) { return AppendChar(ch); }

cString& cString::AppendChar(char16_t ch) {
  const int length = GetLength();
  ResizeUnits(length + 1);
  MutableData()[length] = ch;
  UpdateHash();
  return *this;
}

cString operator+(const cString& a, const cString& b) {
  if (a.IsEmpty()) {
    return b;
  }
  if (b.IsEmpty()) {
    return a;
  }
  std::u16string units;
  units.reserve(static_cast<size_t>(a.GetLength()) + static_cast<size_t>(b.GetLength()));
  units.append(a.GetString(), static_cast<size_t>(a.GetLength()));
  units.append(b.GetString(), static_cast<size_t>(b.GetLength()));
  return cString(units);
}

void cString::Insert(int index, char16_t ch) {
  const char16_t text[2] = {ch, 0};
  Insert(index, cString(text, 1));
}

void cString::Insert(int index, const cString& text) {
  const int length = GetLength();
  if (index < 0 || index > length) {
    if (!buffer_) {
      xAssertFailed("buffer_", "You totally just accessed null shared data");
    } else {
      xAssertFailed("value <= GetLength()", "You totally just went out of your inclusive bounds");
    }
    return;
  }
  const int count = text.GetLength();
  if (count == 0) {
    return;
  }
  const cString keep(text);  // text may be this string
  if (buffer_) {
    // If keep shares this buffer, this copies it; buffer_->Resize, which checks no count, may then
    // work in place.
    ResizeUnits(length);  // make the buffer private
    buffer_->Resize(static_cast<uint32_t>(length + count) + 1);
  } else {
    ResizeUnits(count);
  }
  char16_t* data = MutableData();
  // Moves the tail up, last unit first because the ranges overlap: inserting "c" at 2 in "abd"
  // moves d to 3 and frees 2.
  std::copy_backward(data + index, data + length, data + length + count);
  std::copy(keep.GetString(), keep.GetString() + count, data + index);
  UpdateHash();
}

void cString::Delete(int index, int count) {
  const int length = GetLength();
  if (count <= 0 && index >= 0 && index <= length) {
    return;
  }
  // Subtracting count avoids the overflow that index + count could have.
  if (index < 0 || count < 0 || index > length - count) {
    if (!buffer_) {
      xAssertFailed("buffer_", "You totally just accessed null shared data");
    } else {
      xAssertFailed("value <= GetLength()", "You totally just went out of your inclusive bounds");
    }
    return;
  }
  ResizeUnits(length);  // make the buffer private
  char16_t* data = MutableData();
  // Moves the tail down with its terminator: taking 2 units at 1 out of "abcde" copies d, e and
  // zero to 1, and the size goes from 6 to 4. The capacity stays.
  std::copy(data + index + count, data + length + 1, data + index);
  buffer_->m_size -= static_cast<uint32_t>(count);
  std::fill(data + buffer_->m_size - 1, data + buffer_->m_capacity, char16_t(0));
  UpdateHash();
}

void cString::Empty() { Release(); }

cString cString::FormatUnits(const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  cString result = FormatV(format, args);
  va_end(args);
  return result;
}

// Arguments may point into this string, since the text is complete before Assign replaces it.
// Longer results are cut to 4095 units.
cString cString::FormatV(const char16_t* format, va_list args) {
  // Formatted per call: no shared buffer, so no lock is needed.
  std::u16string text = xFormatWideV(format, args);
  if (text.size() > 4095) {
    text.resize(4095);
  }
  // Up to the first zero unit, as a zero-terminated buffer would hold it.
  Assign(text.c_str());
  return *this;
}

// ---------------------------------------------------------------------------
// Conversion

char xFilterToAnsi(char16_t unit) {
  if (unit == 10 || unit == 13 || (unit >= 0x20 && unit <= 0x7E) ||
      (unit >= 0xA0 && unit <= 0xFF)) {
    return static_cast<char>(unit);
  }
  return ' ';
}

std::string cString::ToAnsi() const {
  const int length = GetLength();
  const char16_t* data = GetString();
  std::string out(static_cast<size_t>(length), ' ');
  for (int i = 0; i < length; ++i) {
    out[static_cast<size_t>(i)] = xFilterToAnsi(data[i]);
  }
  return out;
}

std::string cString::ToUTF8() const {
  const int length = GetLength();
  const char16_t* data = GetString();
  std::string out;
  out.reserve(static_cast<size_t>(length));
  for (int i = 0; i < length; ++i) {
    uint32_t unit = data[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < length && data[i + 1] >= 0xDC00 &&
        data[i + 1] <= 0xDFFF) {
      AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (data[i + 1] - 0xDC00u));
      ++i;
    } else if (IsSurrogate(unit) || unit == 0xFFFE || unit == 0xFFFF) {
      // DecodeUtf8 refuses these values, and one of them would send the whole text to the
      // byte-by-byte reading; U+FFFD reads back as UTF-8.
      AppendUtf8(out, 0xFFFD);
    } else {
      AppendUtf8(out, unit);
    }
  }
  return out;
}

std::u16string cString::ToWide() const {
  return std::u16string(GetString(), static_cast<size_t>(GetLength()));
}

// Fills the rest of the buffer with zeros, so a terminator follows only when the text is shorter
// than count: six units into a buffer of four leave none.
int cString::CopyTo(char16_t* buffer, int count) const {
  if (!buffer || count <= 0) {
    return 0;
  }
  const int copied = std::min(count, GetLength());
  std::copy(GetString(), GetString() + copied, buffer);
  std::fill(buffer + copied, buffer + count, char16_t(0));
  return copied;
}

int cString::CopyToAnsi(char* buffer, int count) const {
  if (!buffer || count <= 0) {
    return 0;
  }
  const int copied = std::min(count, GetLength());
  const char16_t* data = GetString();
  for (int i = 0; i < copied; ++i) {
    buffer[i] = xFilterToAnsi(data[i]);
  }
  std::fill(buffer + copied, buffer + count, '\0');
  return copied;
}

std::ostream& operator<<(std::ostream& out, const cString& text) { return out << text.ToUTF8(); }
