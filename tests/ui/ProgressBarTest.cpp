/*
 * Checks how a ProgressBar turns its progress into two draws: the bar graphic, then a fill cut to
 * the fraction progress / maximum. That fraction scales both the fill's width on screen and the
 * width of its source, so the image is cropped rather than squeezed. One test reads the quads that
 * reach the render device; the others read recorded draw lines, which Draws() returns and empties,
 * so a check covers the draws since the last one. Reports of missing graphics are read from the
 * debug output.
 */
#include "ui/ProgressBar.h"

#include <gtest/gtest.h>

#include "foundation/Debug.h"
#include "render2d/AssetBitmap.h"
#include "tests/ui/WidgetTestSupport.h"
#include "ui/WidgetSupport.h"

namespace {

using widgettest::Lines;

// A bar 200 x 20 at (30, 40) with maximum 50.
class ProgressBarTest : public widgettest::WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    Graphic("bar", {0, 0, 200, 20});
    // The source starts at 10,30 and is half as wide as the bar, so mixing up source and screen
    // units shows in the numbers.
    Graphic("fill", {10, 30, 100, 20});
    m_bar =
        Add(new ProgressBar(1, 30, 40, 200, 20, 50, 0, 0.0f, cString(u"bar"), cString(u"fill")));
  }
  ProgressBar* m_bar = nullptr;
};

TEST_F(ProgressBarTest, TheFillIsTheFractionOfTheBarFromTheLeftOrTheRight) {
  // 10 of 50 is a fifth: 40 of the bar's 200 on screen, and 20 of the source's 100.
  m_bar->SetProgress(10);
  m_bar->xMessage_Draw();
  EXPECT_EQ(Draws(), (Lines{"bar 30,40 200x20 a255", "fill 30,40 40x20 a255"}));
  // The left fifth of the fill graphic.
  EXPECT_FLOAT_EQ(m_bar->GetFillSourceRect().x, 10);
  EXPECT_FLOAT_EQ(m_bar->GetFillSourceRect().width, 20);
  // Flipped, the fill keeps its width and ends at the bar's right edge: 30 + 200 - 40 = 190.
  m_bar->SetFlipped(true);
  m_bar->xMessage_Draw();
  EXPECT_EQ(Draws(), (Lines{"bar 30,40 200x20 a255 flip", "fill 190,40 40x20 a255 flip"}));
  // A moved menu moves both graphics; a faded one fades them.
  m_menu->Move(100, 0);
  m_menu->SetAlpha(0.5f);
  m_bar->SetOrientation(0.25f);
  m_bar->xMessage_Draw();
  // Entry 1 is the fill, drawn after the bar; it is read here because Draws() below empties the
  // record.
  EXPECT_FLOAT_EQ(m_draws[1].info.GetRotation(), 0.25f);
  EXPECT_EQ(Draws(), (Lines{"bar 130,40 200x20 a127 flip", "fill 290,40 40x20 a127 flip"}));
}

TEST_F(ProgressBarTest, OnTheDeviceTheFillShowsTheLeftPartOfItsImage) {
  zorntest::WriteFile("bar.png", zorntest::Png(200, 20));
  zorntest::WriteFile("fill.png", zorntest::Png(100, 20));
  zorntest::WriteFile(
      "Bars.xml", std::string("<?xml version=\"1.0\"?>\n<Assets>\n"
                              "  <Bitmap tag=\"bmp_bar\" precache=\"1\">bar.png</Bitmap>\n"
                              "  <Bitmap tag=\"bmp_fill\" precache=\"1\">fill.png</Bitmap>\n"
                              "  <BitmapImage tag=\"img_bar\" bitmap=\"bmp_bar\" x=\"0\" y=\"0\" "
                              "width=\"200\" height=\"20\"/>\n"
                              "  <BitmapImage tag=\"img_fill\" bitmap=\"bmp_fill\" x=\"0\" y=\"0\" "
                              "width=\"100\" height=\"20\"/>\n"
                              "</Assets>\n"));
  ASSERT_TRUE(xAddAssetFile(cString(u"Bars.xml")));
  xResolveAllAssets();
  AssetSystem::GetInstance()->PreloadAll();
  m_bar->SetGraphics(xFindGraphicAsset(cString(u"img_bar")),
                     xFindGraphicAsset(cString(u"img_fill")));
  m_bar->SetProgress(10);
  m_menu->SetAlpha(0.5f);
  // Both cases show the left fifth of the image, 20 of 100 pixels, so u runs between 0 and 0.2;
  // flipping swaps the two ends, which mirrors the image.
  struct Case {
    bool flipped;
    float fillX;
    float fillLeftU, fillRightU;
  } cases[] = {{false, 30, 0.0f, 0.2f}, {true, 190, 0.2f, 0.0f}};
  for (const Case& c : cases) {
    m_bar->SetFlipped(c.flipped);
    // Leaves only this case's draw in the device's record, as the count of two quads requires.
    m_device.ClearCalls();
    m_bar->xMessage_Draw();
    const std::vector<widgettest::Quad> quads = Quads();
    ASSERT_EQ(quads.size(), 2u) << c.flipped;
    EXPECT_FLOAT_EQ(quads[0].x, 30);
    EXPECT_FLOAT_EQ(quads[0].width, 200);
    EXPECT_FLOAT_EQ(quads[1].x, c.fillX) << c.flipped;
    EXPECT_FLOAT_EQ(quads[1].y, 40);
    EXPECT_FLOAT_EQ(quads[1].width, 40);
    EXPECT_FLOAT_EQ(quads[1].height, 20);
    EXPECT_NEAR(quads[1].uLeft, c.fillLeftU, 0.01) << c.flipped;
    EXPECT_NEAR(quads[1].uRight, c.fillRightU, 0.01) << c.flipped;
    EXPECT_EQ(quads[1].alpha, 127);
  }
}

TEST_F(ProgressBarTest, TheProgressIsKeptAtMostTheMaximumAndDrawnWithinTheBar) {
  m_bar->SetProgress(80);
  EXPECT_EQ(m_bar->GetProgress(), 50);
  m_bar->xMessage_Draw();
  EXPECT_EQ(Draws()[1], "fill 30,40 200x20 a255");
  // Only the upper end is limited: -5 is kept as set, and the draw takes it as an empty fill.
  m_bar->SetProgress(-5);
  EXPECT_EQ(m_bar->GetProgress(), -5);
  m_bar->xMessage_Draw();
  EXPECT_EQ(Draws(), (Lines{"bar 30,40 200x20 a255"})) << "nothing left of the fill";
  EXPECT_FLOAT_EQ(m_bar->GetFillRect().width, 0);
  // A maximum of 0 or less fills nothing and divides by nothing.
  for (int16_t maximum : {int16_t(0), int16_t(-10)}) {
    m_bar->SetMaximum(maximum);
    // With a maximum of -10 the plain quotient would be -20 / -10 = 2, an overfull bar, so a
    // negative progress alone does not make the fill empty.
    m_bar->SetProgress(-20);
    m_bar->xMessage_Draw();
    EXPECT_EQ(Draws(), (Lines{"bar 30,40 200x20 a255"})) << maximum;
    EXPECT_FLOAT_EQ(m_bar->GetFillRect().width, 0) << maximum;
  }
}

// A graphic never set is reported once for the bar (its draws come every frame) until a
// graphic is set again, and what is missing is not drawn.
TEST_F(ProgressBarTest, MissingGraphicsAreReportedOnceAndNotDrawn) {
  m_bar->SetProgress(25);
  {
    cDebugOutputCapture capture;
    m_bar->SetGraphics(nullptr, m_bar->GetFillGraphic());
    for (int frame = 0; frame < 100; ++frame) m_bar->xMessage_Draw();
    EXPECT_EQ(capture.GetText(),
              "ASSERT FAILED: graphic_bar_\n\tProgressBar::xMessage_Draw - Invalid progress bar "
              "graphic\n");
    EXPECT_EQ(Draws().back(), "fill 30,40 100x20 a255");
  }
  cDebugOutputCapture capture;
  m_bar->SetBarGraphic(xFindGraphicAsset(cString(u"bar")));
  m_bar->SetFillGraphic(nullptr);
  for (int frame = 0; frame < 100; ++frame) {
    // A change of progress must not count as setting a graphic, or the report could come again on
    // each of the 100 frames.
    m_bar->SetProgress(int16_t(frame % 50));  // measured again each frame
    m_bar->xMessage_Draw();
  }
  EXPECT_EQ(capture.GetText(),
            "ASSERT FAILED: graphic_fill_\n\tProgressBar::xMessage_Draw - Invalid progress fill "
            "graphic\n");
  EXPECT_EQ(Draws().back(), "bar 30,40 200x20 a255");
  EXPECT_TRUE(m_bar->UsesAsset(xFindGraphicAsset(cString(u"bar")).get()));
  EXPECT_FALSE(m_bar->UsesAsset(xFindGraphicAsset(cString(u"fill")).get()));
  EXPECT_FALSE(m_bar->IsEnabled());
  EXPECT_TRUE(m_bar->IsActive());
  // Set again, and missing again: told again.
  capture.Clear();
  // The fill graphic is null already: the call itself, not a change of value, lets the next draw
  // report again.
  m_bar->SetFillGraphic(nullptr);
  m_bar->xMessage_Draw();
  m_bar->xMessage_Draw();
  EXPECT_EQ(capture.CountAsserts(), 1);
}

}  // namespace
