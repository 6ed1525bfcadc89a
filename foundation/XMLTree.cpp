/*
 * Builds, searches, walks and releases the element tree. A node starts as a zeroed item, from the
 * arena or cut from a parsed document's blocks, and joins the tree when it is appended to its
 * element's entry list, so lookups, iteration and release all work through that one list.
 * Ownership runs downward: an element owns its entry array, its name and what its entries point
 * to, while the parent pointer is only a link back. A tree whose root has blocks is released in
 * one sweep, any other node by node.
 */
#include "foundation/XMLTree.h"

#include "foundation/Debug.h"
#include "foundation/XMLSupport.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

// The position in this table is the section number XMLNewClearIn takes: 1 gives the pair "<PRE>"
// and "</PRE>". Clear entries keep pointers to these literals, which is why releasing an entry
// frees only its value.
const XMLClearSection XMLClearSections[XML_CLEAR_SECTION_COUNT] = {
    {u"<![CDATA[", u"]]>"}, {u"<PRE>", u"</PRE>"}, {u"<Script>", u"</Script>"},
    {u"<!--", u"-->"},      {u"<!DOCTYPE", u">"},
};

namespace {

// Indexed directly by the eXMLError value, so the order here must follow the enum.
const char* const kErrorNames[] = {
    "No error",
    "No XML data",
    "First token not start tag",
    "Missing start tag name",
    "Missing end tag name",
    "Unmatched quote",
    "Unmatched end tag",
    "Unexpected token found",
    "Invalid tag found",
    "No elements found",
    "File not found",
    "Elements nested too deeply",
};

template <typename T>
T* NewItem(XMLBlocks* blocks) {
  T* item = static_cast<T*>(XMLAllocateIn(blocks, sizeof(T)));
  // The zeroes are the starting state the rest relies on: no entries, count and capacity 0, and
  // null blocks, which XMLFreeElement takes to mean a tree without blocks.
  std::memset(static_cast<void*>(item), 0, sizeof(T));
  return item;
}

void AddEntry(XMLElement* element, eXMLEntryType type, void* item) {
  // From an empty element the capacity goes 0, 5, 10, 15, 22, 33: the fixed step rules until half
  // the capacity exceeds it.
  if (element->count == element->capacity) {
    // Half again as many once past the first steps, so that a long list of entries is
    // copied a few dozen times in all instead of once for every few entries.
    const int capacity = element->capacity + std::max(XML_ENTRY_GROWTH, element->capacity / 2);
    // The array may move here, so an XMLEntry pointer obtained earlier must not be used after an
    // entry is added. The items themselves stay where they are.
    element->entries = static_cast<XMLEntry*>(
        XMLReallocate(element->entries, sizeof(XMLEntry) * static_cast<std::size_t>(capacity)));
    element->capacity = capacity;
  }
  XMLEntry& entry = element->entries[element->count++];
  entry.type = type;
  entry.item = item;
}

// Passes every item an entry owns to release (the texts, then the item itself), except
// a child element's own content, which goes to releaseContent.
template <typename Release, typename ReleaseContent>
void ReleaseEntry(XMLEntry& entry, Release release, ReleaseContent releaseContent) {
  switch (entry.type) {
    case XML_ENTRY_ATTRIBUTE:
      release(entry.attribute->name);
      release(entry.attribute->value);
      break;
    case XML_ENTRY_ELEMENT:
      // The child's content is released here, while the element can still be read; the element
      // itself follows below with the other kinds.
      releaseContent(entry.element);
      break;
    case XML_ENTRY_TEXT:
      release(entry.text->value);
      break;
    case XML_ENTRY_CLEAR:
      release(entry.clear->value);
      break;
    case XML_ENTRY_NONE:
      break;
  }
  // The union shares its storage with item, so this frees the node of whichever kind it was. It
  // comes last because the cases above read through the same pointer.
  release(entry.item);
}

// Releases the items below an element whose blocks are about to be returned: only the
// arena items added by editing need it.
void ReleaseArenaItems(XMLElement* element) {
  for (int i = 0; i < element->count; ++i) {
    ReleaseEntry(element->entries[i], XMLReleaseArenaItem, ReleaseArenaItems);
  }
  // Even when every item listed is from the blocks, the array can be an arena item, since growing
  // it during editing moves it there.
  XMLReleaseArenaItem(element->entries);
  XMLReleaseArenaItem(element->name);
}

// Recurses through XMLEmptyElement for a child element. The slot stays in the list, marked as
// holding nothing.
void FreeEntry(XMLEntry& entry) {
  ReleaseEntry(entry, XMLRelease, XMLEmptyElement);
  entry.type = XML_ENTRY_NONE;
  entry.item = nullptr;
}

}  // namespace

const char* XMLGetErrorString(int code) {
  // The limit comes from the table's size: with twelve names, codes 0 to 11 have one, while -1 and
  // 12 give "Unknown".
  if (code < 0 || code >= static_cast<int>(sizeof(kErrorNames) / sizeof(kErrorNames[0]))) {
    return "Unknown";
  }
  return kErrorNames[code];
}

// Takes over the name and links the element to its parent, but not the parent to it: the caller
// must still store it as an entry, as XMLAddChild does.
XMLElement* XMLNewElementIn(XMLBlocks* blocks, XMLElement* parent, char16_t* ownedName,
                            bool isDeclaration) {
  XMLElement* element = NewItem<XMLElement>(blocks);
  element->name = ownedName;
  element->isDeclaration = isDeclaration ? 1 : 0;
  element->parent = parent;
  return element;
}

XMLAttribute* XMLNewAttributeIn(XMLBlocks* blocks, char16_t* ownedName, char16_t* ownedValue) {
  if (!ownedName) {
    // A name that decodes to nothing can never be found or written.
    XMLFreeText(ownedValue);
    return nullptr;
  }
  XMLAttribute* attribute = NewItem<XMLAttribute>(blocks);
  attribute->name = ownedName;
  attribute->value = ownedValue;
  return attribute;
}

XMLText* XMLNewTextIn(XMLBlocks* blocks, char16_t* ownedValue) {
  // Returning null keeps empty texts out of the tree, as XMLAddText adds an entry only for a text
  // that was made.
  if (!ownedValue) {
    return nullptr;
  }
  XMLText* text = NewItem<XMLText>(blocks);
  text->value = ownedValue;
  return text;
}

XMLClear* XMLNewClearIn(XMLBlocks* blocks, int section, char16_t* ownedValue) {
  XMLClear* clear = NewItem<XMLClear>(blocks);
  // The section indexes the table unchecked, so it must lie between 0 and XML_CLEAR_SECTION_COUNT
  // - 1. Unlike a text, a clear section with a null value is still made.
  clear->opening = XMLClearSections[section].opening;
  clear->closing = XMLClearSections[section].closing;
  clear->value = ownedValue;
  return clear;
}

XMLElement* XMLNewElement(XMLElement* parent, char16_t* ownedName, bool isDeclaration) {
  return XMLNewElementIn(nullptr, parent, ownedName, isDeclaration);
}

XMLElement* XMLAddChild(XMLElement* parent, char16_t* ownedName, bool isDeclaration) {
  XMLElement* child = XMLNewElement(parent, ownedName, isDeclaration);
  AddEntry(parent, XML_ENTRY_ELEMENT, child);
  return child;
}

void XMLAddAttribute(XMLElement* element, char16_t* ownedName, char16_t* ownedValue) {
  if (XMLAttribute* attribute = XMLNewAttributeIn(nullptr, ownedName, ownedValue)) {
    AddEntry(element, XML_ENTRY_ATTRIBUTE, attribute);
  }
}

void XMLAddText(XMLElement* element, char16_t* ownedValue) {
  if (XMLText* text = XMLNewTextIn(nullptr, ownedValue)) {
    AddEntry(element, XML_ENTRY_TEXT, text);
  }
}

void XMLAddClear(XMLElement* element, int section, char16_t* ownedValue) {
  AddEntry(element, XML_ENTRY_CLEAR, XMLNewClearIn(nullptr, section, ownedValue));
}

void XMLEmptyElement(XMLElement* element) {
  if (!element) {
    return;
  }
  for (int i = 0; i < element->count; ++i) {
    FreeEntry(element->entries[i]);
  }
  XMLRelease(element->entries);
  XMLFreeText(element->name);
  // Cleared so that the element can be filled, emptied or freed again without touching released
  // memory. The parent link stays, which lets the writer tell an emptied child from the root.
  element->entries = nullptr;
  element->name = nullptr;
  element->count = 0;
  element->capacity = 0;
}

// The parent's list is not changed, so an element still listed there must be taken out by the
// caller.
void XMLFreeElement(XMLElement* element) {
  if (!element) {
    return;
  }
  if (XMLBlocks* blocks = element->blocks) {
    // A parsed document: its blocks go at once, with the root itself.
    ReleaseArenaItems(element);
    // The blocks pointer was read into a local beforehand because the root may itself be released
    // here. The blocks go last, since the walk above reads entries and names that lie in them.
    XMLReleaseArenaItem(element);
    XMLFreeBlocks(blocks);
    return;
  }
  XMLEmptyElement(element);
  XMLRelease(element);
}

namespace {

// True when the name (null for none) begins with the prefix, case ignored; the name's
// end is found on the way.
bool NameBeginsWith(const char16_t* name, const char16_t* prefix, std::size_t length) {
  if (!name) {
    return false;
  }
  for (std::size_t i = 0; i < length; ++i) {
    // The zero check stops at the end of a shorter name: "item" matches the name "Items", but
    // "items" does not match "item".
    if (name[i] == 0 || XMLFoldCase(name[i]) != XMLFoldCase(prefix[i])) {
      return false;
    }
  }
  return true;
}

}  // namespace

XMLElement* XMLWalkPath(XMLElement* element, const char16_t* path, bool create) {
  if (!XMLCheckArgument(element, "pEntry") || !XMLCheckArgument(path, "lpszPath")) {
    return nullptr;
  }
  const char16_t* segment = path;
  if (*segment == 0) {
    return nullptr;
  }
  XMLElement* current = element;
  while (*segment) {
    const char16_t* end = segment;
    while (*end && *end != u'/') {
      ++end;
    }
    std::size_t length = static_cast<std::size_t>(end - segment);
    // A leading or doubled slash ends the walk, as in "a//b". With create set, elements added for
    // earlier segments remain.
    if (length == 0) {
      return nullptr;
    }
    XMLElement* found = nullptr;
    for (int i = 0; i < current->count && !found; ++i) {
      const XMLEntry& entry = current->entries[i];
      if (entry.type == XML_ENTRY_ELEMENT && NameBeginsWith(entry.element->name, segment, length)) {
        found = entry.element;
      }
    }
    // A child whose name merely begins with the segment counts as found, so "col" walks into an
    // existing "Color" and adds nothing.
    if (!found && create) {
      char16_t* name = XMLDecodeText(segment, length);
      if (!name) {
        return nullptr;
      }
      found = XMLAddChild(current, name, false);
    }
    if (!found) {
      return nullptr;
    }
    current = found;
    // A single trailing slash is harmless: after "a/" the next segment starts at the final zero,
    // the loop ends and the element for "a" is returned.
    segment = *end ? end + 1 : end;
  }
  return current;
}

XMLElement* XMLFindElement(XMLElement* element, const char16_t* path) {
  return XMLWalkPath(element, path, false);
}

XMLAttribute* XMLFindAttribute(XMLElement* element, const char16_t* name) {
  if (!XMLCheckArgument(element, "pEntry") || !XMLCheckArgument(name, "lpszAttrib")) {
    return nullptr;
  }
  for (int i = 0; i < element->count; ++i) {
    const XMLEntry& entry = element->entries[i];
    if (entry.type != XML_ENTRY_ATTRIBUTE) {
      continue;
    }
    // The whole names, case ignored, in one pass.
    const char16_t* a = entry.attribute->name;
    const char16_t* b = name;
    // Needs no check for the end of b, since its zero differs from any unit of a still being
    // compared.
    while (*a && XMLFoldCase(*a) == XMLFoldCase(*b)) {
      ++a;
      ++b;
    }
    // Both must have ended: "id" against "ID2" stops with a finished and b at "2", which is no
    // match.
    if (*a == 0 && *b == 0) {
      return entry.attribute;
    }
  }
  return nullptr;
}

XMLEntry* XMLGetNextEntry(XMLElement* element, int* index) {
  if (!XMLCheckArgument(element, "pEntry") || !XMLCheckArgument(index, "pnIndex") || *index < 0 ||
      *index >= element->count) {
    return nullptr;
  }
  return &element->entries[(*index)++];
}

namespace {

// The next entry of one kind at or after *index; the index is left after it.
XMLEntry* NextEntryOfType(XMLElement* element, int* index, eXMLEntryType type) {
  if (!XMLCheckArgument(element, "pEntry") || !XMLCheckArgument(index, "pnIndex") || *index < 0) {
    return nullptr;
  }
  // For an attribute, an element, a text and an element, asking for elements from 0 returns entry
  // 1 and leaves 2, then returns entry 3 and leaves 4, then gives null.
  while (*index < element->count) {
    XMLEntry& entry = element->entries[(*index)++];
    if (entry.type == type) {
      return &entry;
    }
  }
  return nullptr;
}

}  // namespace

// Entries of other kinds are stepped over for good, so walking the attributes as well takes an
// index of its own.
XMLElement* XMLGetNextElement(XMLElement* element, int* index) {
  XMLEntry* entry = NextEntryOfType(element, index, XML_ENTRY_ELEMENT);
  return entry ? entry->element : nullptr;
}

XMLAttribute* XMLGetNextAttribute(XMLElement* element, int* index) {
  XMLEntry* entry = NextEntryOfType(element, index, XML_ENTRY_ATTRIBUTE);
  return entry ? entry->attribute : nullptr;
}
