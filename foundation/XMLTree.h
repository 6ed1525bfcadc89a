#pragma once
// The tree behind cXMLFile: elements holding attributes, child elements, texts and
// clear sections in one list in document order, and the free functions that parse,
// search and write it.
//
// The parser is the engine's own forgiving one: an element left open is closed by a
// following start tag of its own name or by an enclosing end tag, end tags match by
// case-insensitive prefix, and errors are reported by a code (eXMLError) and a line.
// Every name, value and text is UTF-16 and zero-terminated. A parsed document's items
// are cut from blocks that its root owns (foundation/XMLSupport.h), released together
// when the root is freed; items added or replaced later by editing come from the "orin"
// memory arena. XMLFreeElement releases an element with everything below it.

#include <cstddef>
#include <string>

enum eXMLEntryType {
  XML_ENTRY_NONE = 0,
  XML_ENTRY_ATTRIBUTE = 1,
  XML_ENTRY_ELEMENT = 2,
  XML_ENTRY_TEXT = 3,
  XML_ENTRY_CLEAR = 4,
};

enum eXMLError {
  XML_ERROR_NONE = 0,
  XML_ERROR_NO_DATA = 1,
  XML_ERROR_FIRST_TOKEN_NOT_START_TAG = 2,
  XML_ERROR_MISSING_START_TAG_NAME = 3,
  XML_ERROR_MISSING_END_TAG_NAME = 4,
  XML_ERROR_UNMATCHED_QUOTE = 5,
  XML_ERROR_UNMATCHED_END_TAG = 6,
  XML_ERROR_UNEXPECTED_TOKEN = 7,
  XML_ERROR_INVALID_TAG = 8,
  XML_ERROR_NO_ELEMENTS = 9,
  XML_ERROR_FILE_NOT_FOUND = 10,
  // Elements nested deeper than XML_MAX_DEPTH: refused so that no input can exhaust
  // the stack of the recursive parse, free and write.
  XML_ERROR_NESTED_TOO_DEEPLY = 11,
};

// Deepest element nesting the parser accepts (the document root counts as level 1).
constexpr int XML_MAX_DEPTH = 256;

struct XMLElement;
struct XMLBlocks;

struct XMLAttribute {
  char16_t* name;   // never null or empty
  char16_t* value;  // null for an attribute written without "=" (or with an empty value)
};

struct XMLText {
  char16_t* value;  // never null or empty
};

struct XMLClear {
  const char16_t* opening;  // points into XMLClearSections
  const char16_t* closing;  // points into XMLClearSections
  char16_t* value;          // the decoded content; null when it is empty
};

struct XMLEntry {
  eXMLEntryType type;
  union {
    void* item;
    XMLAttribute* attribute;
    XMLElement* element;
    XMLText* text;
    XMLClear* clear;
  };
};

struct XMLElement {
  char16_t* name;     // null for the document root and for emptied elements
  int count;          // entries in use
  int capacity;       // entries allocated; grows by half, at least by XML_ENTRY_GROWTH
  int isDeclaration;  // opened by "<?"
  XMLEntry* entries;
  XMLElement* parent;  // null for the document root
  XMLBlocks* blocks;   // the memory of a parsed document: set on its root only, else null
};

constexpr int XML_ENTRY_GROWTH = 5;

// The sections whose content is taken verbatim (opening and closing text).
struct XMLClearSection {
  const char16_t* opening;
  const char16_t* closing;
};
constexpr int XML_CLEAR_SECTION_COUNT = 5;
extern const XMLClearSection XMLClearSections[XML_CLEAR_SECTION_COUNT];

struct XMLParseResults {
  int error = XML_ERROR_NONE;
  int line = 0;    // on an error: 1 + the line feeds before the error position
  int column = 0;  // on an error: 1 + the units since the last line feed
};

// Parses zero-terminated UTF-16 text. Returns the nameless document root, or null on
// an error (the results then hold the code and its place). Free with XMLFreeElement.
XMLElement* XMLParse(const char16_t* text, XMLParseResults* results);
// The same for a text of the given length: text[length] is its first zero unit.
XMLElement* XMLParse(const char16_t* text, std::size_t length, XMLParseResults* results);

// The name of an error code; "Unknown" for a code that has none.
const char* XMLGetErrorString(int code);

// Lookups. XMLFindElement matches each "/"-separated segment as a case-insensitive
// prefix of a child's name (first match, no backtracking); XMLFindAttribute matches
// the whole name, case ignored.
XMLElement* XMLFindElement(XMLElement* element, const char16_t* path);
XMLAttribute* XMLFindAttribute(XMLElement* element, const char16_t* name);
// XMLFindElement's walk; with create set, a missing element on the way is added
// (its name decoded as text). Null for an empty segment.
XMLElement* XMLWalkPath(XMLElement* element, const char16_t* path, bool create);

// Iteration from *index: the next entry of any kind, the next child element or the
// next attribute at or after the index; the index is left after the item returned.
XMLEntry* XMLGetNextEntry(XMLElement* element, int* index);
XMLElement* XMLGetNextElement(XMLElement* element, int* index);
XMLAttribute* XMLGetNextAttribute(XMLElement* element, int* index);

// The document as text: the declaration line, then the tree. An indentation of -1
// writes without layout; 0 or more is the number of tabs before the root's children.
std::u16string XMLCreateString(const XMLElement* root, int indentation);

// Building and releasing trees (used by the parser and the editing calls of cXMLFile).
XMLElement* XMLNewElement(XMLElement* parent, char16_t* ownedName, bool isDeclaration);
XMLElement* XMLAddChild(XMLElement* parent, char16_t* ownedName, bool isDeclaration);
void XMLAddAttribute(XMLElement* element, char16_t* ownedName, char16_t* ownedValue);
void XMLAddText(XMLElement* element, char16_t* ownedValue);
void XMLAddClear(XMLElement* element, int section, char16_t* ownedValue);
// The items alone, cut from a document's blocks (from the arena when blocks is null):
// the parser gathers an element's entries before it stores them. An attribute without
// a name and a text without a value are not made (null; the value is released).
XMLElement* XMLNewElementIn(XMLBlocks* blocks, XMLElement* parent, char16_t* ownedName,
                            bool isDeclaration);
XMLAttribute* XMLNewAttributeIn(XMLBlocks* blocks, char16_t* ownedName, char16_t* ownedValue);
XMLText* XMLNewTextIn(XMLBlocks* blocks, char16_t* ownedValue);
XMLClear* XMLNewClearIn(XMLBlocks* blocks, int section, char16_t* ownedValue);
// Releases the name and every entry, leaving a nameless element without entries.
void XMLEmptyElement(XMLElement* element);
// Empties the element and frees it.
void XMLFreeElement(XMLElement* element);

// Text decoding: the five named references, "&#n;" and "&#xh;" references and the
// removal of comments. Returns an arena string, or null when nothing is left.
char16_t* XMLDecodeText(const char16_t* text, std::size_t length);
// An arena copy of the first length units (null for none).
char16_t* XMLCopyText(const char16_t* text, std::size_t length);
void XMLFreeText(char16_t* text);
std::size_t XMLTextLength(const char16_t* text);
