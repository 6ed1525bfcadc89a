#include "foundation/XMLSupport.h"

#include "foundation/Debug.h"
#include "foundation/MemoryArenas.h"
#include "foundation/XMLTree.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VANTRELL_XML_TREE_ASAN 1
#endif
#endif
#if !defined(VANTRELL_XML_TREE_ASAN) && defined(__SANITIZE_ADDRESS__)
#define VANTRELL_XML_TREE_ASAN 1
#endif
#if defined(VANTRELL_XML_TREE_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace {

// The "orin" entry is the registry's first and can never be replaced, so one lookup
// serves every allocation of the process.
orin::mem::Arena* TreeArena() {
  static orin::mem::Arena* arena = orin::mem::EnumArenas::instance().getArena(cString(u"orin"));
  return arena;
}

#if defined(VANTRELL_XML_TREE_ASAN)
void Poison(const void* at, std::size_t bytes) { ASAN_POISON_MEMORY_REGION(at, bytes); }
void Unpoison(const void* at, std::size_t bytes) { ASAN_UNPOISON_MEMORY_REGION(at, bytes); }
// Poisoned bytes left after every item of a document's blocks (besides its header).
constexpr std::size_t kRedZone = 16;
#else
void Poison(const void*, std::size_t) {}
void Unpoison(const void*, std::size_t) {}
constexpr std::size_t kRedZone = 0;
#endif

// Who owns an item: the arena, a document's blocks, or nobody any more (an item of
// blocks released singly).
enum : uint32_t {
  kArenaItem = 0x4E455241u,
  kBlockItem = 0x4B434C42u,
  kReleasedItem = 0x53414C52u,
};

// The 8 bytes before every item; poisoned under AddressSanitizer except while read.
struct ItemHeader {
  uint32_t size;  // the item's bytes (items of blocks only)
  uint32_t owner;
};
constexpr std::size_t kHeader = sizeof(ItemHeader);
static_assert(kHeader == 8, "items stay 8-byte aligned");

// Items larger than this never come from blocks, so that a size fits the header.
constexpr std::size_t kLargestBlockItem = UINT32_MAX - 64;

ItemHeader* HeaderOf(const void* item) {
  return reinterpret_cast<ItemHeader*>(static_cast<char*>(const_cast<void*>(item)) - kHeader);
}

ItemHeader ReadHeader(const void* item) {
  // A released item is poisoned (or back in the sanitizer's quarantine): touching it
  // first reports the use after release.
  (void)*static_cast<const volatile char*>(item);
  ItemHeader* header = HeaderOf(item);
  Unpoison(header, kHeader);
  ItemHeader copy = *header;
  Poison(header, kHeader);
  return copy;
}

void WriteHeader(void* item, std::size_t size, uint32_t owner) {
  ItemHeader* header = HeaderOf(item);
  Unpoison(header, kHeader);
  header->size = static_cast<uint32_t>(std::min<std::size_t>(size, UINT32_MAX));
  header->owner = owner;
  Poison(header, kHeader);
}

std::atomic<long> g_arenaItems{0};

void FreeArenaItem(void* item) {
  char* raw = static_cast<char*>(item) - kHeader;
  Unpoison(raw, kHeader);
  TreeArena()->free(raw);
  g_arenaItems.fetch_sub(1, std::memory_order_relaxed);
}

void ReleaseBlockItem(void* item, const ItemHeader& header) {
  WriteHeader(item, header.size, kReleasedItem);
  Poison(item, header.size);
}

void ReportForeignItem(const ItemHeader& header) {
  xAssertFailed(header.owner == kReleasedItem ? "released twice" : "not a tree item",
                "XML tree memory");
}

std::size_t RoundUp8(std::size_t bytes) { return (bytes + 7) & ~std::size_t(7); }

}  // namespace

struct XMLBlocks {
  struct Chunk {
    Chunk* next;
    std::size_t size;  // bytes after the chunk header
  };
  static_assert(sizeof(Chunk) % 16 == 0, "chunk data stays aligned");

  // Chunks grow by doubling up to a size that the heap still serves from its pools (a
  // larger block is mapped and unmapped on its own, every time).
  static constexpr std::size_t kSmallestChunk = std::size_t(1) << 10;
  static constexpr std::size_t kLargestChunk = (std::size_t(64) << 10) - 64;

  Chunk* chunks = nullptr;
  char* cursor = nullptr;  // the free part of the current chunk
  char* limit = nullptr;
  void* last = nullptr;  // the item cut last from the current chunk
  std::size_t nextChunk = kSmallestChunk;

  // A new chunk of size bytes, linked into the list and poisoned all through.
  char* NewChunk(std::size_t size) {
    void* raw = TreeArena()->allocate(sizeof(Chunk) + size);
    if (!raw) {
      throw std::bad_alloc();
    }
    Chunk* chunk = static_cast<Chunk*>(raw);
    chunk->next = chunks;
    chunk->size = size;
    chunks = chunk;
    char* data = reinterpret_cast<char*>(chunk + 1);
    Poison(data, size);
    return data;
  }
};

void* XMLAllocate(std::size_t bytes) {
  bytes = std::max<std::size_t>(bytes, 1);
  if (bytes > SIZE_MAX - kHeader) {
    throw std::bad_alloc();
  }
  char* raw = static_cast<char*>(TreeArena()->allocate(kHeader + bytes));
  if (!raw) {
    throw std::bad_alloc();
  }
  void* item = raw + kHeader;
  WriteHeader(item, bytes, kArenaItem);
  g_arenaItems.fetch_add(1, std::memory_order_relaxed);
  return item;
}

void* XMLReallocate(void* block, std::size_t bytes) {
  if (!block) {
    return XMLAllocate(bytes);
  }
  bytes = std::max<std::size_t>(bytes, 1);
  ItemHeader header = ReadHeader(block);
  if (header.owner == kArenaItem) {
    if (bytes > SIZE_MAX - kHeader) {
      throw std::bad_alloc();
    }
    char* raw = static_cast<char*>(block) - kHeader;
    Unpoison(raw, kHeader);
    char* grown = static_cast<char*>(TreeArena()->reallocate(raw, kHeader + bytes));
    if (!grown) {
      Poison(raw, kHeader);
      throw std::bad_alloc();
    }
    WriteHeader(grown + kHeader, bytes, kArenaItem);
    return grown + kHeader;
  }
  if (header.owner != kBlockItem) {
    ReportForeignItem(header);
    return XMLAllocate(bytes);
  }
  // An item of blocks moves to the arena; its old place is simply no longer used.
  void* moved = XMLAllocate(bytes);
  std::memcpy(moved, block, std::min<std::size_t>(header.size, bytes));
  ReleaseBlockItem(block, header);
  return moved;
}

void XMLRelease(void* block) {
  if (!block) {
    return;
  }
  ItemHeader header = ReadHeader(block);
  if (header.owner == kArenaItem) {
    FreeArenaItem(block);
  } else if (header.owner == kBlockItem) {
    ReleaseBlockItem(block, header);
  } else {
    ReportForeignItem(header);
  }
}

void XMLReleaseArenaItem(void* block) {
  if (block && ReadHeader(block).owner == kArenaItem) {
    FreeArenaItem(block);
  }
}

XMLBlocks* XMLNewBlocks(std::size_t expectedBytes) {
  XMLBlocks* blocks = new XMLBlocks();
  blocks->nextChunk =
      std::clamp(RoundUp8(expectedBytes), XMLBlocks::kSmallestChunk, XMLBlocks::kLargestChunk);
  return blocks;
}

long XMLArenaItemsInUse() { return g_arenaItems.load(std::memory_order_relaxed); }

std::size_t XMLBlocksBytes(const XMLBlocks* blocks) {
  std::size_t bytes = 0;
  for (const XMLBlocks::Chunk* chunk = blocks ? blocks->chunks : nullptr; chunk;
       chunk = chunk->next) {
    bytes += chunk->size;
  }
  return bytes;
}

void* XMLAllocateIn(XMLBlocks* blocks, std::size_t bytes) {
  bytes = std::max<std::size_t>(bytes, 1);
  if (!blocks || bytes > kLargestBlockItem) {
    return XMLAllocate(bytes);
  }
  const std::size_t span = kHeader + RoundUp8(bytes) + kRedZone;
  char* at;
  if (span <= static_cast<std::size_t>(blocks->limit - blocks->cursor)) {
    at = blocks->cursor;
    blocks->cursor += span;
    blocks->last = at + kHeader;
  } else if (span > blocks->nextChunk / 4) {
    // A big item gets a chunk of its own; the current chunk stays in use.
    at = blocks->NewChunk(span);
  } else {
    at = blocks->NewChunk(blocks->nextChunk);
    blocks->cursor = at + span;
    blocks->limit = at + blocks->nextChunk;
    blocks->last = at + kHeader;
    blocks->nextChunk = std::min(blocks->nextChunk * 2, XMLBlocks::kLargestChunk);
  }
  void* item = at + kHeader;
  WriteHeader(item, bytes, kBlockItem);
  Unpoison(item, bytes);
  return item;
}

void XMLShrinkLast(XMLBlocks* blocks, void* item, std::size_t bytes) {
  bytes = std::max<std::size_t>(bytes, 1);
  if (!blocks || !item || item != blocks->last) {
    return;
  }
  ItemHeader header = ReadHeader(item);
  if (header.owner != kBlockItem || bytes >= header.size) {
    return;
  }
  Poison(static_cast<char*>(item) + bytes, header.size - bytes);
  WriteHeader(item, bytes, kBlockItem);
  blocks->cursor = static_cast<char*>(item) + RoundUp8(bytes) + kRedZone;
}

void XMLFreeBlocks(XMLBlocks* blocks) {
  if (!blocks) {
    return;
  }
  XMLBlocks::Chunk* chunk = blocks->chunks;
  while (chunk) {
    XMLBlocks::Chunk* next = chunk->next;
    Unpoison(chunk + 1, chunk->size);
    TreeArena()->free(chunk);
    chunk = next;
  }
  delete blocks;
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

const char16_t* XMLFindUnit(const char16_t* from, const char16_t* end, char16_t unit) {
  // The library's byte search finds the candidates; a match of the other byte of a
  // unit, or of the wanted byte inside another unit, is passed over.
  const unsigned char low = static_cast<unsigned char>(unit & 0xFF);
  const char* bytes = reinterpret_cast<const char*>(from);
  const char* bytesEnd = reinterpret_cast<const char*>(end);
  while (bytes < bytesEnd) {
    const void* hit = std::memchr(bytes, low, static_cast<std::size_t>(bytesEnd - bytes));
    if (!hit) {
      break;
    }
    const std::size_t offset = static_cast<std::size_t>(static_cast<const char*>(hit) -
                                                        reinterpret_cast<const char*>(from));
    if (from[offset / 2] == unit) {
      return from + offset / 2;
    }
    bytes = static_cast<const char*>(hit) + 1;
  }
  return end;
}

char16_t* XMLDecodeTextIn(XMLBlocks* blocks, const char16_t* text, std::size_t length) {
  if (!text || length == 0) {
    return nullptr;
  }
  // Decoding never lengthens the text.
  char16_t* out = static_cast<char16_t*>(XMLAllocateIn(blocks, (length + 1) * sizeof(char16_t)));
  std::size_t written = 0;
  std::size_t i = 0;
  const char16_t* end = text + length;
  // The next "&" and "<" at or after i (end when there is none); the runs between them
  // are copied whole.
  const char16_t* nextReference = XMLFindUnit(text, end, u'&');
  const char16_t* nextOpening = XMLFindUnit(text, end, u'<');
  while (i < length) {
    const char16_t* here = text + i;
    if (nextReference < here) {
      nextReference = XMLFindUnit(here, end, u'&');
    }
    if (nextOpening < here) {
      nextOpening = XMLFindUnit(here, end, u'<');
    }
    const char16_t* stop = std::min(nextReference, nextOpening);
    if (stop > here) {
      const std::size_t run = static_cast<std::size_t>(stop - here);
      std::memcpy(out + written, here, run * sizeof(char16_t));
      written += run;
      i += run;
      continue;
    }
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
    } else if (StartsWith(here, available, u"<!--", 4)) {
      const char16_t* close = here + 4;
      for (;;) {
        close = XMLFindUnit(close, end, u'-');
        if (close == end || StartsWith(close, static_cast<std::size_t>(end - close), u"-->", 3)) {
          break;
        }
        ++close;
      }
      if (close == end) {
        xAssertFailed("lpszData[iIndex]", "Unclosed comment in xml document");
        break;
      }
      i = static_cast<std::size_t>(close - text) + 3;
      continue;
    }
    out[written++] = text[i++];
  }
  if (written == 0) {
    XMLRelease(out);
    return nullptr;
  }
  out[written] = 0;
  XMLShrinkLast(blocks, out, (written + 1) * sizeof(char16_t));
  return out;
}

char16_t* XMLDecodeText(const char16_t* text, std::size_t length) {
  // The text ends at a zero unit within the length.
  std::size_t used = 0;
  while (text && used < length && text[used]) {
    ++used;
  }
  return XMLDecodeTextIn(nullptr, text, used);
}
