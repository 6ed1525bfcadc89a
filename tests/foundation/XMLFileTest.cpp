/*
 * Tests the XML layer from raw bytes to edited trees. Bytes from memory, disk or an archive are
 * decoded to UTF-16 and parsed into a tree that belongs to the cXMLFile; lookups return pointers
 * into that tree, and number readers convert its texts. Failures must leave no tree and, for
 * files, set an error code. Further tests edit a tree, write it out again and count the memory
 * that the edits use.
 */
#include "foundation/XMLFile.h"

#include "FileTestSupport.h"
#include "foundation/ArchiveSystem.h"
#include "foundation/Debug.h"
#include "foundation/Logger.h"
#include "foundation/XMLSupport.h"
#include "tests/support/HostileFloats.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace {

// A null text becomes a visible word, so a missing value shows up in a failed comparison instead
// of crashing the test.
std::string Utf8(const char16_t* text) {
  return text ? cString(text).ToUTF8() : std::string("(null)");
}

// Name, attributes and texts of the whole tree in document order.
std::string Dump(const XMLElement* element) {
  // The top of the tree has no name and prints as #root. Entries are written in their stored
  // order, each kind with its own marks, so two dumps are equal when names, values and order
  // agree.
  std::string out = element->name ? Utf8(element->name) : "#root";
  out += "{";
  for (int i = 0; i < element->count; ++i) {
    const XMLEntry& entry = element->entries[i];
    if (entry.type == XML_ENTRY_ATTRIBUTE) {
      out += Utf8(entry.attribute->name) + "=" + Utf8(entry.attribute->value) + ";";
    } else if (entry.type == XML_ENTRY_ELEMENT) {
      out += Dump(entry.element);
    } else if (entry.type == XML_ENTRY_TEXT) {
      out += "'" + Utf8(entry.text->value) + "'";
    } else if (entry.type == XML_ENTRY_CLEAR) {
      out += "!" + Utf8(entry.clear->value);
    }
  }
  return out + "}";
}

// The sample document holds text outside Latin-1 and a character above U+FFFF.
const char16_t kDocument[] =
    u"<?xml version=\"1.0\"?>\n<Strings lang=\"fr\">\n"
    u"  <Text tag=\"hello\">Café ☃ \U0001F600</Text>\n</Strings>\n";

std::string Utf16Bytes(const std::u16string& text, bool bigEndian, bool byteOrderMark) {
  std::string bytes;
  // The mark is added as an ordinary unit in front of the text, so it goes through the same split
  // as the rest: FE FF in big-endian order, FF FE in little-endian order.
  std::u16string units = byteOrderMark ? u"\uFEFF" + text : text;
  for (char16_t unit : units) {
    // Each unit is split into two bytes. For é, U+00E9, big-endian order gives 00 E9 and
    // little-endian order E9 00. A character above U+FFFF is already two units here and needs no
    // special care.
    char high = static_cast<char>(unit >> 8);
    char low = static_cast<char>(unit & 0xFF);
    bytes += bigEndian ? high : low;
    bytes += bigEndian ? low : high;
  }
  return bytes;
}

std::string Utf8Bytes(const std::u16string& text, bool byteOrderMark) {
  return (byteOrderMark ? std::string("\xEF\xBB\xBF") : std::string()) + cString(text).ToUTF8();
}

TEST(XMLFile, EveryEncodingWithOrWithoutByteOrderMarkGivesTheSameTree) {
  std::u16string text = kDocument;
  const std::vector<std::pair<const char*, std::string>> encodings = {
      {"UTF-8", Utf8Bytes(text, false)},
      {"UTF-8 with mark", Utf8Bytes(text, true)},
      {"UTF-16 LE", Utf16Bytes(text, false, false)},
      {"UTF-16 LE with mark", Utf16Bytes(text, false, true)},
      {"UTF-16 BE", Utf16Bytes(text, true, false)},
      {"UTF-16 BE with mark", Utf16Bytes(text, true, true)},
  };
  cXMLFile reference;
  ASSERT_TRUE(reference.LoadFromMemory(encodings[0].second.data(), encodings[0].second.size()));
  std::string expected = Dump(reference.GetRoot());
  // The first encoding is checked against a written-out tree before the others are compared with
  // it; otherwise six equally wrong results would pass. The declaration and the white space
  // between elements do not appear in the tree.
  EXPECT_EQ(expected, "#root{Strings{lang=fr;Text{tag=hello;'Café ☃ \xF0\x9F\x98\x80'}}}");
  for (const auto& [what, bytes] : encodings) {
    cXMLFile file;
    ASSERT_TRUE(file.LoadFromMemory(bytes.data(), bytes.size())) << what;
    EXPECT_EQ(Dump(file.GetRoot()), expected) << what;
  }
}

TEST(XMLFile, EightBitTextThatIsNotUtf8IsReadByteByByte) {
  cXMLFile file;
  // E9 starts a multi-byte sequence in UTF-8, but a space follows it, so the bytes are not valid
  // UTF-8. The whole text is then read one byte per character, with 80 giving the euro sign.
  std::string bytes = "<T>Caf\xE9 \x80</T>";
  ASSERT_TRUE(file.LoadFromMemory(bytes.data(), bytes.size()));
  EXPECT_EQ(Utf8(file.GetText(file.FindElement(u"T"))), "Café €");
}

TEST(XMLFile, OddLengthUtf16ReportsAndGoesOn) {
  cDebugOutputCapture capture;
  // Nine characters and the mark make 20 bytes, and the extra x makes 21. The odd length is
  // reported, the last byte is left out, and the document still parses.
  std::string bytes = Utf16Bytes(u"<T>ab</T>", false, true) + "x";
  cXMLFile file;
  ASSERT_TRUE(file.LoadFromMemory(bytes.data(), bytes.size()));
  EXPECT_TRUE(capture.Contains("dwLength%2==0"));
  EXPECT_EQ(Utf8(file.GetText(file.FindElement(u"T"))), "ab");
}

TEST(XMLFile, DecodedBytesTable) {
  struct Case {
    const char* what;
    std::string bytes;
    std::u16string text;
  };
  // The rows show how the encoding is chosen. One invalid sequence anywhere, such as an overlong
  // form, a surrogate or a cut-off end, makes the whole input 8-bit text, even after a long valid
  // run. In that text 80 becomes the euro sign, while 01, 81 and 82 become spaces. A zero followed
  // by a nonzero byte means big-endian UTF-16: 00 61 62 63 gives a and U+6263. Inputs with zeros
  // inside are built with an explicit length, since a plain literal would end at the first zero.
  const Case cases[] = {
      {"empty", "", u""},
      {"long ASCII run then UTF-8", "abcdefghijklmnop\xC3\xA9xyz", u"abcdefghijklmnop\u00E9xyz"},
      {"four-byte UTF-8 after a run", "abcdefgh\xF0\x9F\x98\x80", u"abcdefgh\U0001F600"},
      {"a bad byte after a long run: every byte one unit", "abcdefghijklmnop\xE9",
       u"abcdefghijklmnop\u00E9"},
      {"cut-off UTF-8 sequence at the end", "abcdefgh\xE2\x82", u"abcdefgh\u00E2 "},
      {"overlong form", "a\xC0\xAF", u"a\u00C0\u00AF"},
      {"surrogate in UTF-8", "\xED\xA0\x80", u"\u00ED\u00A0\u20AC"},
      {"control bytes of 8-bit text", "\x01\x80\x81x\xE9", u" \u20AC x\u00E9"},
      {"8-bit text stops at the first zero", std::string("abc\0def", 7), u"abc"},
      {"8-bit text beginning with zero", std::string("\0\0abc", 5), u""},
      {"a zero then a unit is UTF-16 BE", std::string("\0abc", 4), u"a\u6263"},
      {"only the first mark goes", "\xEF\xBB\xBF\xEF\xBB\xBFx", u"\uFEFFx"},
      {"only a mark", "\xEF\xBB\xBF", u""},
      {"UTF-16 LE stops at the first zero", std::string("a\0b\0\0\0c\0", 8), u"ab"},
      {"UTF-16 BE with mark", std::string("\xFE\xFF\0a\x26\x3C", 6), u"a\u263C"},
      {"UTF-16 LE with mark only", "\xFF\xFE", u""},
  };
  for (const Case& c : cases) {
    cString decoded = XMLDecodeFileBytes(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(std::u16string(decoded.GetString()), c.text) << c.what;
    // The comparison above stops at the first zero unit, so the length is checked separately to
    // catch units stored beyond it.
    EXPECT_EQ(decoded.GetLength(), static_cast<int>(c.text.size())) << c.what;
    EXPECT_EQ(decoded, cString(c.text.c_str())) << c.what << ": the hash too";
  }
}

TEST(XMLFile, OneByteAndEmptyInput) {
  cXMLFile file;
  // A lone character without any element is accepted and gives a root. The empty input then fails
  // and also removes the tree of the load before it.
  EXPECT_TRUE(file.LoadFromMemory("a", 1));
  EXPECT_NE(file.GetRoot(), nullptr);
  EXPECT_FALSE(file.LoadFromMemory("", 0));
  EXPECT_EQ(file.GetRoot(), nullptr);
}

class XMLFileOnDisk : public filetest::World {};

TEST_F(XMLFileOnDisk, LoadsThroughTheFileLayerAndSavesWhatItLoaded) {
  filetest::WriteFile(Work("Data/Sample.xml"), Utf16Bytes(kDocument, true, true));
  cXMLFile file;
  // The name uses a backslash although the file was written with a forward slash; both must lead
  // to the same file.
  file.SetFileName(cString(u"Data\\Sample.xml"));
  ASSERT_TRUE(file.Load());
  std::string loaded = Dump(file.GetRoot());
  EXPECT_EQ(file.GetErrorCode(), XML_ERROR_NONE);

  // Setting a name drops the loaded tree. The document therefore has to be loaded again, this time
  // from memory, before it can be saved under the new name.
  file.SetFileName(cString(Work("Data/Copy.xml").c_str()));
  EXPECT_EQ(file.GetRoot(), nullptr);
  ASSERT_TRUE(file.LoadFromMemory(filetest::ReadFile(Work("Data/Sample.xml")).data(),
                                  filetest::ReadFile(Work("Data/Sample.xml")).size()));
  ASSERT_TRUE(file.Save());
  // Saving does not keep the source's form: big-endian UTF-16 with a mark comes back as UTF-8
  // without one, and the indentation of two spaces becomes a tab. The dump comparison below shows
  // that the content is unchanged.
  EXPECT_EQ(filetest::ReadFile(Work("Data/Copy.xml")),
            "<?xml version=\"1.0\"?>\n<Strings lang=\"fr\">\n\t<Text tag=\"hello\">Café ☃ "
            "\xF0\x9F\x98\x80</Text>\n"
            "</Strings>\n");
  cXMLFile again;
  again.SetFileName(cString(u"Data/Copy.xml"));
  ASSERT_TRUE(again.Load());
  EXPECT_EQ(Dump(again.GetRoot()), loaded);
}

TEST_F(XMLFileOnDisk, MissingNamesAndFilesAreFileNotFound) {
  cXMLFile file;
  // No name has been set yet, and that gives the same error code as a name without a file.
  EXPECT_FALSE(file.Load());
  EXPECT_EQ(file.GetErrorCode(), XML_ERROR_FILE_NOT_FOUND);
  EXPECT_STREQ(file.GetErrorString(), "File not found");
  file.SetFileName(cString(u"Data/Missing.xml"));
  EXPECT_FALSE(file.Load());
  EXPECT_EQ(file.GetErrorCode(), XML_ERROR_FILE_NOT_FOUND);
  cXMLFile unnamed;
  // New gives the object an empty document, so the failed save below is due to the missing name
  // and not to a missing tree.
  unnamed.New();
  EXPECT_FALSE(unnamed.Save());
  EXPECT_EQ(unnamed.GetErrorCode(), XML_ERROR_FILE_NOT_FOUND);
  unnamed.SetFileName(cString(Work("No/Such/Folder/x.xml").c_str()));
  EXPECT_FALSE(unnamed.Save());
}

TEST_F(XMLFileOnDisk, AFileOverTheSizeBoundIsRefusedBeforeItIsRead) {
  // Well formed, one byte over the bound.
  const std::string open = "<Root>", close = "</Root>";
  // Spaces fill the element up to the wanted size: the tags take 6 + 7 = 13 bytes, so the padding
  // is the bound plus 1, less 13. Since the document is well formed, its size is the one reason to
  // refuse it.
  std::string text =
      open + std::string(cXMLFile::kMaxFileSize + 1 - open.size() - close.size(), ' ') + close;
  ASSERT_EQ(text.size(), cXMLFile::kMaxFileSize + 1);
  filetest::WriteFile(Work("Big.xml"), text);
  const std::string over =
      std::to_string(text.size()) + " bytes, more than " + std::to_string(cXMLFile::kMaxFileSize);
  cXMLFile file;
  file.SetFileName(cString(u"Big.xml"));
  {
    cDebugOutputCapture capture;
    EXPECT_FALSE(file.Load());
    EXPECT_TRUE(capture.Contains("XML file Big.xml is " + over + "; refused")) << capture.GetText();
  }
  EXPECT_EQ(file.GetRoot(), nullptr);
  {
    cDebugOutputCapture capture;
    // The same bound holds for bytes passed directly, so it cannot be avoided by reading the file
    // elsewhere first.
    EXPECT_FALSE(file.LoadFromMemory(text.data(), text.size()));
    EXPECT_TRUE(capture.Contains("is " + over + "; refused"));
  }
  // A small file of the same shape loads.
  filetest::WriteFile(Work("Big.xml"), open + "  " + close);
  // The same object loads a small file after two refusals, so a refusal leaves nothing behind that
  // blocks later use.
  EXPECT_TRUE(file.Load());
  // The bound sees all 64 bits of the length: a well-formed start 4 GiB short of the
  // file's end is not read as the whole file.
  const int64_t length = (int64_t(4) << 30) + int64_t(open.size() + 2 + close.size());
  ASSERT_EQ(truncate(Work("Big.xml").c_str(), off_t(length)), 0);  // sparse
  cDebugOutputCapture capture;
  EXPECT_FALSE(file.Load());
  EXPECT_TRUE(capture.Contains("XML file Big.xml is " + std::to_string(length) +
                               " bytes, more than " + std::to_string(cXMLFile::kMaxFileSize) +
                               "; refused"))
      << capture.GetText();
}

TEST_F(XMLFileOnDisk, ParseErrorIsLoggedWithItsLineAndLeavesNoTree) {
  // The wrong end tag stands on the third line, which is the line number expected in the log
  // below.
  filetest::WriteFile(Work("Bad.xml"), "<Root>\n<A/>\n</Other>\n");
  std::string log = m_root + "/log.txt";
  xGetLogger().OpenPath(cString(log.c_str()), 3, true);
  cXMLFile file;
  file.SetFileName(cString(u"Bad.xml"));
  EXPECT_FALSE(file.Load());
  // The log is closed before it is read back, so that its lines are in the file by then; disabling
  // it ends the logging this test turned on.
  xGetLogger().Close();
  xGetLogger().Disable();
  EXPECT_EQ(file.GetErrorCode(), XML_ERROR_UNMATCHED_END_TAG);
  EXPECT_STREQ(file.GetErrorString(), "Unmatched end tag");
  EXPECT_EQ(file.FindElement(u"Root"), nullptr);
  EXPECT_NE(filetest::ReadFile(log).find("XML error: Unmatched end tag near line 3"),
            std::string::npos);
}

// An archived XML file damaged after its archive was mounted (here: bytes of an attribute
// overwritten, the document still well formed) is not parsed as if it were the file: its
// read fails, the file is named once, and no tree is left.
TEST_F(XMLFileOnDisk, ADamagedArchivedFileIsNotParsedAsTheFile) {
  std::string text = "<Root>";
  for (int i = 0; i < 2000; ++i) text += "<Item n=\"" + std::to_string(10000 + i) + "\"/>";
  text += "</Root>";
  filetest::WriteZip(Work("Data.zip"), {{"Data/Items.xml", text}});
  // The archive is mounted while it is still intact. The damage comes afterwards, so it has to be
  // noticed when the file is read.
  ASSERT_TRUE(cArchiveSystem::GetInstance()->AddSearchPath(cString(Work("Data.zip")), false));
  // The search finds the attribute of item 1000, since the numbers start at 10000. It works on the
  // raw archive because the text is stored there uncompressed.
  const size_t at = filetest::ReadFile(Work("Data.zip")).find("n=\"11000\"");
  ASSERT_NE(at, std::string::npos);
  {
    std::fstream zip(Work("Data.zip"), std::ios::in | std::ios::out | std::ios::binary);
    // The new bytes are as many as the old ones, 9, so offsets and sizes in the archive still fit
    // and just the checksum disagrees. The stream is closed at the end of this block, before the
    // load.
    zip.seekp(std::streamoff(at));
    zip << "n=\"99999\"";
  }
  cDebugOutputCapture capture;
  cXMLFile file;
  file.SetFileName(cString(u"Data/Items.xml"));
  EXPECT_FALSE(file.Load());
  EXPECT_EQ(file.GetRoot(), nullptr);
  // The file does exist, so the code is that of missing data and not of a file that was not found.
  EXPECT_EQ(file.GetErrorCode(), XML_ERROR_NO_DATA);
  EXPECT_TRUE(capture.Contains("Archived file Data/Items.xml in " + Work("Data.zip") +
                               " is damaged (its data does not match its checksum); the read "
                               "fails\n"))
      << capture.GetText();
  EXPECT_TRUE(capture.Contains("Could not read file Data/Items.xml\n")) << capture.GetText();
}

class XMLFileReading : public testing::Test {
 protected:
  void SetUp() override {
    // The attributes are partly unquoted, and flag has no value. Group, GROUP and Groups differ
    // just in case or length, which separates exact name matching from looser matching. The size
    // passed below leaves out the literal's closing zero.
    const char text[] =
        "<Assets>"
        "<Group n=1 flag/><GROUP n=2/><Groups n=3/><Group n=4 f=\" -2.5e1x\" i=\" +17kg\">  42 "
        "</Group>"
        "</Assets>";
    ASSERT_TRUE(m_file.LoadFromMemory(text, sizeof(text) - 1));
    m_assets = m_file.FindElement(u"Assets");
    ASSERT_NE(m_assets, nullptr);
  }
  cXMLFile m_file;
  XMLElement* m_assets = nullptr;
};

TEST_F(XMLFileReading, NamedChildrenMatchTheWholeNameWithCase) {
  std::vector<int> seen;
  // GetNextChild and GetNextChildNamed take no element: the file object holds the position, one
  // for the plain and one for the named iteration. That is why these two can be nested.
  for (XMLElement* child = m_file.GetFirstChild(m_assets); child; child = m_file.GetNextChild()) {
    // The named iteration runs inside the plain one without disturbing it.
    int named = 0;
    for (XMLElement* group = m_file.GetFirstChildNamed(m_assets, u"Group"); group;
         group = m_file.GetNextChildNamed()) {
      ++named;
    }
    // The exact name matches the children with n 1 and 4; GROUP and Groups do not count.
    EXPECT_EQ(named, 2);
    seen.push_back(m_file.GetAttributeInt(child, u"n"));
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(m_file.GetChildCount(m_assets), 4);
  EXPECT_EQ(m_file.GetChildCountNamed(m_assets, u"Group"), 2);
  EXPECT_EQ(m_file.GetChildCountNamed(m_assets, u"group"), 0);
}

TEST_F(XMLFileReading, AttributesAndTexts) {
  // A path lookup ignores case, unlike the named iteration, and returns the first match, here the
  // child with n=1.
  XMLElement* first = m_file.FindElement(u"assets/group");
  ASSERT_NE(first, nullptr);
  // The attribute is present but has no value. Its text is null and its number 0, just as for a
  // missing one, so HasAttribute is what tells the two apart.
  EXPECT_TRUE(m_file.HasAttribute(first, u"FLAG"));
  EXPECT_EQ(m_file.GetAttribute(first, u"flag"), nullptr);
  EXPECT_EQ(m_file.GetAttributeInt(first, u"flag"), 0);
  EXPECT_FALSE(m_file.HasAttribute(first, u"missing"));
  EXPECT_EQ(m_file.GetAttributeInt(first, u"missing"), 0);
  EXPECT_EQ(m_file.GetAttributeFloat(first, u"missing"), 0.0f);
  EXPECT_EQ(m_file.GetText(first), nullptr);
  EXPECT_EQ(m_file.GetTextInt(first), 0);

  XMLElement* fourth = m_file.GetFirstChildNamed(m_assets, u"Group");
  // The first match is passed over on purpose: the second child named exactly Group is the one
  // with n=4, which has the attributes and the text to read.
  fourth = m_file.GetNextChildNamed();
  ASSERT_NE(fourth, nullptr);
  // Leading spaces and a plus sign are accepted, and reading stops at the first character that
  // does not fit: " +17kg" gives 17, and " -2.5e1x" gives -25.
  EXPECT_EQ(m_file.GetAttributeInt(fourth, u"i"), 17);
  EXPECT_FLOAT_EQ(m_file.GetAttributeFloat(fourth, u"f"), -25.0f);
  EXPECT_EQ(Utf8(m_file.GetText(fourth)), "42");
  EXPECT_EQ(m_file.GetTextInt(fourth), 42);
  EXPECT_FLOAT_EQ(m_file.GetTextFloat(fourth), 42.0f);
  EXPECT_EQ(Utf8(m_file.GetName(fourth)), "Group");
}

TEST(XMLReadNumbers, ReadLikeScanf) {
  const struct {
    const char16_t* text;
    int integer;
    float real;
  } cases[] = {
      {u"42", 42, 42.0f},
      {u"  -7 apples", -7, -7.0f},
      {u"+3", 3, 3.0f},
      {u"abc", 0, 0.0f},
      {u"", 0, 0.0f},
      {u"1.5x", 1, 1.5f},
      {u"\t-2.25", -2, -2.25f},
      {u"1e3", 1, 1000.0f},
      {u"99999999999", INT_MAX, 99999999999.0f},
      {u"-99999999999", INT_MIN, -99999999999.0f},
  };
  // The integer reader stops at a point or an exponent, so 1e3 gives 1 where the float reader
  // gives 1000. Integers outside the range stop at INT_MAX or INT_MIN instead of wrapping.
  for (const auto& c : cases) {
    EXPECT_EQ(XMLReadInt(c.text), c.integer) << Utf8(c.text);
    EXPECT_FLOAT_EQ(XMLReadFloat(c.text), c.real) << Utf8(c.text);
  }
  EXPECT_EQ(XMLReadInt(nullptr), 0);
  EXPECT_EQ(XMLReadFloat(nullptr), 0.0f);
}

TEST(XMLReadNumbers, BeyondTheRangeReadsAsScanfReadsIt) {
  const struct {
    const char16_t* text;
    double asDouble;
    float asFloat;
  } cases[] = {
      {u"1e39", 1e39, std::numeric_limits<float>::infinity()},
      {u"-1e39", -1e39, -std::numeric_limits<float>::infinity()},
      {u"1e400", std::numeric_limits<double>::infinity(), std::numeric_limits<float>::infinity()},
      {u"-1e400", -std::numeric_limits<double>::infinity(),
       -std::numeric_limits<float>::infinity()},
      {u"1e-400", 0.0, 0.0f},
      {u"inf", std::numeric_limits<double>::infinity(), std::numeric_limits<float>::infinity()},
  };
  // 1e39 fits a double but not a float, so the two readers differ there. 1e400 is too large for
  // both and becomes infinite, and 1e-400 becomes 0.
  for (const auto& c : cases) {
    EXPECT_EQ(XMLReadDouble(c.text), c.asDouble) << Utf8(c.text);
    EXPECT_EQ(XMLReadFloat(c.text), c.asFloat) << Utf8(c.text);
  }
  // NaN is not equal to itself, so it cannot be a row of the table above.
  EXPECT_TRUE(std::isnan(XMLReadFloat(u"nan")));
}

TEST(XMLReadNumbers, ListsReadLikeScanfWithCommas) {
  const struct {
    const char16_t* text;
    int count;
    std::vector<double> values;  // the four slots after the read, from 9
  } cases[] = {
      {u"0.25,0.5,0.75,1", 4, {0.25, 0.5, 0.75, 1}},
      {u" 1, 2,3 ,4", 3, {1, 2, 3, 9}},
      {u"1,2", 2, {1, 2, 9, 9}},
      {u"1,,3,4", 1, {1, 9, 9, 9}},
      {u"x,1", 0, {9, 9, 9, 9}},
      {u"", 0, {9, 9, 9, 9}},
      {u"1,2,3,4,5", 4, {1, 2, 3, 4}},
      {u"1e400,-1e400,nan,1e-400", 4, {HUGE_VAL, -HUGE_VAL, NAN, 0}},
  };
  // Reading ends at the first place that does not fit, and slots not reached keep their 9. Spaces
  // may stand before a number but not before a comma, so " 1, 2,3 ,4" gives three numbers. A fifth
  // number is not stored, because the limit is 4.
  for (const auto& c : cases) {
    double values[4] = {9, 9, 9, 9};
    EXPECT_EQ(XMLReadNumberList(c.text, values, 4), c.count) << Utf8(c.text);
    for (int i = 0; i < 4; ++i) {
      if (std::isnan(c.values[size_t(i)])) {
        EXPECT_TRUE(std::isnan(values[i])) << Utf8(c.text) << " " << i;
      } else {
        EXPECT_EQ(values[i], c.values[size_t(i)]) << Utf8(c.text) << " " << i;
      }
    }
  }
  double values[4] = {9, 9, 9, 9};
  EXPECT_EQ(XMLReadNumberList(nullptr, values, 4), 0);
}

TEST(XMLFileFloats, HostileValuesAreHeldWhereTheyAreReadAndReported) {
  for (const hostile::Float& value : hostile::Floats()) {
    const std::string text =
        std::string("<Data><Key f=\"") + value.text + "\">" + value.text + "</Key></Data>";
    cXMLFile file;
    // No file is read under this name; it is there so that the reports can say which document
    // holds the value.
    ASSERT_TRUE(file.SetFileName(u"Hostile.xml"));
    ASSERT_TRUE(file.LoadFromMemory(text.data(), text.size()));
    XMLElement* key = file.FindElement(u"Data/Key");
    ASSERT_NE(key, nullptr);
    cDebugOutputCapture capture;
    const float attribute = file.GetAttributeFloat(key, u"f");
    const float fromText = file.GetTextFloat(key);
    // The last arguments are the allowed range and the value to use instead. A number that is not
    // finite gives 1 here, but 0 in the reads without a range.
    const float narrow = file.GetAttributeFloat(key, u"f", -64.0, 64.0, 1.0f);
    EXPECT_TRUE(hostile::Sound(attribute)) << value.text;
    EXPECT_TRUE(hostile::Sound(fromText)) << value.text;
    EXPECT_TRUE(hostile::Sound(narrow, 64.0)) << value.text;
    if (!std::isfinite(value.value)) {
      EXPECT_EQ(attribute, 0.0f) << value.text;
      EXPECT_EQ(narrow, 1.0f) << value.text;
    }
    if (!hostile::Refused(value.value)) {
      EXPECT_EQ(attribute, float(value.value)) << value.text;
    }
    const std::string report = capture.GetText();
    // Two reports of the wide range (attribute, text) and one of the narrow one.
    const int expected =
        (hostile::Refused(value.value) ? 2 : 0) + (hostile::Refused(value.value, 64.0) ? 1 : 0);
    const int reports = hostile::Reports(report, "Hostile.xml");
    EXPECT_EQ(reports, expected) << value.text << ": " << report;
    if (expected > 0) {
      EXPECT_NE(report.find("f of <Key>"), std::string::npos) << report;
    }
  }
}

TEST(XMLFileEditing, CreateSetAndDeleteThenWrite) {
  cXMLFile file;
  file.New();
  ASSERT_TRUE(file.CreateElement(u"Root/Item"));
  // Root exists by now and is reused; just the missing steps of the path are created. An empty
  // step, as in the next call, makes the path fail.
  ASSERT_TRUE(file.CreateElement(u"Root/Other/Deep"));
  EXPECT_FALSE(file.CreateElement(u"Root//Bad"));
  EXPECT_TRUE(file.SetAttribute(u"Root/Item", u"name", u"a&amp;b"));  // a new attribute is copied
  EXPECT_TRUE(file.SetAttribute(u"Root/Item", u"count", 3));
  EXPECT_TRUE(file.SetAttribute(u"Root/Item", u"scale", 0.5f));
  EXPECT_TRUE(file.SetText(u"Root/Item", u"x &lt; y"));
  EXPECT_FALSE(file.SetAttribute(u"Root/Missing", u"a", u"b"));
  XMLElement* item = file.FindElement(u"Root/Item");
  EXPECT_EQ(Utf8(file.GetAttribute(item, u"name")), "a&amp;b");
  // The first attribute whose name begins the given one gets the value, decoded.
  EXPECT_TRUE(file.SetAttribute(u"Root/Item", u"nameLonger", u"c&amp;d"));
  EXPECT_EQ(Utf8(file.GetAttribute(item, u"name")), "c&d");
  EXPECT_FALSE(file.HasAttribute(item, u"nameLonger"));
  EXPECT_TRUE(file.SetText(u"Root/Item", u"y &gt; x"));
  EXPECT_EQ(Utf8(file.GetText(item)), "y > x");
  // Writing escapes the decoded values again, so c&d is written as c&amp;d. The float is written
  // with six decimals, and this form has no indentation.
  EXPECT_EQ(cString(XMLCreateString(file.GetRoot(), -1)).ToUTF8(),
            "<?xml version=\"1.0\"?>\n<Root><Item name=\"c&amp;d\" count=\"3\" "
            "scale=\"0.500000\">y &gt; x</Item>"
            "<Other><Deep /></Other></Root>");
  // The element is emptied but its place in the parent stays: it can no longer be found and is not
  // written, yet the child count below still includes it.
  EXPECT_TRUE(file.DeleteElement(u"Root/Other"));
  EXPECT_FALSE(file.DeleteElement(u"Root/Nothing"));
  EXPECT_EQ(file.FindElement(u"Root/Other"), nullptr);
  EXPECT_EQ(file.GetChildCount(file.FindElement(u"Root")), 2);  // the emptied one stays
  EXPECT_EQ(cString(XMLCreateString(file.GetRoot(), -1)).ToUTF8(),
            "<?xml version=\"1.0\"?>\n<Root><Item name=\"c&amp;d\" count=\"3\" "
            "scale=\"0.500000\">y &gt; x</Item>"
            "</Root>");
  file.Unload();
  EXPECT_EQ(file.GetRoot(), nullptr);
}

// A loaded document takes any number of edits: a replaced value's memory is given back
// (only the latest value is held), elements are emptied and created again, and
// unloading gives everything back.
TEST(XMLFileEditing, ALoadedDocumentTakesRepeatedEditsWithoutGrowing) {
  // The count is taken before the document exists, so it can be compared with the one after
  // unloading, whatever else is in use at the time.
  const long itemsBefore = XMLArenaItemsInUse();
  const std::string bytes =
      "<Root><Item name=\"first\" count=\"1\">text</Item><Other><Deep/></Other></Root>";
  cXMLFile file;
  ASSERT_TRUE(file.LoadFromMemory(bytes.data(), bytes.size()));
  const std::size_t blockBytes = XMLBlocksBytes(file.GetRoot()->blocks);
  XMLElement* item = file.FindElement(u"Root/Item");
  long itemsAtRound100 = 0;
  for (int round = 0; round < 200; ++round) {
    // The length of the value changes from round to round, with 0 to 6 extra letters, so a new
    // value does not always fit the place of the old one. The last round has 199 % 7 = 3, hence
    // "value xxx" below.
    const std::u16string value =
        u"value " + std::u16string(static_cast<std::size_t>(round % 7), u'x');
    ASSERT_TRUE(file.SetAttribute(u"Root/Item", u"name", value.c_str()));
    ASSERT_TRUE(file.SetAttribute(u"Root/Item", u"count", round));
    ASSERT_TRUE(file.SetText(u"Root/Item", u""));  // the text leaves the element
    // The element has no text at this point, so this creates one; the next call replaces it, which
    // also decodes the entity.
    ASSERT_TRUE(file.SetText(u"Root/Item", u"new"));
    ASSERT_TRUE(file.SetText(u"Root/Item", u"a &amp; b"));
    ASSERT_TRUE(file.DeleteElement(u"Root/Other"));
    ASSERT_TRUE(file.CreateElement(u"Root/Other/Deep"));
    ASSERT_TRUE(file.SetText(u"Root/Other/Deep", u"deep"));
    EXPECT_EQ(Utf8(file.GetAttribute(item, u"name")), cString(value.c_str()).ToUTF8());
    EXPECT_EQ(file.GetAttributeInt(item, u"count"), round);
    if (round == 100) {
      // Taken at the end of round 100, once a hundred rounds have settled the use. Rounds 101 to
      // 199 follow, which are the 99 added below.
      itemsAtRound100 = XMLArenaItemsInUse();
    }
  }
  // Each later round leaves one more emptied "Other" in its parent (without a name);
  // every value, text and element it replaced was given back.
  EXPECT_EQ(XMLArenaItemsInUse(), itemsAtRound100 + 99);
  // The blocks allotted when the document was loaded have the same size after 200 rounds, so edits
  // take their memory elsewhere.
  EXPECT_EQ(XMLBlocksBytes(file.GetRoot()->blocks), blockBytes);
  EXPECT_EQ(Utf8(file.GetText(item)), "a & b");
  EXPECT_EQ(cString(XMLCreateString(file.GetRoot(), -1)).ToUTF8(),
            "<?xml version=\"1.0\"?>\n<Root><Item name=\"value xxx\" count=\"199\">"
            "a &amp; b</Item><Other><Deep>deep</Deep></Other></Root>");
  file.Unload();
  EXPECT_EQ(XMLArenaItemsInUse(), itemsBefore);
}

}  // namespace
