/*
 * Checks the word filter that masks listed words in a text, and the loading of its lists from XML.
 * The lists are shared by the whole process: a load sets them, and profanity_filter and is_profane
 * then work from them, so each fixture unloads them in TearDown. A table covers the matching
 * rules, and the later tests cover missing lists, the default mask, the length limit and the
 * choice of list file by language.
 */
#include "foundation/ProfanityFilter.h"

#include "FileTestSupport.h"
#include "foundation/Debug.h"
#include "foundation/TextLibrary.h"
#include "foundation/XMLFile.h"

#include <gtest/gtest.h>

#include <string>

namespace {

bool LoadLists(const std::string& xml) {
  cXMLFile file;
  file.LoadFromMemory(xml.data(), xml.size());
  return xLoadProfanityFilter(file);
}

class ProfanityFilterTest : public testing::Test {
 protected:
  // Relies on a document with a different top element leaving no lists loaded.
  void TearDown() override { LoadLists("<Nothing/>"); }
};

struct FilterCase {
  const char* lists;  // the content of the top element
  const char* text;
  const char* masked;
};

// In "B.a.d!" the ignored dots are skipped for matching but masked with the word, giving five
// stars, and "!" stays because it is not ignored there. Ignored characters after a match are
// masked too, as in "bad!!", but not those before it, as in ".bad". Replacements apply to the
// listed word as well as to the text, so "b4d" in the list matches "BAD". Text is lowered before
// matching; listed words are not.
const FilterCase kFilterCases[] = {
    {"<Ignores><Ignore char='.'/></Ignores><Words><Word name='bad'/></Words>", "B.a.d!", "*****!"},
    {"<Ignores><Ignore char='.'/><Ignore char='!'/></Ignores><Words><Word name='bad'/></Words>",
     "bad!!", "*****"},
    {"<Ignores><Ignore char='.'/></Ignores><Words><Word name='bad'/></Words>", ".bad", ".***"},
    {"<Replaces><Replace char='4' with='a'/></Replaces><Words><Word name='bad'/></Words>", "b4d",
     "***"},
    {"<Words><Word name='bad'/></Words>", "b4d", "b4d"},
    {"<Replaces><Replace char='4' with='a'/></Replaces><Words><Word name='b4d'/></Words>", "BAD",
     "***"},
    {"<Words><Word name='bad'/></Words>", "bad and bad", "*** and ***"},
    {"<Words><Word name='Bad'/></Words>", "Bad", "Bad"},  // listed capitals never match
    {"<Words><Word name=''/><Word/></Words>", "anything", "anything"},
    {"<Words><Word name='bad'/></Words>", "", ""},
};

class ProfanityFilterTable : public ProfanityFilterTest,
                             public testing::WithParamInterface<FilterCase> {};

TEST_P(ProfanityFilterTable, MasksListedWords) {
  const FilterCase& c = GetParam();
  ASSERT_TRUE(LoadLists(std::string("<ProfanityFilter sub='*'>") + c.lists + "</ProfanityFilter>"));
  EXPECT_EQ(profanity_filter(cString(c.text)).ToUTF8(), c.masked) << c.text;
  // The two functions must agree: a text is profane exactly when masking changes it.
  EXPECT_EQ(is_profane(cString(c.text)), std::string(c.text) != c.masked) << c.text;
}

INSTANTIATE_TEST_SUITE_P(Cases, ProfanityFilterTable, testing::ValuesIn(kFilterCases));

TEST_F(ProfanityFilterTest, NothingIsMaskedWithoutLists) {
  EXPECT_FALSE(LoadLists("<Other/>"));
  EXPECT_EQ(profanity_filter(cString("bad")).ToUTF8(), "bad");
  EXPECT_FALSE(is_profane(cString("bad")));
}

TEST_F(ProfanityFilterTest, SubstitutionDefaultsToHash) {
  ASSERT_TRUE(LoadLists("<ProfanityFilter><Words><Word name='bad'/></Words></ProfanityFilter>"));
  // Each masked character gets one mark, so the length of the text is kept.
  EXPECT_EQ(profanity_filter(cString("a bad day")).ToUTF8(), "a ### day");
}

TEST_F(ProfanityFilterTest, OverlongTextIsRejectedWithoutOverflow) {
  ASSERT_TRUE(
      LoadLists("<ProfanityFilter sub='*'><Words><Word name='bad'/></Words></ProfanityFilter>"));
  // The limit is inclusive: a text of exactly this length is still filtered normally and raises no
  // assert.
  std::string longest(PROFANITY_FILTER_MAX_LENGTH, 'x');
  {
    cDebugOutputCapture capture;
    EXPECT_EQ(profanity_filter(cString(longest.c_str())).ToUTF8(), longest);
    EXPECT_FALSE(is_profane(cString(longest.c_str())));
    EXPECT_EQ(capture.CountAsserts(), 0);
  }
  // A text beyond the limit is not passed through: all 300 characters are masked and it counts as
  // profane, although it holds no listed word.
  std::string tooLong(300, 'x');
  cDebugOutputCapture capture;
  cString masked = profanity_filter(cString(tooLong.c_str()));
  EXPECT_TRUE(capture.Contains("Profanity filter only works on strings of 256 characters or less"));
  EXPECT_EQ(masked.ToUTF8(), std::string(300, '*'));
  EXPECT_TRUE(is_profane(cString(tooLong.c_str())));
}

class ProfanityFilterFiles : public filetest::World {
 protected:
  void TearDown() override {
    LoadLists("<Nothing/>");
    TextLibrary::DestroyInstance();
    filetest::World::TearDown();
  }
};

TEST_F(ProfanityFilterFiles, ListsComeFromTheLanguageFolderElseFromAssets) {
  TextLibrary::DestroyInstance();
  filetest::WriteFile(Work("English/GameText.xml"), "<TextLibrary/>");
  filetest::WriteFile(Work("German/GameText.xml"), "<TextLibrary/>");
  filetest::WriteFile(
      Work("German/Profanity.xml"),
      "<ProfanityFilter sub='!'><Words><Word name='schlecht'/></Words></ProfanityFilter>");
  filetest::WriteFile(
      Work("Assets/Profanity.xml"),
      "<ProfanityFilter sub='*'><Words><Word name='bad'/></Words></ProfanityFilter>");
  // The English folder has no list file, so the one in Assets is used. German has its own, which
  // replaces the Assets list instead of adding to it: "bad" then passes and "schlecht" becomes
  // eight marks. The lists are loaded again after each change of language.
  TextLibrary::GetInstance()->SetLanguage(LANGUAGE_ENGLISH);
  init_profanity_filter();
  EXPECT_EQ(profanity_filter(cString("bad schlecht")).ToUTF8(), "*** schlecht");
  TextLibrary::GetInstance()->SetLanguage(LANGUAGE_GERMAN);
  init_profanity_filter();
  EXPECT_EQ(profanity_filter(cString("bad schlecht")).ToUTF8(), "bad !!!!!!!!");
}

}  // namespace
