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
    Graphic("fill", {10, 30, 100, 20});
    bar = Add(new ProgressBar(1, 30, 40, 200, 20, 50, 0, 0.0f, cString(u"bar"), cString(u"fill")));
  }
  ProgressBar* bar = nullptr;
};

TEST_F(ProgressBarTest, TheFillIsTheFractionOfTheBarFromTheLeftOrTheRight) {
  bar->SetProgress(10);
  bar->xMessage_Draw();
  EXPECT_EQ(Draws(), (Lines{"bar 30,40 200x20 a255", "fill 30,40 40x20 a255"}));
  // The left fifth of the fill graphic.
  EXPECT_FLOAT_EQ(bar->GetFillSourceRect().x, 10);
  EXPECT_FLOAT_EQ(bar->GetFillSourceRect().width, 20);
  bar->SetFlipped(true);
  bar->xMessage_Draw();
  EXPECT_EQ(Draws(), (Lines{"bar 30,40 200x20 a255 flip", "fill 190,40 40x20 a255 flip"}));
  // A moved menu moves both graphics; a faded one fades them.
  menu->Move(100, 0);
  menu->SetAlpha(0.5f);
  bar->SetOrientation(0.25f);
  bar->xMessage_Draw();
  EXPECT_FLOAT_EQ(draws[1].info.GetRotation(), 0.25f);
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
  bar->SetGraphics(xFindGraphicAsset(cString(u"img_bar")), xFindGraphicAsset(cString(u"img_fill")));
  bar->SetProgress(10);
  menu->SetAlpha(0.5f);
  struct Case {
    bool flipped;
    float fillX;
    float fillLeftU, fillRightU;
  } cases[] = {{false, 30, 0.0f, 0.2f}, {true, 190, 0.2f, 0.0f}};
  for (const Case& c : cases) {
    bar->SetFlipped(c.flipped);
    device.ClearCalls();
    bar->xMessage_Draw();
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
  bar->SetProgress(80);
  EXPECT_EQ(bar->GetProgress(), 50);
  bar->xMessage_Draw();
  EXPECT_EQ(Draws()[1], "fill 30,40 200x20 a255");
  bar->SetProgress(-5);
  EXPECT_EQ(bar->GetProgress(), -5);
  bar->xMessage_Draw();
  EXPECT_EQ(Draws(), (Lines{"bar 30,40 200x20 a255"})) << "nothing left of the fill";
  EXPECT_FLOAT_EQ(bar->GetFillRect().width, 0);
  // A maximum of 0 or less fills nothing and divides by nothing.
  for (int16_t maximum : {int16_t(0), int16_t(-10)}) {
    bar->SetMaximum(maximum);
    bar->SetProgress(-20);
    bar->xMessage_Draw();
    EXPECT_EQ(Draws(), (Lines{"bar 30,40 200x20 a255"})) << maximum;
    EXPECT_FLOAT_EQ(bar->GetFillRect().width, 0) << maximum;
  }
}

TEST_F(ProgressBarTest, MissingGraphicsAreReportedAndNotDrawn) {
  bar->SetProgress(25);
  {
    cDebugOutputCapture capture;
    bar->SetGraphics(nullptr, bar->GetFillGraphic());
    bar->xMessage_Draw();
    EXPECT_TRUE(capture.Contains("ProgressBar::xMessage_Draw - Invalid progress bar graphic"));
    EXPECT_EQ(Draws(), (Lines{"fill 30,40 100x20 a255"}));
  }
  cDebugOutputCapture capture;
  bar->SetBarGraphic(xFindGraphicAsset(cString(u"bar")));
  bar->SetFillGraphic(nullptr);
  bar->xMessage_Draw();
  EXPECT_TRUE(capture.Contains("ProgressBar::xMessage_Draw - Invalid progress fill graphic"));
  EXPECT_TRUE(
      capture.Contains("ProgressBar::updateProgressDrawing - Invalid progress fill graphic"));
  EXPECT_EQ(Draws(), (Lines{"bar 30,40 200x20 a255"}));
  EXPECT_TRUE(bar->UsesAsset(xFindGraphicAsset(cString(u"bar"))));
  EXPECT_FALSE(bar->UsesAsset(xFindGraphicAsset(cString(u"fill"))));
  EXPECT_FALSE(bar->IsEnabled());
  EXPECT_TRUE(bar->IsActive());
}

}  // namespace
