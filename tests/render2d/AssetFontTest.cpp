/*
 * Checks that font assets lead from a tag to a font handle, and that text can be measured and
 * split into pages by tag. The fixture writes a face and a font list, loads the list into the font
 * system and then adds an index whose Font elements refer to the list by index.
 */
#include "render2d/AssetFont.h"

#include <gtest/gtest.h>

#include "render2d/Font.h"
#include "render2d/OrinFontSystem.h"
#include "tests/render2d/AssetTestSupport.h"
#include "tests/render2d/FontTestSupport.h"

using assettest::DrawFixture;
using assettest::Index;

namespace {

class AssetFontTest : public DrawFixture {
 protected:
  void SetUp() override {
    DrawFixture::SetUp();
    fonttest::WriteFace("Fonts/Body", 16, 20, fonttest::MonospaceGlyphs(8, 16, 10));
    fonttest::WriteFontList("Fonts.xml", {"id=\"0\" file=\"Fonts/Body\" lineheight=\"20\""});
    ASSERT_TRUE(xGetFontSystem()->LoadFontFile(cString(u"Fonts.xml")));
    Write("Assets/Index.xml",
          Index("<Font tag=\"Body\" index=\"0\"/>\n<Font tag=\"Wide\" index=\"65536\"/>\n"
                "<Font tag=\"Unknown\" index=\"5\"/>\n<Color tag=\"Ink\"/>\n"));
    ASSERT_TRUE(xAddAssetFile(cString(u"Assets/Index.xml")));
  }
  // Batched text is drawn before the fonts are unloaded, and both happen while the drawing set-up
  // of the base fixture still stands.
  void TearDown() override {
    xGetFontSystem()->DrawBatchText();
    xGetFontSystem()->UnloadAllFonts();
    DrawFixture::TearDown();
  }
};

TEST_F(AssetFontTest, TextDrawingFindsTheFontHandleByTag) {
  cFont* body = xGetFontFromTag(cString(u"Body"));
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->GetFontIndex(), 0);
  EXPECT_EQ(body->GetLineSpacing(), 20);
  // The handle takes the low 16 bits of the index; the asset keeps the index.
  EXPECT_EQ(xGetFontFromTag(cString(u"Wide"))->GetFontIndex(), 0);
  // 65536 is 0x10000, whose low 16 bits are 0, so the handle of "Wide" uses the same font as
  // "Body".
  EXPECT_EQ(Assets()->GetAsset<AssetFont>(cString(u"Wide"))->GetFontIndex(), 65536);
  EXPECT_EQ(xGetFontFromTag(cString(u"Nothing")), nullptr);
  cDebugOutputCapture capture;
  // "Ink" exists but is a Color, and asking for it as a font is reported by an assert.
  EXPECT_EQ(xGetFontFromTag(cString(u"Ink")), nullptr);
  EXPECT_EQ(capture.CountAsserts(), 1);
}

TEST_F(AssetFontTest, LoadingLoadsTheFaceAndAnUnknownFontReportsNothing) {
  cDebugOutputCapture capture;
  Assets()->FindAsset(cString(u"Body"))->Load();
  // Index 5 is not in the font list, and loading it must still pass without an assert.
  Assets()->FindAsset(cString(u"Unknown"))->Load();
  EXPECT_EQ(capture.CountAsserts(), 0);
  // Each glyph advances by 10, so three give 30.
  EXPECT_EQ(xGetFontFromTag(cString(u"Body"))->GetStringWidth(cString(u"abc")), 30);
}

TEST_F(AssetFontTest, PagesOfATextInTheFontOfATag) {
  const cString text(u"aa bb cc dd ee");
  // A width of 30 holds one word with its space, and a height of 50 holds two lines of 20. Five
  // words make five lines and so three pages.
  EXPECT_EQ(get_num_pages(text, cString(u"Body"), 30, 50), 3);
  EXPECT_EQ(get_page(text, cString(u"Body"), 30, 50, 1), cString(u"cc \ndd "));
  // Pages count from 0, so 3 is one past the last and gives an empty string.
  EXPECT_EQ(get_page(text, cString(u"Body"), 30, 50, 3), cString());
  cDebugOutputCapture capture;
  EXPECT_EQ(get_num_pages(text, cString(u"Nothing"), 30, 50), 0);
  EXPECT_EQ(get_page(text, cString(u"Nothing"), 30, 50, 0), cString());
  EXPECT_TRUE(capture.Contains("get_num_pages could not get font from tag"));
}

}  // namespace
