/*
 * Checks that an animation picks its frame from the system clock, and that it draws and measures
 * through the frame it picked. The fixture writes a sheet and an index file, adds the index and
 * resolves it, so frames are linked to their images before a test body runs. Tests then set the
 * shared clock through ClockNow and compare the chosen frame by pointer with the image looked up
 * by name.
 */
#include "render2d/AssetAnimation.h"

#include <gtest/gtest.h>

#include "render2d/AssetBitmap.h"
#include "tests/render2d/AssetTestSupport.h"

using assettest::ClockNow;
using assettest::DrawFixture;
using assettest::Index;

namespace {

class AssetAnimationTest : public DrawFixture {
 protected:
  void SetUp() override {
    DrawFixture::SetUp();
    zorntest::WriteFile("sheet.png", zorntest::Png(64, 32));
    // The frames of "anim" last 100, 0 and 200 clock units, and "backwards" lists the same three
    // in reverse. "still" gives no times, "gap" declares two frames but fills one, and "ofsheet"
    // names a Bitmap where a frame needs a drawable image.
    Write("Assets/Index.xml",
          Index("<Bitmap tag=\"sheet\">sheet.png</Bitmap>\n"
                "<BitmapImage tag=\"a\" bitmap=\"sheet\" x=\"0\" width=\"16\" height=\"16\"/>\n"
                "<BitmapImage tag=\"b\" bitmap=\"sheet\" x=\"16\" width=\"16\" height=\"16\"/>\n"
                "<BitmapImage tag=\"c\" bitmap=\"sheet\" x=\"32\" width=\"16\" height=\"16\"/>\n"
                "<Animation tag=\"anim\" frames=\"3\">\n"
                "  <Frame image=\"a\" sequence=\"0\" duration=\"100\"/>\n"
                "  <Frame image=\"b\" sequence=\"1\" duration=\"0\"/>\n"
                "  <Frame image=\"c\" sequence=\"2\" time=\"200\"/>\n"
                "</Animation>\n"
                "<Animation tag=\"still\" frames=\"2\">\n"
                "  <Frame image=\"a\" sequence=\"0\"/><Frame image=\"b\" sequence=\"1\"/>\n"
                "</Animation>\n"
                "<Animation tag=\"gap\" frames=\"2\">"
                "<Frame image=\"a\" sequence=\"0\" duration=\"10\"/>"
                "</Animation>\n"
                "<Animation tag=\"backwards\" frames=\"3\">\n"
                "  <Frame image=\"c\" sequence=\"2\" time=\"200\"/>\n"
                "  <Frame image=\"b\" sequence=\"1\" duration=\"0\"/>\n"
                "  <Frame image=\"a\" sequence=\"0\" duration=\"100\"/>\n"
                "</Animation>\n"
                "<Animation tag=\"none\" frames=\"0\"/>\n"
                "<Animation tag=\"ofsheet\" frames=\"1\"><Frame image=\"sheet\"/></Animation>\n"));
    ASSERT_TRUE(xAddAssetFile(cString(u"Assets/Index.xml")));
    xResolveAllAssets();
  }
  AssetAnimation* Animation(const char16_t* name) {
    return Assets()->GetAsset<AssetAnimation>(cString(name));
  }
  GraphicAsset* Image(const char16_t* name) {
    return Assets()->GetAsset<GraphicAsset>(cString(name));
  }
};

// The clock is taken modulo the total of 300: phases 0 to 99 show a and 100 to 299 show c, while b
// with duration 0 gets no phase. Clock 400 is phase 100 and so shows c.
TEST_F(AssetAnimationTest, ThePhaseOfTheSystemClockPicksTheFrame) {
  AssetAnimation* anim = Animation(u"anim");
  EXPECT_EQ(anim->GetTotalTime(), 300);
  struct Case {
    uint32_t clock;
    const char16_t* frame;
  } cases[] = {{0, u"a"},   {99, u"a"},  {100, u"c"}, {299, u"c"},
               {300, u"a"}, {399, u"a"}, {400, u"c"}, {4294967295u, u"c"}};  // phase 195
  for (const Case& test : cases) {
    ClockNow() = test.clock;
    EXPECT_EQ(anim->GetCurrentFrame().get(), Image(test.frame)) << test.clock;
    // The order of the Frame elements does not matter, only their sequence.
    EXPECT_EQ(Animation(u"backwards")->GetCurrentFrame().get(), Image(test.frame)) << test.clock;
  }
  // Resolving again (as every start-up index file is followed by) keeps the times.
  EXPECT_TRUE(anim->Resolve());
  // Resolving must not add the durations a second time, which would give 600 here.
  EXPECT_EQ(anim->GetTotalTime(), 300);
  ClockNow() = 150;
  EXPECT_EQ(anim->GetCurrentFrame().get(), Image(u"c"));
}

TEST_F(AssetAnimationTest, DrawsAndMeasuresTheCurrentFrame) {
  AssetAnimation* anim = Animation(u"anim");
  ClockNow() = 150;
  // Clock 150 falls in c, so the rectangle is that of c in the sheet, starting at x 32. The drawn
  // quad agrees: 32 of 64 texels is u 0.5.
  EXPECT_EQ(anim->GetRect(), (_xRECT{32, 0, 16, 16}));
  EXPECT_EQ(anim->Draw(At(10, 10, 16, 16)), 0);
  // Six vertices make one quad. DrawnQuads returns what was drawn since it was last called, so the
  // second draw below is again counted as six.
  std::vector<spritetest::Vertex> quad = DrawnQuads();
  ASSERT_EQ(quad.size(), 6u);
  EXPECT_FLOAT_EQ(quad[0].u, 0.5f);
  ClockNow() = 50;
  EXPECT_EQ(anim->Draw(At(10, 10, 16, 16)), 0);
  quad = DrawnQuads();
  ASSERT_EQ(quad.size(), 6u);
  EXPECT_FLOAT_EQ(quad[0].u, 0.0f);
}

TEST_F(AssetAnimationTest, AnimationsWithoutUsableFramesDrawNothing) {
  struct Case {
    const char16_t* name;
    bool resolves;
    const char* report;
  } cases[] = {
      {u"still", true,
       "cAssetAnimation::GetCurrentFrame - Invalid animation length, less than "
       "or equal to zero"},
      {u"none", true, "AssetAnimation::GetCurrentFrame - No valid frame found for start/end times"},
      {u"ofsheet", false, nullptr},
  };
  ClockNow() = 5;
  for (const Case& test : cases) {
    SCOPED_TRACE(cString(test.name).ToUTF8());
    AssetAnimation* anim = Animation(test.name);
    ASSERT_NE(anim, nullptr);
    EXPECT_EQ(anim->Resolve(), test.resolves);
    // Capturing starts after Resolve, so the expected report has to come from Draw or GetRect.
    cDebugOutputCapture capture;
    EXPECT_EQ(anim->Draw(At(0, 0, 16, 16)), -1);
    EXPECT_EQ(anim->GetRect(), _xRECT{});
    if (test.report) {
      EXPECT_TRUE(capture.Contains(test.report)) << capture.GetText();
    }
  }
  EXPECT_TRUE(DrawnQuads().empty());
  // A frame that no element fills keeps hash -1 and fails the resolution; the frames
  // before it still show.
  AssetAnimation* gap = Animation(u"gap");
  EXPECT_EQ(gap->GetFrameImageHash(1), -1);
  EXPECT_FALSE(gap->Resolve());
  // The clock still stands at 5, inside the 10 units of the one filled frame.
  EXPECT_EQ(gap->GetCurrentFrame().get(), Image(u"a"));
}

}  // namespace
