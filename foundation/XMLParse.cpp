// The forgiving XML parser: two tokenisers (one inside tags, one between them) and a
// recursive element parse that closes open elements by a following start tag of the
// same name or by an enclosing end tag.

#include "foundation/Debug.h"
#include "foundation/XMLSupport.h"
#include "foundation/XMLTree.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

enum TokenKind {
  TOKEN_END,
  TOKEN_CLEAR,
  TOKEN_QUOTED,
  TOKEN_SHORT_CLOSE,
  TOKEN_END_TAG,
  TOKEN_DECLARATION,
  TOKEN_TAG_START,
  TOKEN_EQUALS,
  TOKEN_TAG_CLOSE,
  TOKEN_WORD,
};

struct Token {
  TokenKind kind = TOKEN_END;
  const char16_t* start = nullptr;
  std::size_t length = 0;
  int clearSection = 0;
};

// What the tokenisers ask of a unit below U+0080, looked up instead of compared.
enum UnitClass : unsigned char {
  UNIT_BLANK = 1,      // tab, line feed, carriage return, space
  UNIT_ENDS_WORD = 2,  // zero, a blank, "<", "=", ">" and "/" (which ends one before ">")
};

struct UnitClasses {
  unsigned char of[128] = {};
  constexpr UnitClasses() {
    for (char16_t c : {u'\t', u'\n', u'\r', u' '}) {
      of[c] = UNIT_BLANK | UNIT_ENDS_WORD;
    }
    for (char16_t c : {u'\0', u'<', u'=', u'>', u'/'}) {
      of[c] = UNIT_ENDS_WORD;
    }
  }
};
constexpr UnitClasses kUnitClasses;

bool HasClass(char16_t c, unsigned char unitClass) {
  return c < 128 && (kUnitClasses.of[c] & unitClass) != 0;
}

bool IsBlank(char16_t c) { return HasClass(c, UNIT_BLANK); }

bool StartsWithNoCase(const char16_t* text, const char16_t* prefix) {
  for (; *prefix; ++text, ++prefix) {
    if (*text == 0 || XMLFoldCase(*text) != XMLFoldCase(*prefix)) {
      return false;
    }
  }
  return true;
}

bool StartsWith(const char16_t* text, const char16_t* prefix) {
  for (; *prefix; ++text, ++prefix) {
    if (*text != *prefix) {
      return false;
    }
  }
  return true;
}

// The first place of needle in [text, end), or null.
const char16_t* FindText(const char16_t* text, const char16_t* end, const char16_t* needle) {
  for (;; ++text) {
    text = XMLFindUnit(text, end, needle[0]);
    if (text == end) {
      return nullptr;
    }
    if (StartsWith(text, needle)) {
      return text;
    }
  }
}

enum AttributeState { EXPECT_NAME, AFTER_NAME, EXPECT_VALUE };

// Where the reading of a start tag's attributes is: what comes next, and the name read
// last.
struct AttributeReading {
  AttributeState state = EXPECT_NAME;
  Token name;
};

// What one token does to the element being parsed.
enum TokenOutcome {
  STEP_FAILED,            // an error or the end of the text: every enclosing parse ends
  STEP_ELEMENT_COMPLETE,  // the element is complete
  STEP_TAG_CLOSED,        // the start tag is closed: the element's content follows
  STEP_READ_ON,           // the next token follows
};

// What a parsed child leaves its parent with.
enum ChildOutcome {
  CHILD_FAILED,      // an error or the end of the text: every enclosing parse ends
  ELEMENT_COMPLETE,  // a pending end or start tag closed the parent as well
  CONTENT_GOES_ON,   // the parent reads on
};

// The parser builds the tree from the document's blocks. The entries of the elements
// still open wait on one stack and go to their element, in one piece, when its parse
// ends.
class Parser {
 public:
  Parser(const char16_t* text, std::size_t length, XMLBlocks* blocks)
      : m_text(text), m_end(text + length), m_pos(text), m_blocks(blocks) {}

  // Parses one element; false ends the parse of every enclosing element too (an error,
  // or simply the end of the text).
  bool ParseElement(XMLElement* element, bool insideTag, bool documentRoot, int depth) {
    const std::size_t mark = m_entries.size();
    bool goesOn = ParseContent(element, insideTag, documentRoot, depth);
    CommitEntries(element, mark);
    return goesOn;
  }

  XMLElement* NewElement(XMLElement* parent, char16_t* name, bool isDeclaration) {
    return XMLNewElementIn(m_blocks, parent, name, isDeclaration);
  }

  void Results(XMLParseResults* results) const {
    results->error = m_error;
    results->line = 0;
    results->column = 0;
    if (m_error != XML_ERROR_NONE) {
      int line = 1;
      const char16_t* lineStart = m_text;
      for (const char16_t* p = m_text; p < m_errorPos; ++p) {
        if (*p == u'\n') {
          ++line;
          lineStart = p + 1;
        }
      }
      results->line = line;
      results->column = static_cast<int>(m_errorPos - lineStart) + 1;
    }
  }

  int Error() const { return m_error; }

 private:
  void Fail(int code, const char16_t* where) {
    if (m_error == XML_ERROR_NONE) {
      m_error = code;
      m_errorPos = where;
    }
  }

  void SkipBlanks() {
    while (IsBlank(*m_pos)) {
      ++m_pos;
    }
  }

  char16_t* Decode(const char16_t* text, std::size_t length) {
    return XMLDecodeTextIn(m_blocks, text, length);
  }

  void AddEntry(eXMLEntryType type, void* item) {
    if (item) {
      m_entries.push_back(XMLEntry{type, {item}});
    }
  }

  XMLElement* AddChild(XMLElement* parent, const Token& name, bool isDeclaration) {
    XMLElement* child = NewElement(parent, Decode(name.start, name.length), isDeclaration);
    AddEntry(XML_ENTRY_ELEMENT, child);
    return child;
  }

  void AddAttribute(char16_t* name, char16_t* value) {
    AddEntry(XML_ENTRY_ATTRIBUTE, XMLNewAttributeIn(m_blocks, name, value));
  }

  // The element's entries: as many places as growing one by one would have made.
  void CommitEntries(XMLElement* element, std::size_t mark) {
    const int count = static_cast<int>(m_entries.size() - mark);
    if (count == 0) {
      return;
    }
    int capacity = 0;
    while (capacity < count) {
      capacity += std::max(XML_ENTRY_GROWTH, capacity / 2);
    }
    element->entries = static_cast<XMLEntry*>(
        XMLAllocateIn(m_blocks, sizeof(XMLEntry) * static_cast<std::size_t>(capacity)));
    std::memcpy(static_cast<void*>(element->entries), &m_entries[mark],
                sizeof(XMLEntry) * static_cast<std::size_t>(count));
    element->count = count;
    element->capacity = capacity;
    m_entries.resize(mark);
  }

  bool ParseContent(XMLElement* element, bool insideTag, bool documentRoot, int depth);
  bool SkipLeadingDeclarations(Token& token);
  TokenOutcome ReadTagToken(XMLElement* element, const Token& token, AttributeReading& attributes);
  TokenOutcome ReadContentToken(XMLElement* element, const Token& token,
                                const char16_t*& pendingText, int depth);
  TokenOutcome ReadStartTag(XMLElement* element, bool isDeclaration, int depth);
  TokenOutcome ReadEndTag(XMLElement* element);
  TokenOutcome ReadClearSection(const Token& token);
  Token General();
  Token Content();
  void FlushText(const char16_t*& pendingText, const char16_t* end);
  ChildOutcome ParseChildren(XMLElement* element, XMLElement* child, int depth);
  ChildOutcome ParseNewChild(XMLElement* element, const Token& name, bool isDeclaration, int depth);

  // The length of a declaration's attribute name or value without its closing "?" (the
  // "?" of "?>").
  static std::size_t WithoutDeclarationMark(const XMLElement* element, const char16_t* text,
                                            std::size_t length) {
    if (element->isDeclaration && length > 0 && text[length - 1] == u'?') {
      return length - 1;
    }
    return length;
  }

  // True when the token begins with the element's name, case ignored.
  static bool NameBeginsWith(const Token& token, const XMLElement* element) {
    const char16_t* name = element->name;
    if (!name) {
      return false;
    }
    for (std::size_t i = 0; name[i]; ++i) {
      if (i == token.length || XMLFoldCase(token.start[i]) != XMLFoldCase(name[i])) {
        return false;
      }
    }
    return true;
  }

  const char16_t* m_text;
  const char16_t* m_end;  // the text's terminating zero
  const char16_t* m_pos;
  XMLBlocks* m_blocks;
  std::vector<XMLEntry> m_entries;
  int m_error = XML_ERROR_NONE;
  const char16_t* m_errorPos = nullptr;
  Token m_pendingEnd;
  Token m_pendingStart;
  bool m_hasPendingEnd = false;
  bool m_hasPendingStart = false;
};

// The tokeniser inside tags, for tag names, and for the first token of the document.
Token Parser::General() {
  SkipBlanks();
  Token token;
  token.start = m_pos;
  if (*m_pos == 0) {
    return token;
  }
  // Every section opens with "<"; other tokens skip the comparisons.
  for (int i = 0; *m_pos == u'<' && i < XML_CLEAR_SECTION_COUNT; ++i) {
    if (StartsWithNoCase(m_pos, XMLClearSections[i].opening)) {
      m_pos += XMLTextLength(XMLClearSections[i].opening);
      token.kind = TOKEN_CLEAR;
      token.clearSection = i;
      token.length = static_cast<std::size_t>(m_pos - token.start);
      return token;
    }
  }
  char16_t c = *m_pos;
  if (c == u'"' || c == u'\'') {
    const char16_t* end = XMLFindUnit(m_pos + 1, m_end, c);
    if (end == m_end) {
      Fail(XML_ERROR_UNMATCHED_QUOTE, m_pos);
      m_pos = end;
      token.kind = TOKEN_END;
      return token;
    }
    m_pos = end + 1;
    token.kind = TOKEN_QUOTED;
    token.length = static_cast<std::size_t>(m_pos - token.start);
    SkipBlanks();
    return token;
  }
  if (c == u'/' && m_pos[1] == u'>') {
    token.kind = TOKEN_SHORT_CLOSE;
    m_pos += 2;
  } else if (c == u'<' && m_pos[1] == u'/') {
    token.kind = TOKEN_END_TAG;
    m_pos += 2;
  } else if (c == u'<' && m_pos[1] == u'?') {
    token.kind = TOKEN_DECLARATION;
    m_pos += 2;
  } else if (c == u'<') {
    token.kind = TOKEN_TAG_START;
    m_pos += 1;
  } else if (c == u'=') {
    token.kind = TOKEN_EQUALS;
    m_pos += 1;
  } else if (c == u'>') {
    token.kind = TOKEN_TAG_CLOSE;
    m_pos += 1;
  } else {
    const char16_t* end = m_pos;
    for (;; ++end) {
      if (HasClass(*end, UNIT_ENDS_WORD) && (*end != u'/' || end[1] == u'>')) {
        break;
      }
    }
    token.kind = TOKEN_WORD;
    token.length = static_cast<std::size_t>(end - m_pos);
    m_pos = IsBlank(*end) ? end + 1 : end;
    return token;
  }
  token.length = static_cast<std::size_t>(m_pos - token.start);
  return token;
}

// The tokeniser between tags: text runs up to the next "<" that begins no comment, and
// comments inside it stay part of the text.
Token Parser::Content() {
  SkipBlanks();
  Token token;
  token.start = m_pos;
  if (*m_pos == 0) {
    return token;
  }
  if (*m_pos == u'<' && !StartsWith(m_pos, u"<!--")) {
    if (m_pos[1] == u'/') {
      token.kind = TOKEN_END_TAG;
      m_pos += 2;
    } else if (m_pos[1] == u'?') {
      token.kind = TOKEN_DECLARATION;
      m_pos += 2;
    } else {
      token.kind = TOKEN_TAG_START;
      m_pos += 1;
    }
    token.length = static_cast<std::size_t>(m_pos - token.start);
    return token;
  }
  const char16_t* end = m_pos;
  for (;;) {
    end = XMLFindUnit(end, m_end, u'<');
    if (end == m_end || !StartsWith(end, u"<!--")) {
      break;
    }
    const char16_t* close = FindText(end + 4, m_end, u"-->");
    end = close ? close + 3 : m_end;
  }
  token.kind = TOKEN_WORD;
  token.length = static_cast<std::size_t>(end - m_pos);
  m_pos = end;
  return token;
}

void Parser::FlushText(const char16_t*& pendingText, const char16_t* end) {
  if (!pendingText) {
    return;
  }
  while (end > pendingText && IsBlank(end[-1])) {
    --end;
  }
  AddEntry(
      XML_ENTRY_TEXT,
      XMLNewTextIn(m_blocks, Decode(pendingText, static_cast<std::size_t>(end - pendingText))));
  pendingText = nullptr;
}

// Parses a child that was just added, then every sibling that a pending start tag opens
// below this element.
ChildOutcome Parser::ParseNewChild(XMLElement* element, const Token& name, bool isDeclaration,
                                   int depth) {
  XMLElement* child = AddChild(element, name, isDeclaration);
  return ParseChildren(element, child, depth);
}

ChildOutcome Parser::ParseChildren(XMLElement* element, XMLElement* child, int depth) {
  for (;;) {
    if (!ParseElement(child, true, false, depth + 1)) {
      return CHILD_FAILED;
    }
    if (m_hasPendingEnd) {
      if (!element->name) {
        Fail(XML_ERROR_UNMATCHED_END_TAG, m_pendingEnd.start);
        return CHILD_FAILED;
      }
      if (NameBeginsWith(m_pendingEnd, element)) {
        m_hasPendingEnd = false;
      }
      return ELEMENT_COMPLETE;
    }
    if (m_hasPendingStart) {
      if (NameBeginsWith(m_pendingStart, element)) {
        return ELEMENT_COMPLETE;  // the start tag opens a sibling further up
      }
      m_hasPendingStart = false;
      child = AddChild(element, m_pendingStart, false);
      continue;
    }
    return CONTENT_GOES_ON;
  }
}

bool Parser::ParseContent(XMLElement* element, bool insideTag, bool documentRoot, int depth) {
  if (depth > XML_MAX_DEPTH) {
    Fail(XML_ERROR_NESTED_TOO_DEEPLY, m_pos);
    return false;
  }
  const char16_t* pendingText = nullptr;
  AttributeReading attributes;
  Token token;
  bool haveToken = false;
  if (documentRoot) {
    if (!SkipLeadingDeclarations(token)) {
      return false;
    }
    haveToken = true;
  }
  for (;;) {
    if (!haveToken) {
      token = insideTag ? General() : Content();
    }
    haveToken = false;
    if (token.kind == TOKEN_END) {
      return false;
    }
    const TokenOutcome outcome = insideTag ? ReadTagToken(element, token, attributes)
                                           : ReadContentToken(element, token, pendingText, depth);
    switch (outcome) {
      case STEP_FAILED:
        return false;
      case STEP_ELEMENT_COMPLETE:
        return true;
      case STEP_TAG_CLOSED:
        insideTag = false;
        break;
      case STEP_READ_ON:
        break;
    }
  }
}

// Reads past the declarations before the document's first element; leaves the token
// after them in `token`. False at the end of the text inside a declaration.
bool Parser::SkipLeadingDeclarations(Token& token) {
  token = General();
  while (token.kind == TOKEN_DECLARATION) {
    do {
      token = General();
    } while (token.kind != TOKEN_TAG_CLOSE && token.kind != TOKEN_END);
    if (token.kind == TOKEN_END) {
      return false;
    }
    token = General();
  }
  return true;
}

// A token inside the element's start tag: an attribute's name, "=" or value, or the
// tag's close.
TokenOutcome Parser::ReadTagToken(XMLElement* element, const Token& token,
                                  AttributeReading& attributes) {
  switch (attributes.state) {
    case EXPECT_NAME:
      if (token.kind == TOKEN_WORD) {
        attributes.name = token;
        attributes.state = AFTER_NAME;
        return STEP_READ_ON;
      }
      if (token.kind == TOKEN_TAG_CLOSE) {
        return STEP_TAG_CLOSED;
      }
      if (token.kind == TOKEN_SHORT_CLOSE) {
        return STEP_ELEMENT_COMPLETE;
      }
      break;
    case AFTER_NAME:
      if (token.kind == TOKEN_WORD) {
        // The name before had no value.
        AddAttribute(Decode(attributes.name.start, attributes.name.length), nullptr);
        attributes.name = token;
        return STEP_READ_ON;
      }
      if (token.kind == TOKEN_TAG_CLOSE || token.kind == TOKEN_SHORT_CLOSE) {
        const std::size_t length =
            WithoutDeclarationMark(element, attributes.name.start, attributes.name.length);
        if (length > 0) {
          AddAttribute(Decode(attributes.name.start, length), nullptr);
        }
        if (token.kind == TOKEN_SHORT_CLOSE) {
          return STEP_ELEMENT_COMPLETE;
        }
        attributes.state = EXPECT_NAME;
        return STEP_TAG_CLOSED;
      }
      if (token.kind == TOKEN_EQUALS) {
        attributes.state = EXPECT_VALUE;
        return STEP_READ_ON;
      }
      break;
    case EXPECT_VALUE:
      if (token.kind == TOKEN_WORD || token.kind == TOKEN_QUOTED) {
        const char16_t* value = token.start;
        std::size_t length = WithoutDeclarationMark(element, value, token.length);
        if (token.kind == TOKEN_QUOTED) {
          value += 1;
          length -= 2;
        }
        char16_t* name = Decode(attributes.name.start, attributes.name.length);
        AddAttribute(name, Decode(value, length));
        attributes.state = EXPECT_NAME;
        return STEP_READ_ON;
      }
      break;
  }
  Fail(XML_ERROR_UNEXPECTED_TOKEN, token.start);
  return STEP_FAILED;
}

// A token between the element's tags: text, a child's start tag, the end tag or a clear
// section.
TokenOutcome Parser::ReadContentToken(XMLElement* element, const Token& token,
                                      const char16_t*& pendingText, int depth) {
  switch (token.kind) {
    case TOKEN_WORD:
    case TOKEN_QUOTED:
    case TOKEN_EQUALS:
      if (!pendingText) {
        pendingText = token.start;
      }
      return STEP_READ_ON;
    case TOKEN_TAG_START:
    case TOKEN_DECLARATION:
      FlushText(pendingText, token.start);
      return ReadStartTag(element, token.kind == TOKEN_DECLARATION, depth);
    case TOKEN_END_TAG:
      FlushText(pendingText, token.start);
      return ReadEndTag(element);
    case TOKEN_TAG_CLOSE:
    case TOKEN_SHORT_CLOSE:
      Fail(XML_ERROR_UNEXPECTED_TOKEN, token.start);
      return STEP_FAILED;
    case TOKEN_CLEAR:
      FlushText(pendingText, token.start);
      return ReadClearSection(token);
    case TOKEN_END:
      break;
  }
  return STEP_FAILED;
}

// After "<" or "<?": the tag's name, then the child it opens (a sibling when the name
// begins with the element's own).
TokenOutcome Parser::ReadStartTag(XMLElement* element, bool isDeclaration, int depth) {
  Token name = General();
  if (name.kind != TOKEN_WORD) {
    Fail(XML_ERROR_MISSING_START_TAG_NAME, name.start);
    return STEP_FAILED;
  }
  if (NameBeginsWith(name, element)) {
    // A start tag of this element's own name opens its next sibling.
    m_pendingStart = name;
    m_hasPendingStart = true;
    return STEP_ELEMENT_COMPLETE;
  }
  switch (ParseNewChild(element, name, isDeclaration, depth)) {
    case CHILD_FAILED:
      return STEP_FAILED;
    case ELEMENT_COMPLETE:
      return STEP_ELEMENT_COMPLETE;
    case CONTENT_GOES_ON:
      break;
  }
  return STEP_READ_ON;
}

// After "</": the name and ">". An end tag of another name closes this element and waits
// for an enclosing one.
TokenOutcome Parser::ReadEndTag(XMLElement* element) {
  Token name = General();
  if (name.kind != TOKEN_WORD) {
    Fail(XML_ERROR_MISSING_END_TAG_NAME, name.start);
    return STEP_FAILED;
  }
  Token close = General();
  if (close.kind != TOKEN_TAG_CLOSE) {
    Fail(XML_ERROR_MISSING_END_TAG_NAME, close.start);
    return STEP_FAILED;
  }
  if (!element->name) {
    Fail(XML_ERROR_UNMATCHED_END_TAG, name.start);
    return STEP_FAILED;
  }
  if (!NameBeginsWith(name, element)) {
    m_pendingEnd = name;
    m_hasPendingEnd = true;
  }
  return STEP_ELEMENT_COMPLETE;
}

// A clear section's text, kept as it is up to its closing.
TokenOutcome Parser::ReadClearSection(const Token& token) {
  const XMLClearSection& section = XMLClearSections[token.clearSection];
  const char16_t* close = FindText(m_pos, m_end, section.closing);
  if (!close) {
    Fail(XML_ERROR_UNMATCHED_END_TAG, token.start);
    return STEP_FAILED;
  }
  AddEntry(XML_ENTRY_CLEAR, XMLNewClearIn(m_blocks, token.clearSection,
                                          Decode(m_pos, static_cast<std::size_t>(close - m_pos))));
  m_pos = close + XMLTextLength(section.closing);
  return STEP_READ_ON;
}

}  // namespace

XMLElement* XMLParse(const char16_t* text, XMLParseResults* results) {
  XMLCheckArgument(text, "pXML");
  return XMLParse(text ? text : u"", XMLTextLength(text), results);
}

XMLElement* XMLParse(const char16_t* text, std::size_t length, XMLParseResults* results) {
  // A document takes a few bytes of tree for every unit of text; the chunks after the
  // first double, so a first guess on the low side costs little.
  XMLBlocks* blocks = XMLNewBlocks(length * 4);
  XMLElement* root = nullptr;
  Parser parser(text, length, blocks);
  try {
    root = parser.NewElement(nullptr, nullptr, false);
    root->blocks = blocks;
    parser.ParseElement(root, false, true, 1);
  } catch (...) {
    XMLFreeBlocks(blocks);
    throw;
  }
  if (results) {
    parser.Results(results);
  }
  if (parser.Error() != XML_ERROR_NONE) {
    XMLFreeElement(root);
    return nullptr;
  }
  return root;
}
