// The font system on the null device: font lists and faces, glyph look-up, measuring,
// and texts queued and drawn as glyph quads through the one sprite batcher.

#include "render2d/OrinFontSystem.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "foundation/ArchiveSystem.h"
#include "foundation/Debug.h"
#include "render2d/OrinSprite.h"
#include "tests/render2d/FontTestSupport.h"
#include "tests/render2d/SpriteTestSupport.h"
#include "tests/support/Paths.h"
#include "tests/zorn/ZornTestSupport.h"
#include "zorn/BitmapCache.h"

namespace {

using fonttest::GlyphSpec;

// Every test starts with fonts 0 and 1 loaded, the shared batcher holding its device objects and
// an empty call log. Text drawn through m_fonts reaches the null device as logged calls, and
// Glyphs() turns those back into vertices, so a test checks positions and colours without any
// picture.
class OrinFontSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The bitmap cache is one object for the whole process and every test writes images under the
    // same names, so it is emptied here and again in TearDown; otherwise a test could be given an
    // image cached by an earlier one.
    BitmapCache::GetInstance()->Clear();
    // Body: every character 8 x 8 with an advance of 10; Lead: the same with a leading
    // of 2.
    fonttest::WriteFace("Fonts/Body", 8, 12, fonttest::MonospaceGlyphs(8, 8, 10));
    fonttest::WriteFace("Fonts/Lead", 8, 12, fonttest::MonospaceGlyphs(8, 8, 10, 2));
    // Font 0 states a line height of 20 while its face says 12 and its glyphs are 8 high, so a
    // result tells which of the three was read. Font 1 leaves most attributes out and is opaque
    // white.
    fonttest::WriteFontList(
        "Fonts.xml", {"id=\"0\" file=\"Fonts/Body\" pointsize=\"18\" lineheight=\"20\" "
                      "yoffset=\"3\" r=\"0\" g=\"255\" b=\"0\" a=\"200\"",
                      "id=\"1\" file=\"Fonts/Lead\" r=\"255\" g=\"255\" b=\"255\" a=\"255\""});
    ASSERT_TRUE(m_fonts.LoadFontFile(cString(u"Fonts.xml")));
    ASSERT_TRUE(xGetSpriteBatcher()->CreateDeviceObjects());
    xGetSpriteBatcher()->BeginFrame();
    // Setting up the batcher may itself log calls; each test is to see only its own.
    m_device.ClearCalls();
  }
  void TearDown() override {
    // The order matters: fonts go first, then a batch a test left open is closed while the batcher
    // still has its device objects, and only then are those released.
    m_fonts.UnloadAllFonts();
    xGetSpriteBatcher()->EndBatch();
    xGetSpriteBatcher()->ReleaseDeviceObjects();
    BitmapCache::GetInstance()->Clear();
  }

  // The glyph quads of every draw since the last clear: their first vertex each.
  std::vector<spritetest::Vertex> Glyphs() {
    std::vector<spritetest::Vertex> glyphs;
    // The log holds each call as text, "DrawPrimitive(4,<start>,<triangles>)". The prefix searched
    // for is 16 characters long, so substr(16) begins at the start vertex, where stoul stops at
    // the next comma; the triangle count follows the last comma.
    for (const std::string& draw : m_device.Calls("DrawPrimitive(4,")) {
      const UINT start = UINT(std::stoul(draw.substr(16)));
      const UINT triangles = UINT(std::stoul(draw.substr(draw.rfind(',') + 1)));
      const std::vector<spritetest::Vertex> vertices =
          spritetest::ReadVertices(*xGetSpriteBatcher(), start, triangles * 3);
      // A quad is two triangles of three vertices, so every sixth vertex begins a new glyph: a
      // draw of 4 triangles has 12 vertices, and numbers 0 and 6 are kept.
      for (size_t i = 0; i < vertices.size(); i += 6) glyphs.push_back(vertices[i]);
    }
    return glyphs;
  }
  // Screen x of a glyph quad's left edge.
  static float Left(const spritetest::Vertex& v) { return v.x + 0.5f; }

  // Declared first and so destroyed last: the folder outlives the device and the fonts that read
  // from it.
  zorntest::ScratchFolder m_folder;
  zorntest::NullDevice m_device;
  cOrinFontSystem m_fonts;
};

TEST_F(OrinFontSystemTest, ListsAddOnlyNewIndicesAndTheLastEntryOfAListWins) {
  fonttest::WriteFontList("Second.xml", {"id=\"0\" file=\"Fonts/Lead\" pointsize=\"30\"",
                                         "id=\"2\" file=\"Fonts/Body\" pointsize=\"11\"",
                                         "id=\"2\" file=\"Fonts/Lead\" pointsize=\"12\""});
  // One new index is enough for success: entry 0 is passed over because the index is taken, while
  // 2 is added. On the second load below, every index is taken and the result is false.
  EXPECT_TRUE(m_fonts.LoadFontFile(cString(u"Second.xml")));
  EXPECT_EQ(m_fonts.GetFontInfo(0)->pointSize, 18) << "the first list keeps its definition";
  EXPECT_EQ(m_fonts.GetFontInfo(2)->pointSize, 12);
  EXPECT_EQ(m_fonts.GetFontInfo(2)->file, cString(u"Fonts/Lead"));
  // Index 2 ended up with Fonts/Lead, the file of font 1, so both must point to the same face
  // rather than to two copies.
  EXPECT_EQ(m_fonts.GetFontInfo(2)->faceIndex, m_fonts.GetFontInfo(1)->faceIndex) << "shared face";
  EXPECT_FALSE(m_fonts.LoadFontFile(cString(u"Second.xml"))) << "nothing new";
  EXPECT_FALSE(m_fonts.LoadFontFile(cString(u"Missing.xml")));
  // Font 5 stands under the wrong root element, so the list is refused as a whole and the look-up
  // below finds nothing.
  zorntest::WriteFile("NoRoot.xml", std::string("<Other><Font id=\"5\"/></Other>"));
  EXPECT_FALSE(m_fonts.LoadFontFile(cString(u"NoRoot.xml")));
  EXPECT_FALSE(m_fonts.GetFontInfo(5));
  EXPECT_FALSE(m_fonts.GetFontInfo(-1));
  EXPECT_EQ(m_fonts.GetFontInfo(0)->color, (TextColor{0, 255, 0, 200}));
  EXPECT_EQ(m_fonts.GetFontInfo(0)->yOffset, 3);
}

TEST_F(OrinFontSystemTest, FacesAreMatchedByTheirWholeFileName) {
  // The names are chosen as beginnings of one another: Bod, Body, BodyBold. A comparison of only
  // the shorter length would join them. The widths tell the faces apart: two characters take 2 x
  // 10 = 20 in Body and 2 x 7 = 14 in BodyBold.
  fonttest::WriteFace("Fonts/BodyBold", 8, 12, fonttest::MonospaceGlyphs(6, 8, 7));
  fonttest::WriteFontList("Bold.xml",
                          {"id=\"3\" file=\"Fonts/BodyBold\"", "id=\"4\" file=\"Fonts/Body\"",
                           "id=\"5\" file=\"Fonts/Bod\""});
  m_fonts.LoadFontFile(cString(u"Bold.xml"));
  EXPECT_EQ(m_fonts.GetFontInfo(4)->faceIndex, m_fonts.GetFontInfo(0)->faceIndex);
  EXPECT_NE(m_fonts.GetFontInfo(3)->faceIndex, m_fonts.GetFontInfo(0)->faceIndex);
  EXPECT_NE(m_fonts.GetFontInfo(5)->faceIndex, m_fonts.GetFontInfo(3)->faceIndex);
  EXPECT_EQ(m_fonts.GetStringWidth(4, cString(u"ab")), 20) << "Body is not BodyBold";
  EXPECT_EQ(m_fonts.GetStringWidth(3, cString(u"ab")), 14);
}

TEST_F(OrinFontSystemTest, ScaledPointSizesFollowTheScreen) {
  struct Case {
    int row;
    int pointSize;
    int scale;
    int expected;
  };
  // The minimum of 12 holds for scaled sizes only: the unscaled 8 stays 8. The last case is 28.125
  // before truncation. The ratio is taken from the width (over 1024) in some rows and from the
  // height (over 768) in others.
  const Case cases[] = {
      {16, 8, 1, 12},   // 8 x 1280 / 1024 = 10, raised to 12
      {13, 20, 1, 25},  // 20 x 1280 / 1024
      {5, 24, 1, 15},   // 24 x 480 / 768
      {5, 8, 0, 8},     // not scaled
      {22, 20, 1, 28},  // 20 x 1080 / 768, truncated
  };
  // Each case needs an index of its own, since a later list cannot redefine one that is taken.
  int id = 10;
  for (const Case& c : cases) {
    // Lives for one pass of the loop, so the row's screen facts are in force while the list is
    // loaded and checked.
    zorntest::PublishedFacts facts(c.row);
    fonttest::WriteFontList(
        "Scaled.xml",
        {"id=\"" + std::to_string(id) + "\" file=\"Fonts/Body\" pointsize=\"" +
         std::to_string(c.pointSize) + "\" scale=\"" + std::to_string(c.scale) + "\""});
    m_fonts.LoadFontFile(cString(u"Scaled.xml"));
    EXPECT_EQ(m_fonts.GetFontInfo(id)->pointSize, c.expected) << "row " << c.row;
    ++id;
  }
}

TEST_F(OrinFontSystemTest, FaceImageTakesTheExtensionAsWritten) {
  // Both a .jpg and a .png of this face exist, so finding the .jpg in the cache shows that the
  // attribute chose it. It is appended with its own dot. Body has no such attribute and gets .png.
  zorntest::WriteFile("Fonts/Other.jpg", zorntest::Jpeg(16, 16));
  fonttest::WriteFace("Fonts/Other", 8, 12, fonttest::MonospaceGlyphs(8, 8, 10));
  fonttest::WriteFontList("Other.xml", {"id=\"7\" file=\"Fonts/Other\" imgfileextension=\".jpg\""});
  m_fonts.LoadFontFile(cString(u"Other.xml"));
  EXPECT_TRUE(BitmapCache::GetInstance()->is_loaded(cString(u"Fonts/Other.jpg")));
  EXPECT_TRUE(BitmapCache::GetInstance()->is_loaded(cString(u"Fonts/Body.png")));
  // LoadFace takes a font's index, not a face's: 7 is defined by the list above, 8 by none.
  EXPECT_TRUE(m_fonts.LoadFace(7));
  EXPECT_FALSE(m_fonts.LoadFace(8));
}

TEST_F(OrinFontSystemTest, GlyphLookUpSubstitutes) {
  Face face;
  // Each x marks one entry, so a test can tell which was returned; the second 'a' at x = 24 must
  // lose to the first at 16.
  std::vector<GlyphSpec> glyphs = {{u' ', 0, 0, 4, 8, 5, 0},
                                   {u'*', 8, 0, 6, 8, 7, 0},
                                   {u'a', 16, 0, 8, 8, 9, 0},
                                   {u'a', 24, 0, 1, 1, 1, 0},
                                   {u'\n', 32, 0, 8, 8, 9, 0}};
  fonttest::WriteFace("Fonts/Small", 8, 12, glyphs);
  face.SetFileNames(cString(u"Fonts/Small.xml"), cString(u"Fonts/Small.png"));
  ASSERT_TRUE(face.LoadFontData());
  EXPECT_EQ(face.GetGlyph(u'a')->x, 16) << "the first definition of a code wins";
  EXPECT_EQ(face.GetGlyph(0x00A0)->code, u' ') << "no-break space as space";
  EXPECT_EQ(face.GetGlyph(u'q')->code, u'*') << "missing: the illegal character";
  // Null comes back even though the face has "*", so callers of GetGlyph have to expect null from
  // a complete face too.
  EXPECT_EQ(face.GetGlyph(0x200B), nullptr) << "zero-width space: nothing";
  EXPECT_EQ(face.GetGlyph(u'\n')->code, u'\n') << "a face may define a line feed";
  EXPECT_TRUE(face.HasGlyphs(cString(u"a a")));
  // HasGlyphs does not count the substitute: 'b' would be shown as "*" but still makes the answer
  // false. An empty text lacks nothing and gives true.
  EXPECT_FALSE(face.HasGlyphs(cString(u"ab")));
  EXPECT_TRUE(face.HasGlyphs(cString()));

  Face bare;
  // With neither "*" nor a line feed, both look-ups below end in null, but only the unknown
  // printable character is reported. A missing line feed is normal and stays silent.
  fonttest::WriteFace("Fonts/Bare", 8, 12, {{u'a', 0, 0, 8, 8, 9, 0}});
  bare.SetFileNames(cString(u"Fonts/Bare.xml"), cString(u"Fonts/Bare.png"));
  ASSERT_TRUE(bare.LoadFontData());
  cDebugOutputCapture capture;
  EXPECT_EQ(bare.GetGlyph(u'\n'), nullptr);
  EXPECT_EQ(capture.CountAsserts(), 0);
  EXPECT_EQ(bare.GetGlyph(u'q'), nullptr);
  EXPECT_EQ(capture.CountAsserts(), 1);
  EXPECT_TRUE(capture.Contains("code=\"42\" in the FontData xml"));
}

TEST_F(OrinFontSystemTest, AFaceWithoutTheIllegalCharacterReportsItOnce) {
  // Measured and drawn every frame, a text of unknown characters would flood the log.
  fonttest::WriteFace("Fonts/Bare", 8, 12, {{u'a', 0, 0, 8, 8, 9, 0}});
  fonttest::WriteFontList("Bare.xml",
                          {"id=\"6\" file=\"Fonts/Bare\"", "id=\"7\" file=\"Fonts/Missing\""});
  cDebugOutputCapture capture;
  // The list loads although Fonts/Missing has no files: a missing face does not fail the list, and
  // shows up later as texts of width 0.
  ASSERT_TRUE(m_fonts.LoadFontFile(cString(u"Bare.xml")));
  for (int frame = 0; frame < 3; ++frame) {
    // Only 'a' counts, with its advance of 9. Two unknown characters, measured in three passes and
    // also asked for singly, still add up to one report.
    EXPECT_EQ(m_fonts.GetStringWidth(6, cString(u"aqz")), 9) << "unknown characters take no room";
    EXPECT_EQ(m_fonts.GetCharWidth(6, u'q'), 0);
  }
  EXPECT_EQ(capture.CountAsserts(), 1);
  EXPECT_EQ(m_fonts.GetStringWidth(7, cString(u"ab")), 0) << "a face without its data";
  EXPECT_EQ(m_fonts.GetStringWidth(7, cString(u"cd")), 0);
  EXPECT_EQ(capture.CountAsserts(), 2) << "every face reports for itself";
  // This character is not in Body, so it is measured as "*", whose advance is 10.
  EXPECT_EQ(m_fonts.GetStringWidth(0, cString(u"\u00ff")), 10)
      << "a face with \"*\" reports nothing";
  EXPECT_EQ(capture.CountAsserts(), 2);
}

TEST_F(OrinFontSystemTest, ListsAndFaceDataReadFromMemoryAsFromTheirFiles) {
  const std::string list =
      "<Fonts><Font id=\"8\" file=\"Fonts/Lead\" lineheight=\"17\"/>"
      "<Font id=\"9\" file=\"Fonts/Body\" yoffset=\"-4\"/></Fonts>";
  // Only the list comes from memory; the faces it names are still read from their files, as the
  // width of 32 for font 8 shows (3 x 10 and Lead's leading of 2).
  ASSERT_TRUE(m_fonts.LoadFontFileFromMemory(list.data(), list.size()));
  EXPECT_EQ(m_fonts.GetFontInfo(8)->lineHeight, 17);
  EXPECT_EQ(m_fonts.GetFontInfo(9)->yOffset, -4);
  EXPECT_EQ(m_fonts.GetFontInfo(9)->faceIndex, m_fonts.GetFontInfo(0)->faceIndex) << "shared face";
  EXPECT_EQ(m_fonts.GetStringWidth(8, cString(u"abc")), 32) << "its face read from its file";
  EXPECT_FALSE(m_fonts.LoadFontFileFromMemory(list.data(), list.size())) << "nothing new";
  const std::string noRoot = "<Other><Font id=\"12\"/></Other>";
  EXPECT_FALSE(m_fonts.LoadFontFileFromMemory(noRoot.data(), noRoot.size()));
  EXPECT_FALSE(m_fonts.LoadFontFileFromMemory("", 0));
  EXPECT_FALSE(m_fonts.GetFontInfo(12));

  // The glyphs leave out some attributes, such as y and height, so both ways of reading must also
  // agree on what stands in for them.
  const std::string data =
      "<FontData height=\"7\" lineheight=\"11\"><Glyph code=\"97\" width=\"7\" trailing=\"5\" "
      "leading=\"3\"/><Glyph code=\"42\" x=\"8\" width=\"7\" trailing=\"6\"/></FontData>";
  zorntest::WriteFile("Fonts/Seven.xml", data);
  Face fromFile, fromMemory;
  fromFile.SetFileNames(cString(u"Fonts/Seven.xml"), cString(u"Fonts/Seven.png"));
  ASSERT_TRUE(fromFile.LoadFontData());
  ASSERT_TRUE(fromMemory.LoadFontDataFromMemory(data.data(), data.size()));
  EXPECT_EQ(fromMemory.GetHeight(), 7);
  EXPECT_EQ(fromMemory.GetLineHeight(), 11);
  // The texts also reach the substitute: neither 'q' nor the space is defined here, so both are
  // measured as "*". Scaling by 1.5 brings in the rounding as well.
  for (const char16_t* text : {u"a", u"a*", u"qa", u"a a"}) {
    EXPECT_EQ(fromMemory.GetStringWidth(cString(text), 1.5f, 1.0f),
              fromFile.GetStringWidth(cString(text), 1.5f, 1.0f));
  }
  Face other;
  EXPECT_FALSE(other.LoadFontDataFromMemory(noRoot.data(), noRoot.size()));
  EXPECT_FALSE(other.LoadFontDataFromMemory("", 0));
  // A face whose loading failed keeps a height of 0.
  EXPECT_EQ(other.GetHeight(), 0);
}

TEST_F(OrinFontSystemTest, LegalGlyphsAreExactCodes) {
  EXPECT_TRUE(m_fonts.IsLegalGlyph(0, u'a'));
  // No substitution here, unlike GetGlyph, which would answer a no-break space with the space
  // glyph.
  EXPECT_FALSE(m_fonts.IsLegalGlyph(0, 0x00A0));
  cDebugOutputCapture capture;
  EXPECT_FALSE(m_fonts.IsLegalGlyph(9, u'a'));
  EXPECT_TRUE(capture.Contains("Undefined font"));
}

TEST_F(OrinFontSystemTest, MeasuringSkipsCodesAndCountsOneLeading) {
  struct Case {
    int font;
    const char16_t* text;
    float sx, sy;
    int width;
  };
  // A width is the sum of the advances plus the leading of the first glyph: 3 x 10 + 2 = 32 for
  // font 1. A colour code adds no advance, but one at the very start takes the place of the first
  // glyph, and the leading is then left out: 30.
  const Case cases[] = {
      {0, u"abc", 1, 1, 30},
      {1, u"abc", 1, 1, 32},                   // the first leading once
      {1, u"{255,000,000,255}abc", 1, 1, 30},  // no leading after a leading code
      {1, u"a{default}bc", 1, 1, 32},
      {0, u"a\nb", 1, 1, 20},   // a line feed has no glyph and no advance
      {0, u"ab", 1.5f, 1, 30},  // 10 x 1.5 + 0.5 = 15 each
      {0, u"", 1, 1, 0},
      {9, u"abc", 1, 1, 0},  // unknown font
  };
  for (const Case& c : cases) {
    EXPECT_EQ(m_fonts.GetStringWidth(c.font, cString(c.text), c.sx, c.sy), c.width)
        << cString(c.text).ToUTF8();
  }
  EXPECT_EQ(m_fonts.GetLineHeight(0, cString()), 8);
  // The line height is the height of the glyphs times sy, 8 x 1.5 = 12; sx has no part in it.
  // GetLineSpacing below gives the list's lineheight of 20 instead.
  EXPECT_EQ(m_fonts.GetLineHeight(0, cString(), 2.0f, 1.5f), 12);
  EXPECT_EQ(m_fonts.GetLineHeight(-1, cString()), 0);
  EXPECT_EQ(m_fonts.GetLineSpacing(0), 20);
  EXPECT_EQ(m_fonts.GetLineSpacing(9), 0);
  EXPECT_EQ(m_fonts.GetCharWidth(0, u'a'), 10);
  EXPECT_EQ(m_fonts.GetCharWidth(0, u'a', 1.5f, 1.0f), 15);
}

TEST_F(OrinFontSystemTest, ScaledMetricsTruncateSizesAndRoundAdvances) {
  fonttest::WriteFace("Fonts/Seven", 8, 12, {{u'a', 0, 0, 7, 8, 5, 3}, {u'*', 8, 0, 7, 8, 5, 3}});
  Face face;
  face.SetFileNames(cString(u"Fonts/Seven.xml"), cString(u"Fonts/Seven.png"));
  ASSERT_TRUE(face.LoadFontData());
  // Sizes are cut off: 7 x 1.5 = 10.5 gives 10. Advances are rounded by adding a half first: 5 x
  // 1.5 + 0.5 = 8, and 3 x 1.5 + 0.5 = 5.
  const GlyphMetrics metrics = face.GetGlyphMetrics(u'a', 1.5f, 1.5f);
  EXPECT_EQ(metrics.width, 10);
  EXPECT_EQ(metrics.height, 12);
  EXPECT_EQ(metrics.trailing, 8);
  EXPECT_EQ(metrics.leading, 5);
  const GlyphMetrics tall = face.GetGlyphMetrics(u'a', 1.0f, 2.0f);
  EXPECT_EQ(tall.width, 7);
  EXPECT_EQ(tall.trailing, 5) << "sy does not scale the advance";
  // A character without a glyph yields zero metrics, so callers can add them up without a check.
  EXPECT_EQ(face.GetGlyphMetrics(0x200B, 1, 1).trailing, 0);
}

TEST_F(OrinFontSystemTest, OutlandishMetricsSaturateInsteadOfOverflowing) {
  fonttest::WriteFace(
      "Fonts/Huge", 8, 12,
      {{u'a', 0, 0, 30000, 30000, 2147483647, -2147483647 - 1}, {u'*', 0, 0, 7, 8, 2147483647, 0}});
  Face face;
  face.SetFileNames(cString(u"Fonts/Huge.xml"), cString(u"Fonts/Huge.png"));
  ASSERT_TRUE(face.LoadFontData());
  // 30000 x 1.5 = 45000 is held at 32767, the top of the 16-bit range; the trailing and leading
  // stop at the ends of the int range.
  const GlyphMetrics metrics = face.GetGlyphMetrics(u'a', 1.5f, 1.5f);
  EXPECT_EQ(metrics.width, 32767);
  EXPECT_EQ(metrics.trailing, 2147483647);
  EXPECT_EQ(metrics.leading, -2147483647 - 1);
  // The text begins with "*" so that its leading of 0 is the one counted, not the huge negative
  // one of 'a'. The first advance already reaches the maximum, and the sum must stay there rather
  // than wrap.
  EXPECT_EQ(face.GetStringWidth(cString(u"*aa"), 1.0f, 1.0f), 2147483647);
}

TEST_F(OrinFontSystemTest, ColourCodesChangeTheColourAndTakeNoRoom) {
  m_fonts.DrawText(1, cString(u"{255,000,000,255}xy{default}z"), 100, 50);
  m_fonts.DrawBatchText();
  const std::vector<spritetest::Vertex> glyphs = Glyphs();
  ASSERT_EQ(glyphs.size(), 3u);
  // Colours are alpha, red, green, blue from the top byte down, so the code's 255,000,000,255
  // becomes opaque red. {default} goes back to font 1's white.
  EXPECT_EQ(glyphs[0].colour, 0xFFFF0000u);
  EXPECT_EQ(glyphs[1].colour, 0xFFFF0000u);
  EXPECT_EQ(glyphs[2].colour, 0xFFFFFFFFu);
  // The first glyph at x, every later one its leading left of the pen, which moved by
  // the first glyph's leading once.
  EXPECT_FLOAT_EQ(Left(glyphs[0]), 100.0f);
  EXPECT_FLOAT_EQ(Left(glyphs[1]), 100.0f + 12.0f - 2.0f);
  EXPECT_FLOAT_EQ(Left(glyphs[2]), 100.0f + 22.0f - 2.0f);
  // The same text without its codes draws the same glyphs at the same places.
  m_device.ClearCalls();
  m_fonts.DrawText(1, cString(u"xyz"), 100, 50);
  m_fonts.DrawBatchText();
  const std::vector<spritetest::Vertex> plain = Glyphs();
  ASSERT_EQ(plain.size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(plain[i].x, glyphs[i].x);
}

TEST_F(OrinFontSystemTest, PerCharacterAlphaScalesTheColoursAlpha) {
  struct Case {
    uint8_t textAlpha;
    std::vector<uint8_t> alphas;
    std::vector<uint32_t> glyphAlphas;
  };
  // A glyph's alpha is the text's alpha times the character's over 255: 200 x 128 / 255 = 100.
  const Case cases[] = {
      {255, {128, 128}, {128, 128}},
      {200, {128, 255}, {100, 200}},
      {255, {64}, {64, 255}},  // bytes missing from the caller's array count as 255
      {255, {}, {255, 255}},
  };
  for (const Case& c : cases) {
    m_device.ClearCalls();
    // data() of an empty vector may be null; this gives the call a valid pointer along with the
    // count of 0.
    const uint8_t none = 0;
    m_fonts.DrawText(1, cString(u"ab"), 0, 0, 1.0f, 1.0f,
                     c.alphas.empty() ? &none : c.alphas.data(), c.alphas.size(), c.textAlpha);
    m_fonts.DrawBatchText();
    const std::vector<spritetest::Vertex> glyphs = Glyphs();
    ASSERT_EQ(glyphs.size(), 2u);
    for (size_t i = 0; i < 2; ++i) EXPECT_EQ(glyphs[i].colour >> 24, c.glyphAlphas[i]);
  }
}

// Glyph places are 16-bit screen coordinates: a line's glyphs whose pen lies outside them
// are not drawn (they would wrap round onto the screen), and the line ends where its pen
// passes the right end, so a text of a million characters draws at most the few thousand
// glyphs the range holds. Body's advance is 10.
TEST_F(OrinFontSystemTest, OnlyGlyphsWithinTheSixteenBitRangeAreDrawn) {
  // With pens 10 apart, 0 to 32760 holds 3277 glyphs. From -40000 the first 724 pens lie left of
  // the range; the first one inside is -32760, and from there to 32760 there are 6553.
  struct Case {
    int x;
    int length;
    size_t drawn;
  } cases[] = {
      {0, 1000000, 3277},    // pens 0 .. 32760
      {-40000, 8000, 6553},  // pens -32760 .. 32760
      {40000, 10, 0},        // right of the range from the start
      {32000, 3, 3},         // within it: as ever
  };
  for (const Case& c : cases) {
    m_device.ClearCalls();
    m_fonts.DrawText(0, cString(std::u16string(size_t(c.length), u'x')), c.x, 0);
    m_fonts.DrawBatchText();
    // Counted from the logged triangle counts, two to a glyph and summed over all draws, as a long
    // text may take several.
    size_t quads = 0;
    for (const std::string& draw : m_device.Calls("DrawPrimitive(4,"))
      quads += std::stoul(draw.substr(draw.rfind(',') + 1)) / 2;
    EXPECT_EQ(quads, c.drawn) << c.x << " " << c.length;
  }
  m_device.ClearCalls();
  // The pens are 32740, 32750 and 32760. The last glyph is drawn although its right edge, 32768,
  // lies outside: only the pen's place decides.
  m_fonts.DrawText(0, cString(u"xyz"), 32740, 0);
  m_fonts.DrawBatchText();
  const std::vector<spritetest::Vertex> glyphs = Glyphs();
  ASSERT_EQ(glyphs.size(), 3u);
  EXPECT_FLOAT_EQ(Left(glyphs[2]), 32760.0f);
}

TEST_F(OrinFontSystemTest, LineFeedDrawsNothingAndKeepsThePen) {
  m_fonts.DrawText(0, cString(u"a\nb"), 10, 0);
  m_fonts.DrawBatchText();
  const std::vector<spritetest::Vertex> glyphs = Glyphs();
  ASSERT_EQ(glyphs.size(), 2u);
  // 'a' moves the pen from 10 to 20, and the line feed leaves it there.
  EXPECT_FLOAT_EQ(Left(glyphs[1]), 20.0f);
}

TEST_F(OrinFontSystemTest, TextsAreQueuedUntilTheBatchAndMoveByTheFontsOffset) {
  EXPECT_EQ(m_fonts.DrawText(0, cString(u"ab"), 10, 20), 0);
  // An empty text counts as success; -1 is kept for an index that names no font.
  EXPECT_EQ(m_fonts.DrawText(0, cString(), 10, 20), 0);
  EXPECT_EQ(m_fonts.DrawText(9, cString(u"ab"), 10, 20), -1);
  EXPECT_EQ(m_fonts.DrawText(-1, cString(u"ab"), 10, 20), -1);
  EXPECT_TRUE(m_device.Calls("DrawPrimitive").empty());
  m_fonts.DrawBatchText();
  const std::vector<spritetest::Vertex> glyphs = Glyphs();
  ASSERT_EQ(glyphs.size(), 2u);
  // Vertex y runs upwards from the bottom of a screen 768 high, so y = 20 plus the offset of 3,
  // less half a pixel, becomes 745.5.
  EXPECT_FLOAT_EQ(glyphs[0].y, 768.0f - (23.0f - 0.5f)) << "y + the font's y offset of 3";
  EXPECT_EQ(glyphs[0].colour, 0xFF00FF00u) << "the font's colour, the caller's alpha";
  m_device.ClearCalls();
  m_fonts.DrawBatchText();
  EXPECT_TRUE(m_device.Calls("DrawPrimitive").empty()) << "the queue was emptied";
}

TEST_F(OrinFontSystemTest, TheHundredAndFirstTextDrawsTheQueueFirst) {
  // The queue holds 100 texts. One more first draws those waiting and is then queued itself, so it
  // appears only with the next DrawBatchText.
  for (int i = 0; i < 100; ++i) m_fonts.DrawText(0, cString(u"a"), i, 0);
  EXPECT_TRUE(m_device.Calls("DrawPrimitive").empty());
  EXPECT_EQ(m_fonts.DrawText(0, cString(u"b"), 500, 0), 0);
  EXPECT_EQ(Glyphs().size(), 100u);
  m_device.ClearCalls();
  m_fonts.DrawBatchText();
  const std::vector<spritetest::Vertex> glyphs = Glyphs();
  ASSERT_EQ(glyphs.size(), 1u) << "the new text was queued first";
  EXPECT_FLOAT_EQ(Left(glyphs[0]), 500.0f);
}

TEST_F(OrinFontSystemTest, DrawingTextInsideAnOpenBatchLeavesItOpen) {
  cOrinSprite* sprites = xGetSpriteBatcher();
  // With a batch already open, DrawBatchText must neither draw nor close it, or the caller's later
  // sprites would fall outside their batch.
  sprites->BeginBatch();
  m_fonts.DrawText(0, cString(u"ab"), 0, 0);
  m_fonts.DrawBatchText();
  EXPECT_TRUE(sprites->IsBatching());
  m_fonts.DrawText(0, cString(u"cd"), 0, 30);
  m_fonts.DrawBatchText();
  EXPECT_TRUE(m_device.Calls("DrawPrimitive").empty()) << "the glyphs wait in the batch";
  sprites->EndBatch();
  const std::vector<std::string> draws = m_device.Calls("DrawPrimitive");
  ASSERT_EQ(draws.size(), 1u) << "both texts in one run";
  // Four glyphs of two triangles each make 8 in a single draw.
  EXPECT_EQ(draws[0].substr(draws[0].rfind(',')), ",8)");
  // Outside a batch the text opens and closes one of its own.
  m_device.ClearCalls();
  m_fonts.DrawText(0, cString(u"ab"), 0, 0);
  m_fonts.DrawBatchText();
  EXPECT_FALSE(sprites->IsBatching());
  EXPECT_EQ(m_device.Calls("DrawPrimitive").size(), 1u);
}

TEST_F(OrinFontSystemTest, FastTextDrawsAtOnceInTheFontsColour) {
  // No DrawBatchText is needed. The alpha 77 is 0x4D and replaces the font's own 200; y = 6 is
  // used without the font's offset of 3.
  EXPECT_EQ(m_fonts.DrawTextFast(0, cString(u"ab"), 5, 6, 77), 0);
  const std::vector<spritetest::Vertex> glyphs = Glyphs();
  ASSERT_EQ(glyphs.size(), 2u);
  EXPECT_EQ(glyphs[0].colour, 0x4D00FF00u);
  EXPECT_FLOAT_EQ(glyphs[0].y, 768.0f - (6.0f - 0.5f)) << "no y offset";
  EXPECT_EQ(m_fonts.DrawTextFast(9, cString(u"ab"), 5, 6, 77), -1);
}

TEST_F(OrinFontSystemTest, LoaderThreadAddsFontsWhileTheMainThreadMeasures) {
  // The lists use indices 100 to 119, all new, so each load really changes the font table while
  // the main thread reads it.
  for (int list = 0; list < 20; ++list) {
    fonttest::WriteFontList("List" + std::to_string(list) + ".xml",
                            {"id=\"" + std::to_string(100 + list) + "\" file=\"Fonts/Body\""});
  }
  std::atomic<bool> done{false};
  std::thread loader([&] {
    for (int list = 0; list < 20; ++list)
      m_fonts.LoadFontFile(cString(("List" + std::to_string(list) + ".xml").c_str()));
    done = true;
  });
  while (!done) {
    ASSERT_EQ(m_fonts.GetStringWidth(0, cString(u"abc")), 30);
    // Font 119 comes with the last list, so either answer is right during the loop; but once it is
    // found, the entry must be complete. The optional holds its own FontInfo, not a pointer into
    // the table.
    if (std::optional<FontInfo> info = m_fonts.GetFontInfo(119)) {
      ASSERT_EQ(info->id, 119);
    }
  }
  // After the join every list has been loaded, so font 119 must now exist.
  loader.join();
  EXPECT_EQ(m_fonts.GetFontInfo(119)->file, cString(u"Fonts/Body"));
}

// The demo's fonts, made by tools/demo_art: every printable character (the illegal "*"
// among them) has a glyph inside its sheet, and the lists load as the start-up does.
TEST_F(OrinFontSystemTest, DemoFontsCoverWhatTheyPromise) {
  const char* source = vantrelltest::SourceDir();
  // With a null buffer getcwd allocates the result, which is freed at the end of the test.
  char* scratch = getcwd(nullptr, 0);
  ASSERT_EQ(chdir((std::string(source) + "/demo").c_str()), 0);
  // Shut down after each change of folder, so that the next read sets the archive system up for
  // the folder then current.
  cArchiveSystem::Shutdown();
  // A font system of its own: m_fonts already has indices 0 and 1, and would keep those instead of
  // taking the demo's.
  cOrinFontSystem demo;
  EXPECT_TRUE(demo.LoadFontFile(cString(u"English_eu/StartupFont.xml")));
  EXPECT_TRUE(demo.LoadFontFile(cString(u"English_eu/Font.xml")));
  for (int id : {0, 1, 2}) {
    ASSERT_TRUE(demo.GetFontInfo(id)) << id;
    // IsLegalGlyph is asked because GetGlyph would hide a gap by returning "*".
    for (char16_t c = 32; c < 127; ++c) EXPECT_TRUE(demo.IsLegalGlyph(id, c)) << id << " " << c;
    EXPECT_TRUE(demo.IsLegalGlyph(id, 0x00E9)) << "Latin-1 letters too";
    EXPECT_GT(demo.GetStringWidth(id, cString(u"Vantrell")), 0);
    // Lines set at this spacing do not overlap, since it is at least the height of a glyph.
    EXPECT_GE(demo.GetLineSpacing(id), demo.GetLineHeight(id, cString()));
  }
  EXPECT_EQ(demo.GetFontInfo(2)->faceIndex, demo.GetFontInfo(0)->faceIndex);
  for (const char* name : {"Assets/Fonts/Body", "Assets/Fonts/Title"}) {
    Face face;
    face.SetFileNames(cString((std::string(name) + ".xml").c_str()),
                      cString((std::string(name) + ".png").c_str()));
    ASSERT_TRUE(face.LoadFontData());
    const BitmapEntry image =
        BitmapCache::GetInstance()->load(cString((std::string(name) + ".png").c_str()));
    ASSERT_TRUE(image.texture) << name;
    for (int c = 32; c < 256; ++c) {
      // 127 to 159 are control codes, with nothing to show.
      if (c >= 127 && c < 160) continue;
      const Glyph* glyph = face.GetGlyph(char16_t(c));
      ASSERT_NE(glyph, nullptr);
      // Comparing the code finds a missing glyph: the substitute "*" has code 42 and would not
      // match.
      EXPECT_EQ(glyph->code, c == 0xA0 ? 0x20 : c) << name << " (a no-break space as space)";
      // The right edge may equal the image's width but not pass it, or the glyph would take its
      // picture from outside the sheet.
      EXPECT_LE(glyph->x + glyph->width, image.width) << name << " " << c;
      EXPECT_LE(glyph->y + glyph->height, image.height) << name << " " << c;
      EXPECT_EQ(glyph->height, face.GetHeight()) << "one cell height, one baseline";
    }
  }
  demo.UnloadAllFonts();
  // Back to the scratch folder before TearDown and the destruction of m_folder.
  ASSERT_EQ(chdir(scratch), 0);
  free(scratch);
  cArchiveSystem::Shutdown();
}

}  // namespace
