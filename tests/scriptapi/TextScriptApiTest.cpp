// The text and name families from Lua over the widget stage's font (10 pixels a
// character): translation, string files, measuring and fitting, glyphs, missing fonts,
// the profanity filter and names drawn from the language folder's name files.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "foundation/NameGenerator.h"
#include "foundation/ProfanityFilter.h"
#include "foundation/XMLFile.h"
#include "scriptapi/ScriptApiRegistrations.h"
#include "tests/menus/StockMenuTestSupport.h"

namespace {

class TextScriptApiTest : public stocktest::StockMenuTest {
 protected:
  void SetUp() override {
    StockMenuTest::SetUp();
    RegisterTextScriptApi(m_L);
    RegisterNamesScriptApi(m_L);
    TextLibrary::GetInstance()->AddString(cString(u"[LONG]"), cString(u"Adventure"));
  }
  void TearDown() override {
    cXMLFile none;
    const std::string empty = "<Nothing/>";
    none.LoadFromMemory(empty.data(), empty.size());
    xLoadProfanityFilter(none);
    StockMenuTest::TearDown();
  }
};

TEST_F(TextScriptApiTest, TranslatesMeasuresAndFits) {
  EXPECT_EQ("Adventure", Eval("translate_text('[LONG]')"));
  EXPECT_EQ("[MISSING]", Eval("translate_text('[MISSING]')"));
  EXPECT_EQ("90", Eval("get_text_length('font', '[LONG]')"));
  EXPECT_EQ("40", Eval("get_text_length('font', 'abcd')"));
  struct Case {
    const char* call;
    const char* result;
  };
  const Case cases[] = {
      {"fit_text_to('font', '[LONG]', 90)", "Adventure"},
      {"fit_text_to('font', '[LONG]', 1000)", "Adventure"},
      {"fit_text_to('font', '[LONG]', 89)", "Adven..."},
      {"fit_text_to('font', '[LONG]', 60)", "Adv..."},
      {"fit_text_to('font', '[LONG]', 0)", "A..."},
      {"fit_text_to('font', 'x', 0)", "x"},
      {"fit_text_to('font', '', 0)", ""},
      // Texts wider than 16 bits hold: measured as the most they hold, fitted like the
      // short ones (the low 16 bits of a width measured 4000 x's as -25536 pixels). The run
      // of x's a fit keeps is given as its length.
      {"get_text_length('font', string.rep('x', 4000))", "32767"},
      {"(fit_text_to('font', string.rep('x', 4000), 60):gsub('^x*', function(run) return #run "
       "end))",
       "3..."},
      {"(fit_text_to('font', string.rep('x', 1000000), 89):gsub('^x*', function(run) return #run "
       "end))",
       "5..."},
      // A beginning ends between colour codes, never inside one: codes take no room, and
      // the longest beginning that fits keeps the codes it ends with. The shortest shows a
      // character, with the codes before it; a text that is no more than that is whole.
      {"fit_text_to('font', '{255,000,000,255}abcdefghij', 60)", "{255,000,000,255}abc..."},
      {"fit_text_to('font', '{255,000,000,255}abcdefghij', 0)", "{255,000,000,255}a..."},
      // A width that holds "..." and not the first character that shows gives the codes
      // before it and "...".
      {"fit_text_to('font', '{255,000,000,255}abcdefghij', 39)", "{255,000,000,255}..."},
      {"fit_text_to('font', '{255,000,000,255}abcdefghij', 30)", "{255,000,000,255}..."},
      {"fit_text_to('font', '{255,000,000,255}abcdefghij', 29)", "{255,000,000,255}a..."},
      {"fit_text_to('font', '{default}{255,000,000,255}xyzzy', 35)",
       "{default}{255,000,000,255}..."},
      // A text that starts with a character keeps it, as with width 0.
      {"fit_text_to('font', 'xyzzy', 35)", "x..."},
      {"fit_text_to('font', 'Half {255,000,000,255}code cut{default} here', 160)",
       "Half {255,000,000,255}code cut{default}..."},
      {"fit_text_to('font', 'Half {255,000,000,255}code cut{default} here', 150)",
       "Half {255,000,000,255}code cu..."},
      {"fit_text_to('font', 'Half {255,000,000,255}code cut{default} here', 90)",
       "Half {255,000,000,255}c..."},
      {"fit_text_to('font', 'Half {255,000,000,255}code cut{default} here', 80)",
       "Half {255,000,000,255}..."},
      {"fit_text_to('font', 'ab{default}{default}cdef', 50)", "ab{default}{default}..."},
      {"fit_text_to('font', '{default}x', 0)", "{default}x"},
      {"fit_text_to('font', 'x{default}', 0)", "x..."},
      {"fit_text_to('font', 'xy{default}', 0)", "x..."},
      // A brace that starts no code is a character like any other.
      {"fit_text_to('font', '{abc}defgh', 60)", "{ab..."},
      {"fit_text_to('font', '{255,000,000}abcdefgh', 60)", "{25..."},
      {"is_legal_glyph('font', 'A')", "true"},
      {"is_legal_glyph('font', '')", "false"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, Eval(c.call)) << c.call;

  // Once the shortest beginning fits ("..." after the codes a text starts with, else after
  // its first character), a fitted text is no wider than the width: the widths that give
  // a wider one are listed (none).
  ASSERT_EQ("", Run(R"(
    over = {}
    for text, from in pairs({['{255,000,000,255}abcdefghij'] = 30,
                             ['{default}{255,000,000,255}ab{default}cd'] = 30,
                             ['Half {255,000,000,255}code cut{default} here'] = 40,
                             ['Adventure'] = 40}) do
      for width = from, 500 do
        local fitted = fit_text_to('font', text, width)
        if get_text_length('font', fitted) > width then over[#over + 1] = width .. ': ' .. fitted end
      end
    end
  )"));
  EXPECT_EQ("", Eval("table.concat(over, '; ')"));
}

TEST_F(TextScriptApiTest, AMissingFontIsReportedAndGivesPlainAnswers) {
  cDebugOutputCapture capture;
  EXPECT_EQ("0", Eval("get_text_length('font_none', '[LONG]')"));
  EXPECT_EQ("Adventure", Eval("fit_text_to('font_none', '[LONG]', 0)"));
  EXPECT_EQ("false", Eval("is_legal_glyph('font_none', 'A')"));
  EXPECT_NE(std::string::npos, capture.GetText().find("Font not found")) << capture.GetText();
  EXPECT_NE("", Run("get_text_length('font')"));
}

TEST_F(TextScriptApiTest, TheProfanityFilterMasksListedWords) {
  zorntest::WriteFile("Assets/Profanity.xml",
                      "<ProfanityFilter sub='*'><Words><Word name='bad'/></Words>"
                      "</ProfanityFilter>");
  ASSERT_EQ("", Run("init_profanity_filter()"));
  EXPECT_EQ("false", Eval("is_profane('a good day')"));
  EXPECT_EQ("true", Eval("is_profane('a bad day')"));
  EXPECT_EQ("a *** day", Eval("profanity_filter('a bad day')"));
  // Longer than the filter takes: refused whole.
  EXPECT_EQ("true", Eval("is_profane(string.rep('a', 300))"));
  EXPECT_EQ(std::string(300, '*'), Eval("profanity_filter(string.rep('a', 300))"));
  std::remove("Assets/Profanity.xml");
}

TEST_F(TextScriptApiTest, NamesComeFromTheLanguageFolderOrAreTheBuiltInName) {
  zorntest::WriteFile("English/GameText.xml", "<TextLibrary/>");
  zorntest::WriteFile("English/Standard.nam", "[RULES]\n100 [A]\n[A]\nAnn\n");
  zorntest::WriteFile("English/StandardFemale.nam", "[RULES]\n100 [A]\n[A]\nBea\n");
  TextLibrary::GetInstance()->SetLanguage(LANGUAGE_ENGLISH);
  EXPECT_EQ("0", Eval("get_language()"));
  EXPECT_EQ("Ann", Eval("Names.GetNameFromSet(0)"));
  EXPECT_EQ("Bea", Eval("Names.GetNameFromSet(1)"));
  EXPECT_EQ("Ann", Eval("Names.GetNameFromSet(7)"));
  std::remove("English/StandardFemale.nam");
  EXPECT_EQ(cString(NAME_DEFAULT).ToUTF8(), Eval("Names.GetNameFromSet(1)"));
  // String files of the language folder come and go.
  zorntest::WriteFile("English/More.xml",
                      "<?xml version=\"1.0\"?>\n<TextLibrary><Text tag=\"[MORE]\">More</Text>"
                      "</TextLibrary>");
  ASSERT_EQ("", Run("add_text_file('More.xml')"));
  EXPECT_EQ("More", Eval("translate_text('[MORE]')"));
  ASSERT_EQ("", Run("remove_text_file('More.xml') remove_text_file('Never.xml')"
                    " add_text_file('Never.xml')"));
  EXPECT_EQ("[MORE]", Eval("translate_text('[MORE]')"));
  std::remove("English/Standard.nam");
  std::remove("English/More.xml");
  std::remove("English/GameText.xml");
}

}  // namespace
