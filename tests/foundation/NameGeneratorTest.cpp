/*
 * Checks the generator that builds a random name from a text of rules and sections: a roll picks a
 * rule, and each section the rule lists adds one of its lines to the name. The first tests pass
 * the text directly with seeded dice, so each seed gives a repeatable name. The file tests at the
 * end go through the global dice, files in three encodings and the language folder. Limits on
 * line, rule, section name and result length are tested with input that goes past them.
 */
#include "foundation/NameGenerator.h"

#include "FileTestSupport.h"
#include "foundation/Debug.h"
#include "foundation/Dice.h"
#include "foundation/TextLibrary.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

namespace {

// The name drawn from the text with dice seeded by the seed, or "(null)".
std::string Draw(const std::u16string& text, int seed) {
  cDice dice;
  dice.Seed(seed);
  // One unit more than the longest name, for the terminating zero.
  char16_t output[NAME_RESULT_LENGTH + 1];
  const char16_t* name = xGetRandomNameFromText(cString(text), dice, output);
  return name ? cString(name).ToUTF8() : std::string("(null)");
}

// Repeats the roll with which the generator picks its rule. This holds only while that roll is the
// first one the generator takes from its dice.
int FirstRoll(int seed) {
  cDice dice;
  dice.Seed(seed);
  return dice.Range(0, 99);
}

TEST(NameGenerator, OneLineOfEachSectionOfTheRule) {
  std::set<std::string> names;
  // Fifty seeds are enough for both first names to turn up. The blank line between them must not
  // count as a name, or a bare "son" would appear in the set.
  for (int seed = 0; seed < 50; ++seed) {
    names.insert(Draw(u"[RULES]\n100 [A] [B]\n[A]\nAnn\n\nBea\n[B]\nson\n", seed));
  }
  EXPECT_EQ(names, (std::set<std::string>{"Annson", "Beason"}));
}

TEST(NameGenerator, RulesAreCumulativePercentagesAndTheLastCountsAsHundred) {
  for (int seed = 0; seed < 100; ++seed) {
    // Rolls 0 to 29 take the first rule and 30 to 99 the second. In the second text the last rule
    // says 60, yet a roll of 75 still gives "b" because the last rule covers the rest.
    std::string expected = FirstRoll(seed) < 30 ? "a" : "b";
    EXPECT_EQ(Draw(u"[rules]\n30 [A]\n100 [B]\n[A]\na\n[B]\nb\n", seed), expected);
    EXPECT_EQ(Draw(u"[RULES]\n30 [A]\n60 [B]\n[A]\na\n[B]\nb\n", seed), expected);
  }
}

struct TextCase {
  const char* what;
  const char16_t* text;
  const char* name;
};

// The table is run with one seed, so each text is built to have a single possible outcome. With
// ten rules of 1 percent, the tenth counts as the last and reaches to 100, so the eleventh, which
// would give "b", has no effect. The 34-letter section name finds no match once cut to 31. A line
// holding one space is a usable entry, unlike an empty line.
const TextCase kTextCases[] = {
    {"empty text", u"", "(null)"},
    {"no rules", u"[A]\nAnn\n", "(null)"},
    {"no usable rule", u"[RULES]\nx\n100\nabc [A]\n[A]\nAnn\n", "(null)"},
    {"missing section", u"[RULES]\n100 [A] [Gone]\n[A]\nAnn\n", "(null)"},
    {"empty section is skipped", u"[RULES]\n100 [A] [E] [B]\n[A]\nAnn\n[E]\n\n[B]\nson\n",
     "Annson"},
    {"CR LF line ends", u"[RULES]\r\n100 [A] [SP] [B]\r\n[A]\r\nAnn\r\n[SP]\r\n \r\n[B]\r\nLee\r\n",
     "Ann Lee"},
    {"section names ignore case", u"[RULES]\n100 [first]\n[FIRST]\nAnn\n", "Ann"},
    {"only ten rules are read",
     u"[RULES]\n1 [A]\n1 [A]\n1 [A]\n1 [A]\n1 [A]\n1 [A]\n1 [A]\n1 [A]\n1 [A]\n1 [A]\n"
     u"100 [B]\n[A]\na\n[B]\nb\n",
     "a"},
    {"section name cut to 31 units",
     u"[RULES]\n100 [ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGH]\n"
     u"[ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGH]\nAnn\n",
     "(null)"},
};

// A name file of a real game's size: sections of 60,000 names each (a die has at most
// 65,536 sides). Every name drawn is one of its section's lines, from its last lines as
// from its first.
TEST(NameGenerator, SectionsOfTensOfThousandsOfNamesDrawFromEveryPart) {
  const int count = 60000;
  std::u16string text = u"[RULES]\n100 [FIRST] [SPACE] [LAST]\n[SPACE]\n \n[FIRST]\n";
  for (int i = 0; i < count; ++i)
    text += u"f" + cString(std::to_string(i).c_str()).ToWide() + u"\n";
  text += u"[LAST]\n";
  for (int i = 0; i < count; ++i)
    text += u"l" + cString(std::to_string(i).c_str()).ToWide() + u"\n";
  // The last quarter of each section must be hit at least once in 64 draws. Even draws would miss
  // it with a chance of about 0.75^64, or one in a hundred million, while a generator that read
  // only the start of a section would miss it every time.
  bool lateFirst = false, lateLast = false;
  for (int seed = 0; seed < 64; ++seed) {
    const std::string name = Draw(text, seed);
    int first = -1, last = -1;
    ASSERT_EQ(2, std::sscanf(name.c_str(), "f%d l%d", &first, &last)) << name;
    ASSERT_TRUE(first >= 0 && first < count && last >= 0 && last < count) << name;
    lateFirst = lateFirst || first >= count * 3 / 4;
    lateLast = lateLast || last >= count * 3 / 4;
  }
  EXPECT_TRUE(lateFirst && lateLast);
}

TEST(NameGenerator, TextTable) {
  for (const TextCase& c : kTextCases) {
    EXPECT_EQ(Draw(c.text, 7), c.name) << c.what;
  }
}

TEST(NameGenerator, LongLinesAndNamesAreBounded) {
  // Even if the shorter piece is drawn three times, 3 * 46 = 138 units exceed the result, so the
  // name is full whatever the dice give.
  std::u16string longLine(300, u'x');
  std::string name = Draw(u"[RULES]\n100 [A] [A] [A]\n[A]\n" + longLine + u"\n", 3);
  // The 300 units are read as a line of 254 and one of 46; the result holds 65 at most.
  EXPECT_EQ(name.size(), static_cast<std::size_t>(NAME_RESULT_LENGTH));
  // "100 [A]" takes 7 units, so the 200 spaces put [B] at unit 207, well past the part that is
  // read.
  std::u16string longRule =
      u"[RULES]\n100 [A]" + std::u16string(200, u' ') + u"[B]\n[A]\na\n[B]\nb\n";
  EXPECT_EQ(Draw(longRule, 3), "a");  // the rule line is read up to 78 units
}

class NameGeneratorFiles : public filetest::World {
 protected:
  // The library is one shared instance, so the language chosen here is dropped before the next
  // test.
  void TearDown() override {
    TextLibrary::DestroyInstance();
    filetest::World::TearDown();
  }
};

// Writes a byte order mark, then each unit as two bytes, independent of the machine's own byte
// order. For example, U+00C5 becomes C5 00 in little endian and 00 C5 in big endian.
std::string Utf16(const std::u16string& text, bool bigEndian) {
  std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t unit : text) {
    char high = static_cast<char>(unit >> 8);
    char low = static_cast<char>(unit & 0xFF);
    bytes += bigEndian ? high : low;
    bytes += bigEndian ? low : high;
  }
  return bytes;
}

TEST_F(NameGeneratorFiles, EncodingsGiveTheSameNamesAndFailuresGiveTheDefault) {
  std::u16string text = u"[RULES]\n100 [A] [B]\n[A]\nÅsa\nBjörn\n[B]\nsson\n";
  filetest::WriteFile(Work("Little.nam"), Utf16(text, false));
  filetest::WriteFile(Work("Big.nam"), Utf16(text, true));
  filetest::WriteFile(Work("Eight.nam"), cString(text).ToUTF8());
  for (int seed = 0; seed < 20; ++seed) {
    char16_t little[NAME_RESULT_LENGTH + 1];
    char16_t big[NAME_RESULT_LENGTH + 1];
    char16_t eight[NAME_RESULT_LENGTH + 1];
    // The dice are seeded anew before each read, so the three files get the same rolls and only
    // the encoding differs.
    xGetGlobalDice().Seed(seed);
    ASSERT_NE(xGetRandomNameFromFile(cString(u"Little.nam"), little), nullptr);
    xGetGlobalDice().Seed(seed);
    ASSERT_NE(xGetRandomNameFromFile(cString(u"Big.nam"), big), nullptr);
    xGetGlobalDice().Seed(seed);
    ASSERT_NE(xGetRandomNameFromFile(cString(u"Eight.nam"), eight), nullptr);
    EXPECT_EQ(cString(little).ToUTF8(), cString(big).ToUTF8());
    EXPECT_EQ(cString(little).ToUTF8(), cString(eight).ToUTF8());
  }

  TextLibrary::DestroyInstance();
  filetest::WriteFile(Work("English/GameText.xml"), "<TextLibrary/>");
  filetest::WriteFile(Work("English/Standard.nam"), "[RULES]\n100 [A]\n[A]\nAnn\n");
  filetest::WriteFile(Work("English/StandardFemale.nam"), "[RULES]\n100 [Missing]\n[A]\nAnn\n");
  TextLibrary::GetInstance()->SetLanguage(LANGUAGE_ENGLISH);
  // Set 0 draws from Standard.nam. The rule in StandardFemale.nam names a section that is not
  // there, so set 1 gives the default name.
  EXPECT_EQ(GetNameFromSet(0).ToUTF8(), "Ann");
  EXPECT_EQ(cString(GetNameFromSet(1)).Compare(NAME_DEFAULT), 0);
  cDebugOutputCapture capture;
  char16_t output[NAME_RESULT_LENGTH + 1];
  EXPECT_EQ(xGetRandomNameFromFile(cString(u"Nowhere.nam"), output), nullptr);
  EXPECT_TRUE(capture.Contains("Unable to read name file"));
}

}  // namespace
