/*
 * Feeds short UTF-16 documents to the XML parser and checks the tree, the error or the written
 * text that comes back. Most parse checks go through Parse, which ties the root to a smart
 * pointer, and Dump, which flattens the tree into one string, so a table row can hold the whole
 * expected result. Later tests start from a parsed tree and look up paths, iterate, write and edit
 * it. The last group counts memory: a parsed document lives in blocks held by its root, while
 * later edits draw on an arena, and both must be given back when the root is freed.
 */
#include "foundation/XMLTree.h"

#include "foundation/XMLSupport.h"

#include <gtest/gtest.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// The feature test sits in its own nested #if because a preprocessor without __has_feature could
// not parse the call, even behind a defined() check on the same line.
#define XML_TEST_ASAN 1
#endif
#endif
#if !defined(XML_TEST_ASAN) && defined(__SANITIZE_ADDRESS__)
// Covers compilers that announce the sanitizer by macro instead of __has_feature. The guard on
// XML_TEST_ASAN keeps it from being defined twice.
#define XML_TEST_ASAN 1
#endif
#if defined(XML_TEST_ASAN)
#include <sanitizer/asan_interface.h>
#endif

#include <memory>
#include <string>

namespace {

std::string Narrow(const char16_t* text) {
  std::string out;
  for (; text && *text; ++text) {
    if (*text < 0x80) {
      out += static_cast<char>(*text);
    } else {
      char buffer[12];
      std::snprintf(buffer, sizeof(buffer), "\\u%04X", static_cast<unsigned>(*text));
      out += buffer;
    }
  }
  return out;
}

// A compact picture of a tree: Name[attr=value flag]{children 'text' !clear}, with "?"
// after a declaration's name and "#root" for the document root.
std::string Dump(const XMLElement* element) {
  // Any element without a name prints as "#root", not just the document root. An element emptied
  // by XMLEmptyElement shows up this way too.
  std::string out = element->name ? Narrow(element->name) : std::string("#root");
  if (element->isDeclaration) {
    out += "?";
  }
  // Attributes and content are collected apart, because both sit in one entry list. The order
  // within each group survives in the picture, but not how the two were interleaved.
  std::string attributes;
  std::string content;
  for (int i = 0; i < element->count; ++i) {
    const XMLEntry& entry = element->entries[i];
    switch (entry.type) {
      case XML_ENTRY_ATTRIBUTE:
        attributes += attributes.empty() ? "" : " ";
        attributes += Narrow(entry.attribute->name);
        // A null value prints the bare name, which is why a="" is expected as [a], the same as a
        // flag.
        if (entry.attribute->value) {
          attributes += "=" + Narrow(entry.attribute->value);
        }
        break;
      case XML_ENTRY_ELEMENT:
        content += (content.empty() ? "" : " ") + Dump(entry.element);
        break;
      case XML_ENTRY_TEXT:
        // The quotes make blanks at either end of a text visible, so a trimming mistake changes
        // the string.
        content += (content.empty() ? "'" : " '") + Narrow(entry.text->value) + "'";
        break;
      case XML_ENTRY_CLEAR:
        // The bar separates the opening from the value, and the value is not quoted. The comment
        // "<!-- hi -->" before Root therefore gives "!<!--| hi  Root{}" with two blanks: one ends
        // the value, the other is the separator.
        content += (content.empty() ? "!" : " !") + Narrow(entry.clear->opening) + "|" +
                   Narrow(entry.clear->value);
        break;
      case XML_ENTRY_NONE:
        break;
    }
  }
  if (!attributes.empty()) {
    out += "[" + attributes + "]";
  }
  out += "{" + content + "}";
  return out;
}

// Meant for roots: freeing the root releases the whole tree, so a child must not be wrapped in a
// Tree as well. After a failed parse the pointer is null and unique_ptr does not call the deleter.
struct TreeDeleter {
  void operator()(XMLElement* element) const { XMLFreeElement(element); }
};
using Tree = std::unique_ptr<XMLElement, TreeDeleter>;

// The local results let callers that don't look at the error leave the argument out. It dies on
// return, so a caller that wants the error or its position must pass its own.
Tree Parse(const char16_t* text, XMLParseResults* results = nullptr) {
  XMLParseResults local;
  return Tree(XMLParse(text, results ? results : &local));
}

struct ParseCase {
  const char* what;
  const char16_t* text;
  int error;
  const char* tree;  // Dump of the root when error is 0
};

// Several rows fix how lenient the parser is. In "<Root><Item a=1><Item a=2></Root>" the second
// Item closes the first, and "</Root>" closes the open Item along with Root. A start tag whose
// name merely begins with the open name does the same, as Items does after Item. Text is kept once
// a tag follows it, as in "<Child>text</Root>", but dropped when the input ends first, as in
// "<R>text".
const ParseCase kParseCases[] = {
    {"blanks only", u" \t\r\n ", 0, "#root{}"},
    {"empty text", u"", 0, "#root{}"},
    {"declaration then element", u"<?xml version=\"1.0\"?>\n<Root/>", 0, "#root{Root{}}"},
    {"cut off inside the declaration", u"<?xml version=\"1.0\" enc", 0, "#root{}"},
    {"two start tags of one name are siblings", u"<Root><Item a=1><Item a=2></Root>", 0,
     "#root{Root{Item[a=1]{} Item[a=2]{}}}"},
    {"start tag whose name begins with the open one is a sibling", u"<List><Item>1<Items>2</List>",
     0, "#root{List{Item{'1'} Items{'2'}}}"},
    {"end tag in another case closes", u"<Root><A/></root>", 0, "#root{Root{A{}}}"},
    {"longer end tag closes by prefix", u"<Root></Rooted>", 0, "#root{Root{}}"},
    {"end tag closes the enclosing element", u"<Root><Child>text</Root><Next/>", 0,
     "#root{Root{Child{'text'}} Next{}}"},
    {"unclosed elements at the end", u"<Root><Child>", 0, "#root{Root{Child{}}}"},
    {"end tag of no open element", u"<Root></Other>", XML_ERROR_UNMATCHED_END_TAG, nullptr},
    {"extra end tag after the last element", u"<Root></Root></Root>", XML_ERROR_UNMATCHED_END_TAG,
     nullptr},
    {"unclosed quote", u"<Root a=\"x></Root>", XML_ERROR_UNMATCHED_QUOTE, nullptr},
    {"unclosed quote in the declaration", u"<?xml version=\"1.0?>", XML_ERROR_UNMATCHED_QUOTE,
     nullptr},
    {"start tag without a name", u"<Root>< ></Root>", XML_ERROR_MISSING_START_TAG_NAME, nullptr},
    {"start tag at the end", u"<Root><", XML_ERROR_MISSING_START_TAG_NAME, nullptr},
    {"end tag without a name", u"<Root></>", XML_ERROR_MISSING_END_TAG_NAME, nullptr},
    {"end tag not closed", u"<Root></Root x>", XML_ERROR_MISSING_END_TAG_NAME, nullptr},
    {"equals in place of a name", u"<Root =x/>", XML_ERROR_UNEXPECTED_TOKEN, nullptr},
    {"missing value", u"<Root a=>", XML_ERROR_UNEXPECTED_TOKEN, nullptr},
    {"short close as the first token", u"/>", XML_ERROR_UNEXPECTED_TOKEN, nullptr},
    {"clear section without its end", u"<![CDATA[abc", XML_ERROR_UNMATCHED_END_TAG, nullptr},
    {"bare attribute", u"<R flag a=1/>", 0, "#root{R[flag a=1]{}}"},
    {"bare attribute before close", u"<R a>x</R>", 0, "#root{R[a]{'x'}}"},
    {"single quotes", u"<R a='x \"y\"'/>", 0, "#root{R[a=x \"y\"]{}}"},
    {"empty value has none", u"<R a=\"\"/>", 0, "#root{R[a]{}}"},
    {"entities in a text", u"<T>a &lt; b &#65;&#x42;</T>", 0, "#root{T{'a < b AB'}}"},
    {"entities in names and values", u"<T a&amp;b=\"&quot;&apos;&gt;\"/>", 0,
     "#root{T[a&b=\"'>]{}}"},
    {"unknown reference stays", u"<T>&nbsp; &#; &#x; &#12</T>", 0,
     "#root{T{'&nbsp; &#; &#x; &#12'}}"},
    {"reference to unit zero yields nothing", u"<T>a&#0;b</T>", 0, "#root{T{'ab'}}"},
    {"text of only a comment", u"<T><!-- c --></T>", 0, "#root{T{}}"},
    {"comment inside a text", u"<T>a<!-- <b> -->c</T>", 0, "#root{T{'ac'}}"},
    {"text trimmed", u"<T>  hello  world \n </T>", 0, "#root{T{'hello  world'}}"},
    {"mixed content", u"<T>a<b/>c</T>", 0, "#root{T{'a' b{} 'c'}}"},
    {"leading comment is a clear section", u"<?xml?><!-- hi --><Root/><!-- gone --><Next/>", 0,
     "#root{!<!--| hi  Root{} Next{}}"},
    {"leading doctype is a clear section", u"<!DOCTYPE html><Root/>", 0,
     "#root{!<!DOCTYPE| html Root{}}"},
    {"leading CDATA", u"<![cdata[x<y]]><R/>", 0, "#root{!<![CDATA[|x<y R{}}"},
    {"declaration inside an element", u"<R><?pi v=1?></R>", 0, "#root{R{pi?[v=1]{}}}"},
    {"declaration drops the final question mark", u"<R><?pi v=\"1\" flag?></R>", 0,
     "#root{R{pi?[v=1 flag]{}}}"},
    {"text at the end is dropped", u"<R>text", 0, "#root{R{}}"},
    {"dashes inside a comment", u"<T>a<!-- x - y -- z ->-->b &amp;</T>", 0, "#root{T{'ab &'}}"},
    {"comment left open in a value ends it", u"<T a=\"x<!--y\"/>", 0, "#root{T[a=x]{}}"},
    {"units holding the bytes of & and < are plain text",
     u"<T a=\"\u3C26\u263C&lt;\">\u2626\u3C3C&amp;\u263Cx</T>", 0,
     "#root{T[a=\\u3C26\\u263C<]{'\\u2626\\u3C3C&\\u263Cx'}}"},
    {"slash and units past ASCII inside words", u"<R\u00E9 a=x/y\u4E00 b=1/>", 0,
     "#root{R\\u00E9[a=x/y\\u4E00 b=1]{}}"},
    {"long text with references far apart",
     u"<T>0123456789abcdefghij&lt;0123456789abcdefghij&#x41;0123456789</T>", 0,
     "#root{T{'0123456789abcdefghij<0123456789abcdefghijA0123456789'}}"},
};

class XMLParseTable : public testing::TestWithParam<ParseCase> {};

// A failed parse must both set the error and return no tree, so error rows check for a null root
// and leave c.tree, which is null there, untouched.
TEST_P(XMLParseTable, GivesTheTreeOrTheError) {
  const ParseCase& c = GetParam();
  XMLParseResults results;
  Tree root = Parse(c.text, &results);
  EXPECT_EQ(results.error, c.error) << c.what;
  if (c.error == 0) {
    // Must be an ASSERT: it leaves the test before Dump would dereference a null root.
    ASSERT_TRUE(root) << c.what;
    EXPECT_EQ(Dump(root.get()), c.tree) << c.what;
  } else {
    EXPECT_FALSE(root) << c.what;
  }
}

// GoogleTest names these cases by index, so a row inserted in the middle renumbers those after it.
// The text in c.what is what identifies a row in a failure message.
INSTANTIATE_TEST_SUITE_P(Cases, XMLParseTable, testing::ValuesIn(kParseCases));

TEST(XMLParse, ErrorReportsLineAndColumn) {
  XMLParseResults results;
  Tree root = Parse(u"<Root>\n  <A/>\n  </Other>", &results);
  EXPECT_FALSE(root);
  EXPECT_EQ(results.error, XML_ERROR_UNMATCHED_END_TAG);
  EXPECT_EQ(results.line, 3);
  // Counting from 1, the third line opens with two blanks and "</", so column 5 is the O of Other:
  // the position is that of the name, not of the tag's start.
  EXPECT_EQ(results.column, 5);
  EXPECT_STREQ(XMLGetErrorString(results.error), "Unmatched end tag");
}

// The codes are written as numbers, so renumbering the error constants without adjusting the
// strings fails here. Codes below and above the known range both give "Unknown".
TEST(XMLParse, ErrorNames) {
  EXPECT_STREQ(XMLGetErrorString(0), "No error");
  EXPECT_STREQ(XMLGetErrorString(5), "Unmatched quote");
  EXPECT_STREQ(XMLGetErrorString(7), "Unexpected token found");
  EXPECT_STREQ(XMLGetErrorString(10), "File not found");
  EXPECT_STREQ(XMLGetErrorString(-1), "Unknown");
  EXPECT_STREQ(XMLGetErrorString(99), "Unknown");
}

// The names must alternate: a repeated "<a>" would close the open one and become its sibling,
// leaving the tree flat. Depth 3 gives "<a><b><a>". End tags are not needed, as the parser accepts
// elements left open at the end.
std::u16string Nested(int depth) {
  std::u16string text;
  for (int i = 0; i < depth; ++i) {
    text += (i % 2) ? u"<b>" : u"<a>";
  }
  return text;
}

TEST(XMLParse, NestingIsBounded) {
  XMLParseResults results;
  // The root is level 1, so XML_MAX_DEPTH - 1 elements fit.
  Tree deepest = Parse(Nested(XML_MAX_DEPTH - 1).c_str(), &results);
  EXPECT_TRUE(deepest);
  EXPECT_EQ(results.error, 0);
  Tree tooDeep = Parse(Nested(XML_MAX_DEPTH).c_str(), &results);
  EXPECT_FALSE(tooDeep);
  EXPECT_EQ(results.error, XML_ERROR_NESTED_TOO_DEEPLY);
  // Goes far beyond the limit, where a parser that kept descending for each tag could exhaust the
  // stack. Just the missing tree is checked here.
  Tree farTooDeep = Parse(Nested(100000).c_str(), &results);
  EXPECT_FALSE(farTooDeep);
}

TEST(XMLParse, ManyChildrenGrowTheEntriesByHalf) {
  std::u16string text = u"<R>";
  // 23 is the first count that does not fit a capacity of 22. The step is half the capacity but at
  // least 5: 10 + 5 = 15, 15 + 7 = 22, 22 + 11 = 33.
  for (int i = 0; i < 23; ++i) {
    text += u"<C/>";
  }
  Tree root = Parse(text.c_str());
  ASSERT_TRUE(root);
  XMLElement* r = root->entries[0].element;
  EXPECT_EQ(r->count, 23);
  EXPECT_EQ(r->capacity, 33) << "5, 10, 15, 22, 33";
  // A long list is copied a few dozen times, not once for every five entries.
  Tree wide(XMLNewElement(nullptr, nullptr, false));
  int grown = 0;
  for (int i = 0, capacity = 0; i < 200000; ++i) {
    XMLAddChild(wide.get(), nullptr, false);
    // Counts changes of capacity, the first allocation included. Growing by half from 5, the
    // sequence ends 106710, 160065, 240097, which makes 27 changes and stays under the limit of 30
    // below.
    if (wide->capacity != capacity) ++grown;
    capacity = wide->capacity;
  }
  EXPECT_EQ(wide->count, 200000);
  EXPECT_LE(grown, 30);
  // A list grows when it is full, at fewer than 200000 entries here, so adding half can't take it
  // past 300000.
  EXPECT_LE(wide->capacity, 200000 + 200000 / 2);
}

struct FindCase {
  const char16_t* path;
  const char* found;  // the "id" attribute of the element found, or nullptr
};

const FindCase kFindCases[] = {
    {u"Assets/Group", "first"},      // prefix, case ignored, first match at each level
    {u"assets/GROUPING", "first"},   // a segment may be the whole name
    {u"Assets/Groupings", nullptr},  // longer than every name
    {u"Assets/Other", nullptr},      // no backtracking into the second Assets element
    {u"Assets/", "a1"},              // a trailing "/" ends the path
    {u"Text", "text"},               // Text finds TextLibrary
    {u"/Assets", nullptr},           // an empty segment
    {u"Assets//Group", nullptr},
    {u"", nullptr},
};

class XMLFindTable : public testing::TestWithParam<FindCase> {};

TEST_P(XMLFindTable, MatchesSegmentsByPrefix) {
  // The longer names come first on purpose: assetsOld precedes Assets, and grouping precedes
  // Group. "Assets/Group" thus goes through assetsOld to grouping and yields "first", although
  // exact matches follow later. The ids tell which element was reached.
  Tree root = Parse(
      u"<assetsOld id=a1><grouping id=first/><Group id=second/></assetsOld>"
      u"<Assets id=a2><Other id=other/></Assets><TextLibrary id=text/>");
  ASSERT_TRUE(root);
  const FindCase& c = GetParam();
  XMLElement* element = XMLFindElement(root.get(), c.path);
  // Rows that expect nothing end here, since comparing a string with the null c.found below would
  // be undefined.
  if (!c.found) {
    EXPECT_EQ(element, nullptr) << Narrow(c.path);
    return;
  }
  ASSERT_NE(element, nullptr) << Narrow(c.path);
  XMLAttribute* id = XMLFindAttribute(element, u"id");
  ASSERT_NE(id, nullptr);
  EXPECT_EQ(Narrow(id->value), c.found) << Narrow(c.path);
}

INSTANTIATE_TEST_SUITE_P(Paths, XMLFindTable, testing::ValuesIn(kFindCases));

// Unlike a path segment, an attribute name must match in full: "Nam" finds nothing, and "NAME"
// finds Name rather than NameLong. Case is ignored in both lookups.
TEST(XMLFindAttribute, MatchesTheWholeNameWithoutCase) {
  Tree root = Parse(u"<R Name=x NameLong=y/>");
  XMLElement* r = XMLFindElement(root.get(), u"R");
  ASSERT_NE(r, nullptr);
  ASSERT_NE(XMLFindAttribute(r, u"NAME"), nullptr);
  EXPECT_EQ(Narrow(XMLFindAttribute(r, u"NAME")->value), "x");
  EXPECT_EQ(Narrow(XMLFindAttribute(r, u"namelong")->value), "y");
  EXPECT_EQ(XMLFindAttribute(r, u"Nam"), nullptr);
}

TEST(XMLIteration, NextEntryElementAndAttributeLeaveTheIndexAfterTheItem) {
  Tree root = Parse(u"<R a=1><C1/>t<C2/></R>");
  XMLElement* r = XMLFindElement(root.get(), u"R");
  ASSERT_NE(r, nullptr);
  // R's entries are a at 0, C1 at 1, the text at 2 and C2 at 3. The first call skips the
  // attribute, returns C1 and leaves 2; the second passes over the text to reach C2.
  int index = 0;
  XMLElement* c = XMLGetNextElement(r, &index);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(Narrow(c->name), "C1");
  EXPECT_EQ(index, 2);
  c = XMLGetNextElement(r, &index);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(Narrow(c->name), "C2");
  EXPECT_EQ(XMLGetNextElement(r, &index), nullptr);
  // The position lives in the caller's index alone, so setting it to 0 restarts the walk, here for
  // attributes.
  index = 0;
  EXPECT_NE(XMLGetNextAttribute(r, &index), nullptr);
  EXPECT_EQ(XMLGetNextAttribute(r, &index), nullptr);
  // Entry 2 is the text that the element walk passed over; XMLGetNextEntry does not filter by
  // type.
  index = 2;
  XMLEntry* entry = XMLGetNextEntry(r, &index);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->type, XML_ENTRY_TEXT);
  EXPECT_EQ(index, 3);
}

// Holds one of each thing the writer treats differently: a clear section, a value with a bare
// ampersand, a flag without a value, an element with just text and an empty one.
const char16_t kWriterDocument[] =
    u"<!--c--><Root a=\"1 & 2\" flag><Child>te&lt;xt</Child><Empty/></Root>";

TEST(XMLCreateString, WritesWithLayout) {
  Tree root = Parse(kWriterDocument);
  ASSERT_TRUE(root);
  // The declaration is written although the source has none. An element holding just text stays on
  // one line, because line breaks inside it would become part of the text.
  EXPECT_EQ(XMLCreateString(root.get(), 0),
            u"<?xml version=\"1.0\"?>\n"
            u"<!--c-->\n"
            u"<Root a=\"1 &amp; 2\" flag>\n"
            u"\t<Child>te&lt;xt</Child>\n"
            u"\t<Empty />\n"
            u"</Root>\n");
  // The second argument is the starting depth in tabs. It shifts everything except the
  // declaration, which stays at the margin.
  EXPECT_EQ(XMLCreateString(root.get(), 1),
            u"<?xml version=\"1.0\"?>\n"
            u"\t<!--c-->\n"
            u"\t<Root a=\"1 &amp; 2\" flag>\n"
            u"\t\t<Child>te&lt;xt</Child>\n"
            u"\t\t<Empty />\n"
            u"\t</Root>\n");
}

TEST(XMLCreateString, WritesWithoutLayout) {
  Tree root = Parse(kWriterDocument);
  ASSERT_TRUE(root);
  // With -1 the tabs and line breaks go, apart from the one after the declaration.
  EXPECT_EQ(XMLCreateString(root.get(), -1),
            u"<?xml version=\"1.0\"?>\n<!--c--><Root a=\"1 &amp; 2\" flag><Child>te&lt;xt</Child>"
            u"<Empty /></Root>");
}

TEST(XMLCreateString, EscapesAllFiveCharactersAndReadsBackTheSameTree) {
  Tree root =
      Parse(u"<R v=\"&lt;&gt;&amp;&quot;&apos;\">&lt;&gt;&amp;&quot;&apos;<C x=1/>tail</R>");
  ASSERT_TRUE(root);
  std::u16string written = XMLCreateString(root.get(), 0);
  EXPECT_NE(written.find(u"v=\"&lt;&gt;&amp;&quot;&apos;\""), std::u16string::npos);
  Tree again = Parse(written.c_str());
  ASSERT_TRUE(again);
  // The written text has a declaration and layout that the source lacked. The dumps still agree
  // because a leading XML declaration adds no entry and blanks around texts are trimmed on
  // reading.
  EXPECT_EQ(Dump(again.get()), Dump(root.get()));
}

TEST(XMLCreateString, EmptiedElementWritesNothing) {
  Tree root = Parse(u"<R><A x=1>t</A><B/></R>");
  ASSERT_TRUE(root);
  // Emptying leaves the element in R's list but without a name, so the writer passes over it and a
  // path can no longer find it.
  XMLEmptyElement(XMLFindElement(root.get(), u"R/A"));
  EXPECT_EQ(XMLCreateString(root.get(), -1), u"<?xml version=\"1.0\"?>\n<R><B /></R>");
  EXPECT_EQ(XMLFindElement(root.get(), u"R/A"), nullptr);
}

// A parsed document's items come from its blocks; editing it afterwards releases items
// singly, moves a grown entry list to the arena and adds arena items, and none of that
// touches the blocks. Freeing the root gives back blocks and arena items alike.
TEST(XMLDocumentBlocks, EditingAParsedTreeLeavesItsBlocksAlone) {
  // Arena use is compared with this starting count, so items already in use before the test don't
  // matter.
  const long itemsBefore = XMLArenaItemsInUse();
  Tree root = Parse(u"<R a=\"1\"><A x=\"1\">t</A><B>u</B><C/></R>");
  ASSERT_TRUE(root);
  ASSERT_NE(root->blocks, nullptr);
  EXPECT_EQ(XMLArenaItemsInUse(), itemsBefore) << "a parse takes nothing from the arena";
  const std::size_t blockBytes = XMLBlocksBytes(root->blocks);
  XMLElement* r = XMLFindElement(root.get(), u"R");
  // Entries point to their elements, so r and b stay valid when R's entry list moves below. A
  // pointer to an entry itself would not.
  XMLElement* b = XMLFindElement(root.get(), u"R/B");
  ASSERT_TRUE(r && b);
  // Just the root holds the blocks; elements below it have none of their own to free.
  EXPECT_EQ(b->blocks, nullptr);
  // Past the list's capacity: the list moves to the arena, the old entries come along.
  for (int i = 0; i < 40; ++i) {
    // The copied name passes to the tree and is not freed here; the arena count at the end would
    // show it if the tree failed to release it.
    XMLAddChild(r, XMLCopyText(u"N", 1), false);
  }
  XMLEmptyElement(XMLFindElement(root.get(), u"R/A"));
  XMLFreeText(b->entries[0].text->value);
  // The old value is released before its pointer is overwritten, as nothing else would refer to it
  // afterwards. The length 7 counts the encoded units of "v&amp;w", which decode to three.
  b->entries[0].text->value = XMLDecodeText(u"v&amp;w", 7);
  XMLElement* c = XMLFindElement(root.get(), u"R/C");
  XMLAddAttribute(c, XMLCopyText(u"k", 1), XMLCopyText(u"new", 3));
  // The inner "#root{}" is the emptied A, still in its place before B. The added N elements come
  // after C, in the order they were added.
  std::string expected = "#root{R[a=1]{#root{} B{'v&w'} C[k=new]{}";
  for (int i = 0; i < 40; ++i) {
    expected += " N{}";
  }
  EXPECT_EQ(Dump(root.get()), expected + "}}");
  EXPECT_EQ(XMLBlocksBytes(root->blocks), blockBytes);
  // Frees the tree now instead of at the end of the scope, so that the count below sees the
  // result. From here on r, b and c dangle.
  root.reset();
  EXPECT_EQ(XMLArenaItemsInUse(), itemsBefore);
}

// A document's blocks grow with the text and no faster, whatever its shape (the factor
// leaves room for the sanitizer's zones around every item).
TEST(XMLDocumentBlocks, MemoryStaysInProportionToTheText) {
  // Large enough that the fixed 64 KiB allowance hardly counts. The tiny document has 80003 units,
  // or 160006 bytes, so its limit is 5120192 bytes plus 65536. Each "<a/>" of 8 bytes may thus
  // cost about 256 bytes of blocks.
  const std::size_t repeats = 20000;
  std::u16string tiny = u"<R>";
  std::u16string attributes = u"<R>";
  std::u16string text = u"<R>";
  for (std::size_t i = 0; i < repeats; ++i) {
    tiny += u"<a/>";
    attributes += u"<a b=c d=e f/>";
    text += u"text &amp; more ";
  }
  // The list holds pointers, since an initializer list of strings would copy all three documents.
  for (const std::u16string* document : {&tiny, &attributes, &text}) {
    Tree root = Parse(document->c_str());
    ASSERT_TRUE(root);
    const std::size_t textBytes = document->size() * sizeof(char16_t);
    EXPECT_LE(XMLBlocksBytes(root->blocks), 32 * textBytes + (std::size_t(64) << 10))
        << document->size() << " units";
  }
}

#if defined(XML_TEST_ASAN)
// Under AddressSanitizer the bytes around every item of a document are poisoned, and so
// is an item released singly, so that overflows and uses after release are reported.
TEST(XMLDocumentBlocks, SanitizerGuardsEveryItem) {
  Tree root = Parse(u"<Root><Abc x=\"value\">some text</Abc></Root>");
  ASSERT_TRUE(root);
  XMLElement* element = XMLFindElement(root.get(), u"Root/Abc");
  ASSERT_NE(element, nullptr);
  // These addresses are taken while the element is intact, because emptying it releases both
  // strings.
  const char16_t* name = element->name;
  const char16_t* value = element->entries[0].attribute->value;
  const char* elementBytes = reinterpret_cast<const char*>(element);
  struct Guarded {
    const void* item;
    std::size_t bytes;
  };
  // The sizes must be exact and include the terminator: "Abc" takes 4 units and "value" takes 6.
  // One unit too many would reach into the poisoned bytes and fail the first check; one too few
  // would find the byte after the item readable.
  for (const Guarded& item :
       {Guarded{name, 4 * sizeof(char16_t)}, Guarded{value, 6 * sizeof(char16_t)},
        Guarded{element, sizeof(XMLElement)}}) {
    const char* start = static_cast<const char*>(item.item);
    EXPECT_EQ(__asan_region_is_poisoned(const_cast<char*>(start), item.bytes), nullptr);
    EXPECT_TRUE(__asan_address_is_poisoned(start - 1));
    EXPECT_TRUE(__asan_address_is_poisoned(start + item.bytes));
  }
  XMLEmptyElement(element);
  // Just the addresses are queried. Reading through name or value at this point would itself be
  // reported as a use after release.
  EXPECT_TRUE(__asan_address_is_poisoned(name));
  EXPECT_TRUE(__asan_address_is_poisoned(value));
  EXPECT_FALSE(__asan_address_is_poisoned(elementBytes)) << "still in its parent";
}
#endif

}  // namespace
