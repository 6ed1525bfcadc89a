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
  Token General();
  Token Content();
  void FlushText(const char16_t*& pendingText, const char16_t* end);
  ChildOutcome ParseChildren(XMLElement* element, XMLElement* child, int depth);
  ChildOutcome ParseNewChild(XMLElement* element, const Token& name, bool isDeclaration, int depth);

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
  AttributeState state = EXPECT_NAME;
  Token attributeName;
  Token token;
  bool haveToken = false;

  if (documentRoot) {
    // Leading declarations are dropped.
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

    if (insideTag) {
      switch (state) {
        case EXPECT_NAME:
          if (token.kind == TOKEN_WORD) {
            attributeName = token;
            state = AFTER_NAME;
          } else if (token.kind == TOKEN_TAG_CLOSE) {
            insideTag = false;
          } else if (token.kind == TOKEN_SHORT_CLOSE) {
            return true;
          } else {
            Fail(XML_ERROR_UNEXPECTED_TOKEN, token.start);
            return false;
          }
          break;
        case AFTER_NAME:
          if (token.kind == TOKEN_WORD) {
            AddAttribute(Decode(attributeName.start, attributeName.length), nullptr);
            attributeName = token;
          } else if (token.kind == TOKEN_TAG_CLOSE || token.kind == TOKEN_SHORT_CLOSE) {
            std::size_t length = attributeName.length;
            if (element->isDeclaration && length > 0 && attributeName.start[length - 1] == u'?') {
              --length;
            }
            if (length > 0) {
              AddAttribute(Decode(attributeName.start, length), nullptr);
            }
            if (token.kind == TOKEN_SHORT_CLOSE) {
              return true;
            }
            insideTag = false;
            state = EXPECT_NAME;
          } else if (token.kind == TOKEN_EQUALS) {
            state = EXPECT_VALUE;
          } else {
            Fail(XML_ERROR_UNEXPECTED_TOKEN, token.start);
            return false;
          }
          break;
        case EXPECT_VALUE:
          if (token.kind == TOKEN_WORD || token.kind == TOKEN_QUOTED) {
            const char16_t* value = token.start;
            std::size_t length = token.length;
            if (element->isDeclaration && length > 0 && value[length - 1] == u'?') {
              --length;
            }
            if (token.kind == TOKEN_QUOTED) {
              value += 1;
              length -= 2;
            }
            char16_t* name = Decode(attributeName.start, attributeName.length);
            AddAttribute(name, Decode(value, length));
            state = EXPECT_NAME;
          } else {
            Fail(XML_ERROR_UNEXPECTED_TOKEN, token.start);
            return false;
          }
          break;
      }
      continue;
    }

    switch (token.kind) {
      case TOKEN_WORD:
      case TOKEN_QUOTED:
      case TOKEN_EQUALS:
        if (!pendingText) {
          pendingText = token.start;
        }
        break;
      case TOKEN_TAG_START:
      case TOKEN_DECLARATION: {
        FlushText(pendingText, token.start);
        Token name = General();
        if (name.kind != TOKEN_WORD) {
          Fail(XML_ERROR_MISSING_START_TAG_NAME, name.start);
          return false;
        }
        if (NameBeginsWith(name, element)) {
          // A start tag of this element's own name opens its next sibling.
          m_pendingStart = name;
          m_hasPendingStart = true;
          return true;
        }
        ChildOutcome outcome = ParseNewChild(element, name, token.kind == TOKEN_DECLARATION, depth);
        if (outcome == CHILD_FAILED) {
          return false;
        }
        if (outcome == ELEMENT_COMPLETE) {
          return true;
        }
        break;
      }
      case TOKEN_END_TAG: {
        FlushText(pendingText, token.start);
        Token name = General();
        if (name.kind != TOKEN_WORD) {
          Fail(XML_ERROR_MISSING_END_TAG_NAME, name.start);
          return false;
        }
        Token close = General();
        if (close.kind != TOKEN_TAG_CLOSE) {
          Fail(XML_ERROR_MISSING_END_TAG_NAME, close.start);
          return false;
        }
        if (!element->name) {
          Fail(XML_ERROR_UNMATCHED_END_TAG, name.start);
          return false;
        }
        if (!NameBeginsWith(name, element)) {
          m_pendingEnd = name;
          m_hasPendingEnd = true;
        }
        return true;
      }
      case TOKEN_TAG_CLOSE:
      case TOKEN_SHORT_CLOSE:
        Fail(XML_ERROR_UNEXPECTED_TOKEN, token.start);
        return false;
      case TOKEN_CLEAR: {
        FlushText(pendingText, token.start);
        const XMLClearSection& section = XMLClearSections[token.clearSection];
        const char16_t* close = FindText(m_pos, m_end, section.closing);
        if (!close) {
          Fail(XML_ERROR_UNMATCHED_END_TAG, token.start);
          return false;
        }
        AddEntry(XML_ENTRY_CLEAR,
                 XMLNewClearIn(m_blocks, token.clearSection,
                               Decode(m_pos, static_cast<std::size_t>(close - m_pos))));
        m_pos = close + XMLTextLength(section.closing);
        break;
      }
      case TOKEN_END:
        return false;
    }
  }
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
