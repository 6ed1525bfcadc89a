// Data files of the size a large game ships, read whole: a text library of 50,000 keys
// with long texts, and an XML file as deep as the reader takes and as wide as a generated
// index. They keep every bound of the readers far above real content: a bound that such a
// file meets fails here.

#include <gtest/gtest.h>

#include <string>

#include "FileTestSupport.h"
#include "foundation/TextLibrary.h"
#include "foundation/XMLFile.h"

namespace {

// Text as UTF-16 little-endian bytes with a byte-order mark, as localisation tools write it.
std::string Utf16File(const std::u16string& text) {
  std::string bytes = "\xFF\xFE";
  bytes.reserve(2 + 2 * text.size());
  for (char16_t unit : text) {
    bytes += char(unit & 0xFF);
    bytes += char(unit >> 8);
  }
  return bytes;
}

std::u16string Widen(const std::string& text) { return std::u16string(text.begin(), text.end()); }

class LargeDataFilesTest : public filetest::World {
 protected:
  void TearDown() override {
    TextLibrary::DestroyInstance();
    filetest::World::TearDown();
  }
};

// The whole text of a dialogue-heavy game in one string file: 50,000 keys whose texts run
// to a long paragraph each (about 40 MB in UTF-16). Every key gives its own text.
TEST_F(LargeDataFilesTest, ATextLibraryOfFiftyThousandLongTextsIsReadWhole) {
  const int keys = 50000;
  auto key = [](int i) { return "quest." + std::to_string(i) + ".line"; };
  auto text = [](int i) {
    std::string t = "Line " + std::to_string(i) + ": ";
    while (t.size() < 360) t += "the road north is long and the river runs high. ";
    return t.substr(0, 359) + ".";
  };
  std::u16string xml = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<TextLibrary>\n";
  for (int i = 0; i < keys; ++i)
    xml += u"  <Text tag=\"" + Widen(key(i)) + u"\">" + Widen(text(i)) + u"</Text>\n";
  xml += u"</TextLibrary>\n";
  const std::string file = Utf16File(xml);
  ASSERT_GT(file.size(), std::size_t(32) << 20);
  filetest::WriteFile(Work("English/GameText.xml"), file);

  TextLibrary* library = TextLibrary::GetInstance();
  library->SetLanguage(LANGUAGE_ENGLISH);
  ASSERT_TRUE(library->AddStringFile(cString("GameText.xml")));
  for (int i = 0; i < keys; i += 7)
    ASSERT_EQ(library->GetText(cString(key(i).c_str())).ToUTF8(), text(i)) << i;
  EXPECT_EQ(library->GetText(cString(key(keys - 1).c_str())).ToUTF8(), text(keys - 1));
}

// An XML file nested as deep as the reader takes, whose deepest element holds 200,000
// children of eight attributes each (a generated index of a large game): every level and
// every child is there, with its last attribute.
TEST_F(LargeDataFilesTest, AnXmlFileAsDeepAsTheReaderTakesAndWideIsReadWhole) {
  // The document, its root, the levels, the index and its entries: XML_MAX_DEPTH deep. A
  // tag that begins with its parent's name would be its sibling, so the levels take turns.
  const int levels = XML_MAX_DEPTH - 4;
  const int children = 200000;
  auto level = [](int n) { return std::string(n % 2 ? "Odd" : "Even"); };
  std::string xml = "<Root>";
  for (int n = 0; n < levels; ++n) xml += "<" + level(n) + " n=\"" + std::to_string(n) + "\">";
  xml += "<Index>";
  for (int i = 0; i < children; ++i) {
    xml += "<Entry";
    for (int a = 0; a < 8; ++a)
      xml += " a" + std::to_string(a) + "=\"" + std::to_string(i * 8 + a) + "\"";
    xml += "/>";
  }
  xml += "</Index>";
  for (int n = levels - 1; n >= 0; --n) xml += "</" + level(n) + ">";
  xml += "</Root>";
  filetest::WriteFile(Work("Assets/Index.xml"), xml);

  cXMLFile file;
  file.SetFileName(cString("Assets/Index.xml"));
  ASSERT_TRUE(file.Load()) << file.GetErrorString();
  XMLElement* element = file.GetFirstChild(file.GetRoot());  // the element Root
  for (int n = 0; n < levels; ++n) {
    element = file.GetFirstChild(element);
    ASSERT_NE(element, nullptr) << n;
    ASSERT_EQ(file.GetAttributeInt(element, u"n"), n);
  }
  XMLElement* index = file.GetFirstChild(element);
  ASSERT_NE(index, nullptr);
  ASSERT_EQ(file.GetChildCount(index), children);
  int seen = 0;
  for (XMLElement* entry = file.GetFirstChild(index); entry; entry = file.GetNextChild(), ++seen)
    ASSERT_EQ(file.GetAttributeInt(entry, u"a7"), seen * 8 + 7) << seen;
  EXPECT_EQ(seen, children);
}

}  // namespace
