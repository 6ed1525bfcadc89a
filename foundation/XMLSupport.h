#pragma once
// Helpers shared by the XML parser, writer and file object: the arena allocation of
// tree memory and the case-insensitive comparison that names and paths use (only A-Z
// and a-z fold, as in the platform's wide case-insensitive comparison).

#include <cstddef>

// Allocation from the "orin" arena. A failed allocation throws std::bad_alloc.
void* XMLAllocate(std::size_t bytes);
void* XMLReallocate(void* block, std::size_t bytes);
void XMLRelease(void* block);

// Reports the assertion named after a null argument; true when the pointer is set.
bool XMLCheckArgument(const void* pointer, const char* name);

inline char16_t XMLFoldCase(char16_t c) {
  return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

// True when text (of textLength units) begins with prefix (of prefixLength units),
// case ignored.
bool XMLBeginsWithNoCase(const char16_t* text, std::size_t textLength, const char16_t* prefix,
                         std::size_t prefixLength);
