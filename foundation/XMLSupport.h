#pragma once
// Helpers shared by the XML parser, writer and file object: the arena allocation of
// tree memory and the case-insensitive comparison that names and paths use (only A-Z
// and a-z fold, as in the platform's wide case-insensitive comparison).

#include <cstddef>

// Allocation of tree items from the "orin" arena. A failed allocation throws
// std::bad_alloc. Every item carries a small header telling whether it came from the
// arena or from a document's blocks (below), so that XMLReallocate and XMLRelease take
// either kind: an item of a document's blocks is never passed to the arena; released
// singly it is simply no longer used (poisoned under AddressSanitizer), and one grown
// by XMLReallocate moves to the arena.
void* XMLAllocate(std::size_t bytes);
void* XMLReallocate(void* block, std::size_t bytes);
void XMLRelease(void* block);

// The memory of one parsed document: big chunks from the arena that the parser's items
// are cut from one after another, all returned at once by XMLFreeBlocks. Under
// AddressSanitizer every item lies between poisoned zones, so an overflow out of an
// item, a use of a released item and a second release are reported.
struct XMLBlocks;
// Blocks whose first chunk holds about the expected bytes (bounded both ways).
XMLBlocks* XMLNewBlocks(std::size_t expectedBytes);
// An item of the given size from the blocks (8-byte aligned).
void* XMLAllocateIn(XMLBlocks* blocks, std::size_t bytes);
// Gives back the end of the item allocated last from the blocks, keeping its first
// bytes (at least 1); does nothing for any other item.
void XMLShrinkLast(XMLBlocks* blocks, void* item, std::size_t bytes);
// Returns every chunk; the items cut from them must not be used any more.
void XMLFreeBlocks(XMLBlocks* blocks);
// XMLDecodeText (foundation/XMLTree.h) with the result cut from the blocks (from the
// arena when blocks is null); the text holds no zero unit within the length.
char16_t* XMLDecodeTextIn(XMLBlocks* blocks, const char16_t* text, std::size_t length);
// The first unit equal to the given one in [from, end), or end.
const char16_t* XMLFindUnit(const char16_t* from, const char16_t* end, char16_t unit);
// Diagnostics: arena items handed out and not yet released (the whole process), and
// the bytes of the chunks that blocks hold.
long XMLArenaItemsInUse();
std::size_t XMLBlocksBytes(const XMLBlocks* blocks);
// XMLRelease for an item about to go with its blocks: arena items are released, items
// of blocks are left as they are.
void XMLReleaseArenaItem(void* block);

// Reports the assertion named after a null argument; true when the pointer is set.
bool XMLCheckArgument(const void* pointer, const char* name);

inline char16_t XMLFoldCase(char16_t c) {
  return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

// True when text (of textLength units) begins with prefix (of prefixLength units),
// case ignored.
bool XMLBeginsWithNoCase(const char16_t* text, std::size_t textLength, const char16_t* prefix,
                         std::size_t prefixLength);
