/*
 * Checks how a bitmap image turns its rectangle of a bitmap into textured quads, and how its link
 * to that bitmap is made, lost and made again. The fixture declares one sheet with several images
 * over it and resolves them without loading pixels. Tests draw through an image and read the
 * vertices back, or follow the weak bitmap link through loading, unloading and a change of asset
 * group. Captured debug output shows how often a problem is reported.
 */
#include "render2d/AssetBitmap.h"

#include <gtest/gtest.h>

#include "render2d/Bitmap.h"
#include "tests/render2d/AssetTestSupport.h"

using assettest::DrawFixture;
using assettest::Index;

namespace {

class AssetBitmapTest : public DrawFixture {
 protected:
  void SetUp() override {
    DrawFixture::SetUp();
    zorntest::WriteFile("sheet.png", zorntest::Png(64, 32));
    // "img" covers x 16 to 48 and y 8 to 24 of the 64 by 32 sheet, which gives the texture
    // coordinates expected below. "orphan" names a bitmap that no index declares, so it stays
    // without a link.
    Write("Assets/Index.xml",
          Index("<Bitmap tag=\"sheet\">sheet.png</Bitmap>\n"
                "<BitmapImage tag=\"img\" bitmap=\"sheet\" x=\"16\" y=\"8\" width=\"32\" "
                "height=\"16\"/>\n"
                "<BitmapImage tag=\"mirrored\" bitmap=\"sheet\" width=\"64\" height=\"32\" "
                "auto_mirror=\"1\"/>\n"
                "<BitmapImage tag=\"orphan\" bitmap=\"nothing\"/>\n"));
    ASSERT_TRUE(xAddAssetFile(cString(u"Assets/Index.xml")));
    xResolveAllAssets();
    m_image = Assets()->GetAsset<AssetBitmapImage>(cString(u"img"));
    ASSERT_NE(m_image, nullptr);
  }
  // Borrowed from the asset system, so tests do not delete it.
  AssetBitmapImage* m_image = nullptr;
};

TEST_F(AssetBitmapTest, AnImageDrawsItsRectangleOfTheBitmapUnlessGivenASource) {
  // The destination has the size of the image, so texels map one to one onto pixels and the
  // texture edges need no correction for scale.
  SpriteDrawInfo info = At(100, 50, 32, 16);
  EXPECT_EQ(m_image->Draw(info), 0);
  std::vector<spritetest::Vertex> quad = DrawnQuads();
  ASSERT_EQ(quad.size(), 6u);
  // Corners lie half a pixel up and left of the destination, and y is flipped against a height of
  // 480: top 50 becomes 480 - 49.5 = 430.5.
  EXPECT_FLOAT_EQ(quad[0].x, 100.0f - 0.5f);
  EXPECT_FLOAT_EQ(quad[0].y, 480.0f - (50.0f - 0.5f));
  // Vertex 0 is the top left corner, 16/64 and 8/32. Vertex 2 is the opposite one, 48/64 and
  // 24/32.
  EXPECT_FLOAT_EQ(quad[0].u, 0.25f);
  EXPECT_FLOAT_EQ(quad[0].v, 0.25f);
  EXPECT_FLOAT_EQ(quad[2].u, 0.75f);
  EXPECT_FLOAT_EQ(quad[2].v, 0.75f);
  EXPECT_TRUE(info.IsSourceRectEmpty()) << "the caller's description is untouched";

  // Any non-zero source value counts as a given source, used unchanged.
  info.SetSourceRectF(0, 0, 0, 16);
  EXPECT_EQ(m_image->Draw(info), 0);
  quad = DrawnQuads();
  ASSERT_EQ(quad.size(), 6u);
  // The bitmap's 64 texels across 32 pixels (drawn smaller than its image): the first and
  // last pixels sample the first and last texel centres, 63 / 31 texels apart.
  const float step = 63.0f / 31.0f;
  // The step is about 2.03 texels, so the edges lie half a step outside the end texel centres: u
  // runs from about -0.008 to 1.008.
  EXPECT_FLOAT_EQ(quad[0].u, (0.5f - 0.5f * step) / 64.0f);
  EXPECT_FLOAT_EQ(quad[2].u, (63.5f + 0.5f * step) / 64.0f) << "width 0 takes the bitmap's";
  // Height is drawn at its own size, 16 texels on 16 pixels, so v ends exactly at 16/32.
  EXPECT_FLOAT_EQ(quad[2].v, 0.5f);
}

TEST_F(AssetBitmapTest, EmptyDestinationsDrawNothing) {
  // The three cases are zero width, negative height and a description whose destination was not
  // set. Each gets a valid source, so the -1 can only come from the destination.
  for (SpriteDrawInfo info : {At(0, 0, 0, 16), At(0, 0, 16, -1), SpriteDrawInfo()}) {
    info.SetSourceRectF(0, 0, 8, 8);
    EXPECT_EQ(m_image->Draw(info), -1);
  }
  EXPECT_TRUE(DrawnQuads().empty());
}

TEST_F(AssetBitmapTest, TheImageGivesItsRotationCentreAndAutoMirror) {
  auto* mirrored = Assets()->GetAsset<AssetBitmapImage>(cString(u"mirrored"));
  // No centre is given in the index, so it defaults to half the width of 64.
  EXPECT_FLOAT_EQ(mirrored->GetRotationCentreX(), 32.0f);
  EXPECT_EQ(mirrored->Draw(At(0, 0, 64, 32)), 0);
  EXPECT_EQ(DrawnQuads().size(), 12u) << "two halves";
  SpriteDrawInfo plain = At(0, 0, 32, 16);
  // The caller asks for mirroring, but "img" has no auto_mirror attribute. One quad instead of two
  // shows that the caller's flag is replaced.
  plain.SetAutoMirror(true);
  EXPECT_EQ(m_image->Draw(plain), 0);
  EXPECT_EQ(DrawnQuads().size(), 6u) << "the image's own flag wins";
}

// An image whose bitmap is nowhere is reported once (its draws come every frame) and draws
// nothing.
TEST_F(AssetBitmapTest, AnUnresolvedImageReportsOnceAndDrawsNothing) {
  auto* orphan = Assets()->GetAsset<AssetBitmapImage>(cString(u"orphan"));
  cDebugOutputCapture capture;
  for (int frame = 0; frame < 100; ++frame) EXPECT_EQ(orphan->Draw(At(0, 0, 8, 8)), -1);
  // The whole text is compared, so a second report among the 100 draws would fail here.
  EXPECT_EQ(capture.GetText(),
            "ASSERT FAILED: source_bitmap_\n\tAssetBitmapImage::DoDraw : orphan : Bitmap not "
            "loaded\n");
  EXPECT_TRUE(DrawnQuads().empty());
  EXPECT_TRUE(orphan->GetBitmap().expired());
}

// An image added after the start-up that nothing loaded or resolved, whose bitmap a batch
// loaded on its own: it links to the loaded bitmap when drawn and draws it; while the
// bitmap is not loaded it draws nothing, told once.
TEST_F(AssetBitmapTest, AnImageNothingLoadedDrawsOnceItsBitmapIsLoaded) {
  zorntest::WriteFile("late.png", zorntest::Png(64, 32));
  Write("Assets/Late.xml", Index("<Bitmap tag=\"late_sheet\">late.png</Bitmap>\n"
                                 "<BitmapImage tag=\"late_img\" bitmap=\"late_sheet\" "
                                 "width=\"32\" height=\"16\"/>\n"));
  // xResolveAllAssets is left out on purpose: the image has to find its bitmap while drawing.
  ASSERT_TRUE(xAddAssetFile(cString(u"Assets/Late.xml")));
  auto* image = Assets()->GetAsset<AssetBitmapImage>(cString(u"late_img"));
  ASSERT_NE(image, nullptr);
  cDebugOutputCapture capture;
  for (int frame = 0; frame < 100; ++frame) EXPECT_EQ(image->Draw(At(0, 0, 32, 16)), -1);
  EXPECT_TRUE(DrawnQuads().empty());
  EXPECT_EQ(capture.GetText(),
            "ASSERT FAILED: source_bitmap_\n\tAssetBitmapImage::DoDraw : late_img : Bitmap not "
            "loaded\n");
  capture.Clear();
  // Just the bitmap asset is loaded, not the image, so the draws that follow succeed only if a
  // draw looks for the link again after earlier failures.
  Assets()->GetAsset<AssetBitmap>(cString(u"late_sheet"))->Load();  // the batch's job
  for (int frame = 0; frame < 100; ++frame) {
    EXPECT_EQ(image->Draw(At(0, 0, 32, 16)), 0);
    EXPECT_EQ(DrawnQuads().size(), 6u);
  }
  EXPECT_EQ(capture.CountAsserts(), 0) << capture.GetText();
  EXPECT_EQ(image->GetBitmap().lock(), xGetBitmapFromTag(cString(u"late_sheet")));
}

// The link an image makes when drawn is as weak as the one its load makes: with its
// bitmap's group unloaded the image draws nothing, quietly, and once the group is loaded
// again it draws the new bitmap.
TEST_F(AssetBitmapTest, ALinkMadeWhenDrawnGoesWithTheBitmapsGroupAndComesBack) {
  zorntest::WriteFile("grouped.png", zorntest::Png(64, 32));
  // The image lives outside group G while its bitmap is declared by the group's own index, so
  // unloading G takes away the bitmap and leaves the image pointer valid.
  Write("Assets/Later.xml", Index("<Group tag=\"G\"/>\n"
                                  "<BitmapImage tag=\"grouped_img\" bitmap=\"grouped_sheet\" "
                                  "width=\"32\" height=\"16\"/>\n"));
  Write("Assets/G.xml", Index("<Bitmap tag=\"grouped_sheet\">grouped.png</Bitmap>\n"));
  ASSERT_TRUE(xAddAssetFile(cString(u"Assets/Later.xml")));
  auto* image = Assets()->GetAsset<AssetBitmapImage>(cString(u"grouped_img"));
  ASSERT_NE(image, nullptr);
  // The lambda returns nothing because ASSERT_TRUE leaves a function by a plain return.
  const auto loadGroup = [] {
    ASSERT_TRUE(Assets()->LoadAssetGroup(cString(u"G")));
    Assets()->GetAsset<AssetBitmap>(cString(u"grouped_sheet"))->Load();  // a batch's job
  };
  loadGroup();
  // This capture runs to the end of the test, so the final count of zero also covers the draws
  // made while the group is unloaded.
  cDebugOutputCapture capture;
  EXPECT_EQ(image->Draw(At(0, 0, 32, 16)), 0);
  EXPECT_EQ(DrawnQuads().size(), 6u);
  EXPECT_NE(image->GetBitmap().lock(), nullptr);

  ASSERT_TRUE(Assets()->UnloadAssetGroup(cString(u"G")));
  for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(image->Draw(At(0, 0, 32, 16)), -1);
  // The image must not hold on to the asset of an unloaded group, or it would keep drawing from
  // it.
  EXPECT_EQ(image->GetBitmapAsset(), nullptr);

  loadGroup();
  EXPECT_EQ(image->Draw(At(0, 0, 32, 16)), 0);
  EXPECT_EQ(DrawnQuads().size(), 6u);
  EXPECT_EQ(image->GetBitmap().lock(), xGetBitmapFromTag(cString(u"grouped_sheet")));
  EXPECT_EQ(capture.CountAsserts(), 0) << capture.GetText();
}

TEST_F(AssetBitmapTest, LoadingAnImageLoadsItsBitmapAndUnloadingLeavesIt) {
  // Resolving has already linked the image to this bitmap, yet its pixels are not read until a
  // load.
  boost::shared_ptr<Bitmap> sheet = xGetBitmapFromTag(cString(u"sheet"));
  EXPECT_FALSE(sheet->IsLoaded());
  m_image->Load();
  EXPECT_TRUE(sheet->IsLoaded());
  EXPECT_EQ(sheet->GetWidth(), 64);
  // The bitmap may be shared by several images, as "sheet" is here, so unloading one image leaves
  // the pixels in place.
  m_image->Unload();
  EXPECT_TRUE(sheet->IsLoaded());
  m_image->GetBitmapAsset()->Unload();
  EXPECT_FALSE(sheet->IsLoaded());
  // Dropping the pixels does not break the link: the image still refers to the same Bitmap object.
  EXPECT_EQ(m_image->GetBitmap().lock(), sheet);
}

TEST_F(AssetBitmapTest, AMissingBitmapFileIsNamedInOneLineWhateverRetriesIt) {
  Write("Assets/Gone.xml", Index("<Bitmap tag=\"gone\">gone_sheet.png</Bitmap>\n"
                                 "<BitmapImage tag=\"gone_img\" bitmap=\"gone\" width=\"8\" "
                                 "height=\"8\"/>\n"));
  // Capturing begins before the index is added, so adding, resolving, loading, drawing and
  // reloading share one log.
  cDebugOutputCapture capture;
  ASSERT_TRUE(xAddAssetFile(cString(u"Assets/Gone.xml")));
  xResolveAllAssets();
  auto* image = Assets()->GetAsset<AssetBitmapImage>(cString(u"gone_img"));
  ASSERT_NE(image, nullptr);
  image->Load();
  for (int frame = 0; frame < 3; ++frame) image->Draw(At(0, 0, 8, 8));
  image->Unload();
  image->GetBitmapAsset()->Unload();
  image->Load();
  const std::string log = capture.GetText();
  EXPECT_NE(log.find("Loading gone_sheet.png"), std::string::npos) << log;
  const std::string line = "Could not read file gone_sheet.png\n";
  EXPECT_NE(log.find(line), std::string::npos) << log;
  // Equal first and last positions mean one occurrence. The check above is needed too, since a
  // line that is absent would give npos for both.
  EXPECT_EQ(log.find(line), log.rfind(line)) << log;
  EXPECT_TRUE(DrawnQuads().empty());
}

}  // namespace
