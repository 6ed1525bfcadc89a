/*
 * Checks that a cursor draws another image shifted by its hot spot, and that it refuses to draw
 * without a suitable image. The fixture adds and resolves the index first, because a cursor finds
 * its image by name in that step. Tests then compare the drawn vertices, the measured rectangle
 * and the return values.
 */
#include "render2d/AssetCursor.h"

#include <gtest/gtest.h>

#include "tests/render2d/AssetTestSupport.h"

using assettest::DrawFixture;
using assettest::Index;

namespace {

class AssetCursorTest : public DrawFixture {
 protected:
  void SetUp() override {
    DrawFixture::SetUp();
    zorntest::WriteFile("sheet.png", zorntest::Png(64, 32));
    // The cursors stand before the image they name, so the link can only be made once the whole
    // index is read.
    Write("Assets/Index.xml",
          Index("<Cursor tag=\"pointer\" image=\"arrow\" hotx=\"3\" hoty=\"-4\"/>\n"
                "<Cursor tag=\"onbitmap\" image=\"sheet\"/>\n"
                "<Cursor tag=\"lost\" image=\"nothing\"/>\n"
                "<Bitmap tag=\"sheet\">sheet.png</Bitmap>\n"
                "<BitmapImage tag=\"arrow\" bitmap=\"sheet\" x=\"16\" y=\"8\" width=\"32\" "
                "height=\"16\"/>\n"));
    ASSERT_TRUE(xAddAssetFile(cString(u"Assets/Index.xml")));
    xResolveAllAssets();
  }
  AssetCursor* Cursor(const char16_t* name) {
    return Assets()->GetAsset<AssetCursor>(cString(name));
  }
};

TEST_F(AssetCursorTest, DrawsItsImageMovedByTheHotSpot) {
  AssetCursor* pointer = Cursor(u"pointer");
  ASSERT_NE(pointer->GetImage(), nullptr);
  EXPECT_EQ(pointer->GetRect(), (_xRECT{16, 8, 32, 16}));
  SpriteDrawInfo info = At(100, 50, 32, 16);
  EXPECT_EQ(pointer->Draw(info), 0);
  std::vector<spritetest::Vertex> quad = DrawnQuads();
  ASSERT_EQ(quad.size(), 6u);
  // The hot spot is added to the destination: 100 + 3 = 103 and 50 - 4 = 46, before the half pixel
  // and the flip of y.
  EXPECT_FLOAT_EQ(quad[0].x, 103.0f - 0.5f);
  EXPECT_FLOAT_EQ(quad[0].y, 480.0f - (46.0f - 0.5f));
  EXPECT_FLOAT_EQ(quad[0].u, 0.25f);
  EXPECT_FLOAT_EQ(info.GetDestRect().x, 100.0f) << "the caller's description is untouched";
}

TEST_F(AssetCursorTest, WithoutADrawableImageItMeasuresMinusOneAndDrawsNothing) {
  // "onbitmap" names an asset that exists but is a Bitmap, not a drawable image, and it fares just
  // like a name that is missing.
  for (const char16_t* name : {u"onbitmap", u"lost"}) {
    AssetCursor* cursor = Cursor(name);
    EXPECT_FALSE(cursor->Resolve());
    EXPECT_EQ(cursor->GetImage(), nullptr);
    EXPECT_EQ(cursor->GetRect(), (_xRECT{-1, -1, -1, -1}));
    EXPECT_EQ(cursor->Draw(At(0, 0, 8, 8)), -1);
  }
  EXPECT_TRUE(DrawnQuads().empty());
}

}  // namespace
