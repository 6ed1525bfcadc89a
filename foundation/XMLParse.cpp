// The forgiving XML parser: two tokenisers (one inside tags, one between them) and a
// recursive element parse that closes open elements by a following start tag of the
// same name or by an enclosing end tag.

#include "foundation/Debug.h"
#include "foundation/XMLSupport.h"
#include "foundation/XMLTree.h"

#include <cstring>
#include <new>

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

bool IsBlank(char16_t c) { return c == u'\t' || c == u'\n' || c == u'\r' || c == u' '; }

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

const char16_t* FindText(const char16_t* text, const char16_t* needle) {
  for (; *text; ++text) {
    if (StartsWith(text, needle)) {
      return text;
    }
  }
  return nullptr;
}

enum AttributeState { EXPECT_NAME, AFTER_NAME, EXPECT_VALUE };

// What a parsed child leaves its parent with.
enum ChildOutcome {
  CHILD_FAILED,      // an error or the end of the text: every enclosing parse ends
  ELEMENT_COMPLETE,  // a pending end or start tag closed the parent as well
  CONTENT_GOES_ON,   // the parent reads on
};

class Parser {
 public:
  explicit Parser(const char16_t* text) : m_text(text), m_pos(text) {}

  // Parses one element; false ends the parse of every enclosing element too (an error,
  // or simply the end of the text).
  bool ParseElement(XMLElement* element, bool insideTag, bool documentRoot, int depth);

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

  Token General();
  Token Content();
  void FlushText(XMLElement* element, const char16_t*& pendingText, const char16_t* end);
  ChildOutcome ParseChildren(XMLElement* element, XMLElement* child, int depth);
  ChildOutcome ParseNewChild(XMLElement* element, const Token& name, bool isDeclaration, int depth);

  static bool NameBeginsWith(const Token& token, const XMLElement* element) {
    return element->name && XMLBeginsWithNoCase(token.start, token.length, element->name,
                                                XMLTextLength(element->name));
  }

  const char16_t* m_text;
  const char16_t* m_pos;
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
    const char16_t* end = m_pos + 1;
    while (*end && *end != c) {
      ++end;
    }
    if (*end == 0) {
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
    while (*end && !IsBlank(*end) && *end != u'<' && *end != u'=' && *end != u'>' &&
           !(*end == u'/' && end[1] == u'>')) {
      ++end;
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
  while (*end) {
    if (*end == u'<') {
      if (!StartsWith(end, u"<!--")) {
        break;
      }
      const char16_t* close = FindText(end + 4, u"-->");
      end = close ? close + 3 : end + XMLTextLength(end);
      continue;
    }
    ++end;
  }
  token.kind = TOKEN_WORD;
  token.length = static_cast<std::size_t>(end - m_pos);
  m_pos = end;
  return token;
}

void Parser::FlushText(XMLElement* element, const char16_t*& pendingText, const char16_t* end) {
  if (!pendingText) {
    return;
  }
  while (end > pendingText && IsBlank(end[-1])) {
    --end;
  }
  XMLAddText(element, XMLDecodeText(pendingText, static_cast<std::size_t>(end - pendingText)));
  pendingText = nullptr;
}

// Parses a child that was just added, then every sibling that a pending start tag opens
// below this element.
ChildOutcome Parser::ParseNewChild(XMLElement* element, const Token& name, bool isDeclaration,
                                   int depth) {
  XMLElement* child = XMLAddChild(element, XMLDecodeText(name.start, name.length), isDeclaration);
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
      child =
          XMLAddChild(element, XMLDecodeText(m_pendingStart.start, m_pendingStart.length), false);
      continue;
    }
    return CONTENT_GOES_ON;
  }
}

bool Parser::ParseElement(XMLElement* element, bool insideTag, bool documentRoot, int depth) {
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
            XMLAddAttribute(element, XMLDecodeText(attributeName.start, attributeName.length),
                            nullptr);
            attributeName = token;
          } else if (token.kind == TOKEN_TAG_CLOSE || token.kind == TOKEN_SHORT_CLOSE) {
            std::size_t length = attributeName.length;
            if (element->isDeclaration && length > 0 && attributeName.start[length - 1] == u'?') {
              --length;
            }
            if (length > 0) {
              XMLAddAttribute(element, XMLDecodeText(attributeName.start, length), nullptr);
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
            XMLAddAttribute(element, XMLDecodeText(attributeName.start, attributeName.length),
                            XMLDecodeText(value, length));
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
        FlushText(element, pendingText, token.start);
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
        FlushText(element, pendingText, token.start);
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
        FlushText(element, pendingText, token.start);
        const XMLClearSection& section = XMLClearSections[token.clearSection];
        const char16_t* close = FindText(m_pos, section.closing);
        if (!close) {
          Fail(XML_ERROR_UNMATCHED_END_TAG, token.start);
          return false;
        }
        XMLAddClear(element, token.clearSection,
                    XMLDecodeText(m_pos, static_cast<std::size_t>(close - m_pos)));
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
  if (!text) {
    text = u"";
  }
  XMLElement* root = XMLNewElement(nullptr, nullptr, false);
  Parser parser(text);
  try {
    parser.ParseElement(root, false, true, 1);
  } catch (...) {
    XMLFreeElement(root);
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
