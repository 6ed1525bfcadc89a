#include "foundation/XMLSupport.h"

#include "foundation/Debug.h"
#include "foundation/MemoryArenas.h"
#include "foundation/XMLTree.h"

#include <cstring>
#include <new>

namespace {

// The "orin" entry is the registry's first and can never be replaced, so one lookup
// serves every allocation of the process.
orin::mem::Arena* TreeArena() {
  static orin::mem::Arena* arena = orin::mem::EnumArenas::instance().getArena(cString(u"orin"));
  return arena;
}

}  // namespace

void* XMLAllocate(std::size_t bytes) {
  void* block = TreeArena()->allocate(bytes ? bytes : 1);
  if (!block) {
    throw std::bad_alloc();
  }
  return block;
}

void* XMLReallocate(void* block, std::size_t bytes) {
  void* grown = TreeArena()->reallocate(block, bytes ? bytes : 1);
  if (!grown) {
    throw std::bad_alloc();
  }
  return grown;
}

void XMLRelease(void* block) {
  if (block) {
    TreeArena()->free(block);
  }
}

bool XMLCheckArgument(const void* pointer, const char* name) {
  if (!pointer) {
    xAssertFailed(name, "");
  }
  return pointer != nullptr;
}

bool XMLBeginsWithNoCase(const char16_t* text, std::size_t textLength, const char16_t* prefix,
                         std::size_t prefixLength) {
  if (textLength < prefixLength) {
    return false;
  }
  for (std::size_t i = 0; i < prefixLength; ++i) {
    if (XMLFoldCase(text[i]) != XMLFoldCase(prefix[i])) {
      return false;
    }
  }
  return true;
}

std::size_t XMLTextLength(const char16_t* text) {
  std::size_t length = 0;
  if (text) {
    while (text[length]) {
      ++length;
    }
  }
  return length;
}

char16_t* XMLCopyText(const char16_t* text, std::size_t length) {
  if (!text || length == 0) {
    return nullptr;
  }
  char16_t* copy = static_cast<char16_t*>(XMLAllocate((length + 1) * sizeof(char16_t)));
  std::memcpy(copy, text, length * sizeof(char16_t));
  copy[length] = 0;
  return copy;
}

void XMLFreeText(char16_t* text) { XMLRelease(text); }

namespace {

struct NamedReference {
  const char16_t* text;
  std::size_t length;
  char16_t value;
};

const NamedReference kNamedReferences[] = {
    {u"&lt;", 4, u'<'},    {u"&gt;", 4, u'>'},  {u"&quot;", 6, u'"'},
    {u"&apos;", 6, u'\''}, {u"&amp;", 5, u'&'},
};

bool StartsWith(const char16_t* text, std::size_t available, const char16_t* prefix,
                std::size_t length) {
  return available >= length && std::memcmp(text, prefix, length * sizeof(char16_t)) == 0;
}

int DigitValue(char16_t c, int base) {
  int value = -1;
  if (c >= u'0' && c <= u'9') {
    value = c - u'0';
  } else if (c >= u'a' && c <= u'f') {
    value = c - u'a' + 10;
  } else if (c >= u'A' && c <= u'F') {
    value = c - u'A' + 10;
  }
  return value < base ? value : -1;
}

// "&#digits;" or "&#xhex;" at text (available units). On success stores the unit (the
// low 16 bits of the number) and the units consumed.
bool ReadCharacterReference(const char16_t* text, std::size_t available, char16_t* unit,
                            std::size_t* used) {
  if (available < 3 || text[0] != u'&' || text[1] != u'#') {
    return false;
  }
  std::size_t i = 2;
  int base = 10;
  if (text[i] == u'x') {
    base = 16;
    ++i;
  }
  std::size_t firstDigit = i;
  unsigned value = 0;
  while (i < available && DigitValue(text[i], base) >= 0) {
    value =
        (value * static_cast<unsigned>(base) + static_cast<unsigned>(DigitValue(text[i], base))) &
        0xFFFFu;
    ++i;
  }
  if (i == firstDigit || i >= available || text[i] != u';') {
    return false;
  }
  *unit = static_cast<char16_t>(value);
  *used = i + 1;
  return true;
}

}  // namespace

char16_t* XMLDecodeText(const char16_t* text, std::size_t length) {
  if (!text || length == 0) {
    return nullptr;
  }
  // Decoding never lengthens the text.
  char16_t* out = static_cast<char16_t*>(XMLAllocate((length + 1) * sizeof(char16_t)));
  std::size_t written = 0;
  std::size_t i = 0;
  while (i < length && text[i]) {
    const char16_t* here = text + i;
    std::size_t available = length - i;
    if (here[0] == u'&') {
      bool matched = false;
      for (const NamedReference& reference : kNamedReferences) {
        if (StartsWith(here, available, reference.text, reference.length)) {
          out[written++] = reference.value;
          i += reference.length;
          matched = true;
          break;
        }
      }
      if (matched) {
        continue;
      }
      char16_t unit = 0;
      std::size_t used = 0;
      if (ReadCharacterReference(here, available, &unit, &used)) {
        // A reference to unit 0 would end the text early; it yields nothing.
        if (unit) {
          out[written++] = unit;
        }
        i += used;
        continue;
      }
    } else if (here[0] == u'<' && StartsWith(here, available, u"<!--", 4)) {
      std::size_t end = i + 4;
      while (end < length && text[end] &&
             !(text[end] == u'-' && StartsWith(text + end, length - end, u"-->", 3))) {
        ++end;
      }
      bool closed = end < length && text[end];
      if (!closed) {
        xAssertFailed("lpszData[iIndex]", "Unclosed comment in xml document");
        break;
      }
      i = end + 3;
      continue;
    }
    out[written++] = text[i++];
  }
  if (written == 0) {
    XMLRelease(out);
    return nullptr;
  }
  out[written] = 0;
  return out;
}
