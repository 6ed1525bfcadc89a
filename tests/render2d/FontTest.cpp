// The text layout over a font whose characters are all 10 pixels wide (an advance of 10,
// no leading): wrapping, fitting, measuring, aligned drawing and pages.

#include "render2d/Font.h"

#include <gtest/gtest.h>

#include "foundation/Debug.h"
#include "foundation/TextLibrary.h"
#include "render2d/OrinFontSystem.h"
#include "render2d/OrinSprite.h"
#include "tests/render2d/FontTestSupport.h"
#include "tests/render2d/SpriteTestSupport.h"
#include "tests/zorn/ZornTestSupport.h"
#include "zorn/BitmapCache.h"

namespace {

using Lines = std::vector<cString>;

Lines L(std::initializer_list<const char16_t*> texts) {
  Lines lines;
  for (const char16_t* text : texts) lines.push_back(cString(text));
  return lines;
}

std::string Show(const Lines& lines) {
  std::string text;
  for (const cString& line : lines) text += "[" + line.ToUTF8() + "]";
  return text;
}

class FontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BitmapCache::GetInstance()->Clear();
    std::vector<fonttest::GlyphSpec> glyphs = fonttest::MonospaceGlyphs(8, 16, 10);
    // Kana, ideographs and the ideographic full stop, 10 wide too.
    for (int code : {0x3042, 0x3044, 0x3046, 0x3002, 0x65E5, 0x672C})
      glyphs.push_back({code, 0, 0, 8, 16, 10, 0});
    fonttest::WriteFace("Fonts/Body", 16, 20, glyphs);
    fonttest::WriteFontList("Fonts.xml", {"id=\"0\" file=\"Fonts/Body\" lineheight=\"20\"",
                                          "id=\"1\" file=\"Fonts/Body\""});
    ASSERT_TRUE(xGetFontSystem()->LoadFontFile(cString(u"Fonts.xml")));
    ASSERT_TRUE(xGetSpriteBatcher()->CreateDeviceObjects());
    xGetSpriteBatcher()->BeginFrame();
    m_font.SetFont(0);
  }
  void TearDown() override {
    xGetFontSystem()->DrawBatchText();
    xGetFontSystem()->UnloadAllFonts();
    xGetSpriteBatcher()->ReleaseDeviceObjects();
    BitmapCache::GetInstance()->Clear();
    SwitchLanguage(m_language);
  }
  // The text library switches only to a language whose folder has "GameText.xml".
  static void SwitchLanguage(int language) {
    TextLibrary* library = TextLibrary::GetInstance();
    const int current = library->GetLanguage();
    const std::string name = library->GetLanguageName().ToUTF8();
    const std::string prefix =
        current < 0 ? "undefined" : cString(TextLibrary::GetLanguageTableName(current)).ToUTF8();
    const std::string suffix = name.substr(std::min(prefix.size(), name.size()));
    zorntest::WriteFile(
        cString(TextLibrary::GetLanguageTableName(language)).ToUTF8() + suffix + "/GameText.xml",
        std::string("<TextLibrary></TextLibrary>"));
    library->SetLanguage(language);
  }

  Lines Wrap(const char16_t* text, int maxWidth, int maxLines = 0, bool ellipsis = false) {
    Lines lines;
    m_font.WrapText(lines, cString(text), maxWidth, maxLines, ellipsis);
    return lines;
  }
  // The top-left corners of the glyphs of the texts queued so far, drawn now.
  std::vector<std::pair<float, float>> DrawnLineStarts() {
    m_device.ClearCalls();
    xGetFontSystem()->DrawBatchText();
    std::vector<std::pair<float, float>> starts;
    for (const std::string& draw : m_device.Calls("DrawPrimitive(4,")) {
      const UINT start = UINT(std::stoul(draw.substr(16)));
      const UINT triangles = UINT(std::stoul(draw.substr(draw.rfind(',') + 1)));
      const std::vector<spritetest::Vertex> vertices =
          spritetest::ReadVertices(*xGetSpriteBatcher(), start, triangles * 3);
      for (size_t i = 0; i < vertices.size(); i += 6)
        starts.emplace_back(vertices[i].x + 0.5f, 768.0f - vertices[i].y + 0.5f);
    }
    return starts;
  }

  zorntest::ScratchFolder m_folder;
  zorntest::NullDevice m_device;
  const int m_language = TextLibrary::GetInstance()->GetLanguage();
  cFont m_font{0};  // set again once the fonts are loaded
};

TEST_F(FontTest, LineSpacingComesFromTheListOrTheFace) {
  EXPECT_EQ(m_font.GetLineSpacing(), 20);
  EXPECT_EQ(cFont(1).GetLineSpacing(), 16 + 4) << "the face's height and a quarter";
  EXPECT_EQ(cFont(9).GetLineSpacing(), 0);
  EXPECT_EQ(m_font.GetLineHeight(cString(u"x"), 1.0f, 1.5f), 24);
}

TEST_F(FontTest, WrappingBreaksAfterSpacesHyphensAndLineFeeds) {
  struct Case {
    const char16_t* text;
    int width;
    Lines lines;
  };
  const Case cases[] = {
      // 'the quick ' is 100 wide, 'the quick brown ' 160.
      {u"the quick brown fox", 120, L({u"the quick ", u"brown fox"})},
      {u"well-known", 60, L({u"well-", u"known"})},
      {u"a\nb", 100, L({u"a", u"b"})},
      {u"a\n\nb", 100, L({u"a", u"b"})},
      {u"ab\n", 100, L({u"ab"})},
      {u"one two\nthree four", 100, L({u"one two", u"three four"})},
      // A lone last word comes down with the word before it when both fit.
      {u"one two three four", 140, L({u"one two ", u"three four"})},
      {u"one two three four five", 140, L({u"one two three ", u"four five"})},
      // A word wider than the line is broken, and the text goes on.
      {u"ab abcdefghij cd", 40, L({u"ab ", u"abcd", u"efgh", u"ij ", u"cd"})},
      {u"", 100, L({})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Show(Wrap(c.text, c.width)), Show(c.lines)) << cString(c.text).ToUTF8();
  }
  EXPECT_TRUE(Wrap(u"abc", 0).empty());
  Lines kept = L({u"earlier"});
  m_font.WrapText(kept, cString(u"a b"), 100, 0, false);
  EXPECT_EQ(Show(kept), "[earlier][a b]") << "lines are appended";
}

TEST_F(FontTest, NoBalancingAcrossAnExplicitLineFeed) {
  EXPECT_EQ(Show(Wrap(u"one two\nfour", 140)), "[one two][four]");
}

TEST_F(FontTest, LineLimitStopsWrappingWithAnOptionalEllipsis) {
  // Four lines' worth at 100 wide: 'aaaa bbbb ', 'cccc dddd ', 'eeee ffff ', 'gggg'.
  const char16_t* text = u"aaaa bbbb cccc dddd eeee ffff gggg";
  EXPECT_EQ(Show(Wrap(text, 100, 2, false)), "[aaaa bbbb ][cccc dddd ]");
  // ' ...' is 40 wide: the second line is cut back until it fits with it.
  EXPECT_EQ(Show(Wrap(text, 100, 2, true)), "[aaaa bbbb ][cccc d ...]");
  EXPECT_EQ(Show(Wrap(text, 100, 0, true)).size(), Show(Wrap(text, 100)).size());
}

TEST_F(FontTest, ColourCodesCarryIntoTheFollowingLines) {
  EXPECT_EQ(Show(Wrap(u"{255,000,000,255}red text more", 90)),
            "[{255,000,000,255}red text ][{255,000,000,255}more]");
  // A brace that starts no code is text; the scan goes on after it.
  EXPECT_EQ(Show(Wrap(u"x{abc}{000,255,000,255}y dd ee", 80)),
            "[x{abc}{000,255,000,255}y ][{000,255,000,255}dd ee]");
  // A word broken for its width is never broken inside a code, which costs no width.
  EXPECT_EQ(Show(Wrap(u"abcdefgh{255,000,000,255}ijklmn", 100)),
            "[abcdefgh{255,000,000,255}ij][{255,000,000,255}klmn]");
  EXPECT_EQ(Show(Wrap(u"{255,000,000,255}{000,000,255,255}abcdefghijkl", 50)),
            "[{255,000,000,255}{000,000,255,255}abcde][{000,000,255,255}fghij]"
            "[{000,000,255,255}kl]");
  // Codes where a line of a broken word fills stay on it, and a run of them before the
  // first letter goes with that letter.
  EXPECT_EQ(Show(Wrap(u"abcdefghij{default}{255,000,000,255}klmn", 100)),
            "[abcdefghij{default}{255,000,000,255}][{255,000,000,255}klmn]");
  std::u16string run;
  for (int i = 0; i < 300; ++i) run += u"{default}";
  EXPECT_EQ(Show(Wrap((run + u"abcdefghijkl").c_str(), 50)),
            "[" + std::string(run.begin(), run.end()) + "abcde][{default}fghij][{default}kl]");
}

TEST_F(FontTest, JapaneseBreaksAfterEveryIdeographButNotAfterItsFullStop) {
  SwitchLanguage(LANGUAGE_JAPANESE);
  ASSERT_EQ(TextLibrary::GetInstance()->GetLanguage(), LANGUAGE_JAPANESE);
  EXPECT_EQ(Show(Wrap(u"\u3042\u3044\u3046\u65E5\u672C", 30)),
            Show(L({u"\u3042\u3044\u3046", u"\u65E5\u672C"})));
  // The full stop stays with the character after it.
  EXPECT_EQ(Show(Wrap(u"\u3042\u3044\u3002\u3046", 30)),
            Show(L({u"\u3042\u3044", u"\u3002\u3046"})));
}

TEST_F(FontTest, FittingCutsWhereTheEllipsisStillFits) {
  EXPECT_EQ(m_font.FitText(cString(u"abcdef"), 45, 1, 1, cString(u".")), cString(u"abc."));
  EXPECT_EQ(m_font.FitText(cString(u"abcdef"), 60, 1, 1, cString(u".")), cString(u"abcdef"));
  EXPECT_EQ(m_font.FitText(cString(u"{255,000,000,255}abcdef"), 45, 1, 1, cString(u".")),
            cString(u"{255,000,000,255}abc."))
      << "codes cost nothing and are kept";
  EXPECT_EQ(m_font.FitText(cString(u"abcdef"), 35, 1, 1, cString()), cString(u"abc"));
}

TEST_F(FontTest, MeasuringWrappedTextCountsItsLines) {
  _xRECT rect;
  m_font.MeasureWrappedText(cString(u"aaaa bbbb cccc"), 100, rect);
  EXPECT_EQ(rect.w, 100);
  EXPECT_EQ(rect.h, 2 * (16 + 1) - 1);
  m_font.MeasureWrappedText(cString(u"aaaa bbbb cccc dddd eeee"), 100, rect);
  EXPECT_EQ(rect.h, 3 * (16 + 1) - 1);
  m_font.MeasureWrappedText(cString(u"abc"), 100, rect);
  EXPECT_EQ(rect.w, 30);
  EXPECT_EQ(rect.h, 16);
  m_font.MeasureWrappedText(cString(), 100, rect);
  EXPECT_EQ(rect.w, 1);
  EXPECT_EQ(rect.h, 1);
  m_font.MeasureText(cString(u"abcd"), rect);
  EXPECT_EQ(rect.w, 40);
  EXPECT_EQ(rect.h, 16);
}

TEST_F(FontTest, WrappedTextIsAlignedInItsBox) {
  struct Case {
    int32_t flags;
    int height;
    std::vector<std::pair<float, float>> starts;  // of each line's first glyph
  };
  // 'aa bb cc' in a box at (100, 200) 40 wide: three lines 'aa ', 'bb ', 'cc' of 30, 30
  // and 20 pixels, 20 apart.
  const Case cases[] = {
      {0, 100, {{100, 200}, {100, 220}, {100, 240}}},
      {TEXT_RIGHT, 100, {{109, 200}, {109, 220}, {119, 240}}},
      {TEXT_CENTRED, 100, {{105, 200}, {105, 220}, {110, 240}}},
      {TEXT_VERTICAL_CENTRED, 100, {{100, 220}, {100, 240}, {100, 260}}},
      {TEXT_BOTTOM, 100, {{100, 239}, {100, 259}, {100, 279}}},
      // A box one line high draws the whole text on one line.
      {0, 20, {{100, 200}}},
  };
  for (const Case& c : cases) {
    m_font.DrawWrappedText(100, 200, 40, c.height, cString(u"aa bb cc"), c.flags, 255, nullptr, 0,
                           1, 1, 0);
    std::vector<std::pair<float, float>> lineStarts;
    float lastY = -1;
    for (const auto& glyph : DrawnLineStarts()) {
      if (glyph.second != lastY) lineStarts.push_back(glyph);
      lastY = glyph.second;
    }
    EXPECT_EQ(lineStarts, c.starts) << "flags " << c.flags << " height " << c.height;
  }
  // Nothing at all for alpha 0 without per-character alpha.
  m_font.DrawWrappedText(0, 0, 50, 100, cString(u"aa"), 0, 0, nullptr, 0, 1, 1, 0);
  EXPECT_TRUE(DrawnLineStarts().empty());
}

// A box taller than 32 lines shows the first 32 of a text that wraps into more: the
// caller is told of the cut (to tell it by its own name), or, when it does not ask, the
// font tells it once, naming the text by its first words. A text that fits the 32 lines,
// or a box of fewer lines that cuts the text itself, is no cut.
TEST_F(FontTest, TallBoxesWrapIntoAtMost32LinesAndTellTheCut) {
  struct Case {
    int textLines;  // of 'ab '
    int boxLines;
    size_t drawn;
    bool cut;
  };
  for (const Case c : {Case{40, 100, 32, true}, Case{32, 100, 32, false}, Case{33, 33, 32, true},
                       Case{40, 32, 32, false}, Case{40, 10, 10, false}}) {
    SCOPED_TRACE(testing::Message() << c.textLines << " lines in a box of " << c.boxLines);
    std::u16string text;
    for (int i = 0; i < c.textLines; ++i) text += u"ab ";
    bool cut = !c.cut;
    m_font.DrawWrappedText(0, 0, 30, c.boxLines * 20, cString(text.c_str()), 0, 255, nullptr, 0, 1,
                           1, 0, &cut);
    EXPECT_EQ(DrawnLineStarts().size(), c.drawn * 3u);
    EXPECT_EQ(cut, c.cut);
  }

  // A text cut so is told once for its font and width, by its first words on one line (its
  // line break read as a blank); the drawing and the measuring of it, and other texts cut
  // at that font and width (a counter at their head, changing every frame), are counted,
  // and the count told when asked for.
  xTellWrappedTextCutCounts();
  cDebugOutputCapture log;
  for (int frame = 0; frame < 3; ++frame) {
    std::u16string text = u"cd\ncd " + std::u16string(1, char16_t(u'0' + frame)) + u" ";
    for (int i = 0; i < 40; ++i) text += u"cd ";
    m_font.DrawWrappedText(0, 0, 30, 100 * 20, cString(text.c_str()), 0, 255, nullptr, 0, 1, 1, 0);
    _xRECT rect;
    m_font.MeasureWrappedText(cString(text.c_str()), 30, rect);
    EXPECT_EQ(rect.h, 32 * (16 + 1) - 1);
  }
  DrawnLineStarts();
  const std::string told =
      "cFont: the text \"cd cd 0 cd cd cd cd cd cd cd cd cd cd cd...\" (font " +
      std::to_string(m_font.GetFontIndex()) +
      ", 30 wide) wraps into more than 32 lines; the rest is not shown (later cuts there are "
      "counted, and told at the end)\n";
  std::string all = log.GetText();
  EXPECT_NE(all.find(told), std::string::npos) << all;
  EXPECT_EQ(all.find("wraps into"), all.rfind("wraps into")) << "told once: " << all;
  xTellWrappedTextCutCounts();
  all = log.GetText();
  EXPECT_NE(all.find("cFont: 5 more texts wrapped past 32 lines at font " +
                     std::to_string(m_font.GetFontIndex()) + ", 30 wide\n"),
            std::string::npos)
      << all;
  xTellWrappedTextCutCounts();
  EXPECT_EQ(log.GetText(), all) << "the counts start again";
}

TEST_F(FontTest, SingleLinesAndAlignedTextStartWhereTheirAnchorSays) {
  m_font.DrawTextCentred(100, 10, cString(u"abcd"));
  m_font.DrawTextRight(100, 30, cString(u"abcd"));
  m_font.DrawTextAligned(0, 0, cString(u"ab"), TEXT_CENTRED | TEXT_VERTICAL_CENTRED);
  m_font.DrawTextAligned(0, 0, cString(u"ab"), TEXT_RIGHT | TEXT_BOTTOM);
  const auto starts = DrawnLineStarts();
  ASSERT_EQ(starts.size(), 12u);
  EXPECT_EQ(starts[0], std::make_pair(80.0f, 10.0f));
  EXPECT_EQ(starts[4], std::make_pair(60.0f, 30.0f));
  EXPECT_EQ(starts[8], std::make_pair(790.0f, 590.0f));
  EXPECT_EQ(starts[10], std::make_pair(1579.0f, 1179.0f));
}

TEST_F(FontTest, PreparedLinesAreDrawnAtOnce) {
  cOrinSprite* sprites = xGetSpriteBatcher();
  m_device.ClearCalls();
  m_font.DrawLines(10, 10, 100, 100, L({u"ab", u"c"}), TEXT_RIGHT, 255);
  EXPECT_EQ(m_device.Calls("DrawPrimitive").size(), 2u) << "one draw per line, not queued";
  EXPECT_FALSE(sprites->IsBatching());
  m_device.ClearCalls();
  m_font.DrawLines(10, 10, 100, 100, L({u"ab"}), 0, 0);
  EXPECT_TRUE(m_device.Calls("DrawPrimitive").empty());
}

TEST_F(FontTest, PagesHoldWhatTheHeightHoldsAndTheLastLinesAreCounted) {
  // Five lines of 20: a height of 50 holds two a page, so three pages.
  const cString text(u"aa bb cc dd ee");
  struct Case {
    int height;
    int pages;
    std::vector<const char16_t*> contents;
  };
  const Case cases[] = {
      {50, 3, {u"aa \nbb ", u"cc \ndd ", u"ee"}},
      {100, 1, {u"aa \nbb \ncc \ndd \nee"}},
      {10, 5, {u"aa ", u"bb ", u"cc ", u"dd ", u"ee"}},  // at least a line a page
      {0, 1, {u"aa \nbb \ncc \ndd \nee"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(xGetNumPages(text, &m_font, 30, c.height), c.pages) << c.height;
    for (int page = 0; page < c.pages; ++page) {
      EXPECT_EQ(xGetPage(text, &m_font, 30, c.height, page), cString(c.contents[size_t(page)]))
          << c.height << " page " << page;
    }
    EXPECT_EQ(xGetPage(text, &m_font, 30, c.height, c.pages), cString());
  }
  EXPECT_EQ(xGetNumPages(cString(), &m_font, 30, 50), 0);
  cDebugOutputCapture capture;
  EXPECT_EQ(xGetNumPages(text, nullptr, 30, 50), 0);
  EXPECT_EQ(xGetPage(text, nullptr, 30, 50, 0), cString());
  EXPECT_TRUE(capture.Contains("get_num_pages could not get font from tag"));
}

}  // namespace
