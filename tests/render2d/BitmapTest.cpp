// Bitmap handles over the bitmap cache, drawn through the one sprite batcher on the null
// device.

#include "render2d/Bitmap.h"

#include <gtest/gtest.h>

#include "foundation/Debug.h"
#include "render2d/OrinSprite.h"
#include "tests/render2d/SpriteTestSupport.h"
#include "tests/zorn/ZornTestSupport.h"
#include "zorn/BitmapCache.h"

namespace {

class BitmapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zorntest::WriteFile("menu.png", zorntest::Png(64, 32));
    BitmapCache::GetInstance()->Clear();
    ASSERT_TRUE(xGetSpriteBatcher()->CreateDeviceObjects());
    xGetSpriteBatcher()->BeginFrame();
    m_device.ClearCalls();
  }
  void TearDown() override {
    xGetSpriteBatcher()->ReleaseDeviceObjects();
    BitmapCache::GetInstance()->Clear();
  }
  // The vertices of the last quad drawn.
  std::vector<spritetest::Vertex> LastQuad() {
    const std::vector<std::string> draws = m_device.Calls("DrawPrimitive(4,");
    if (draws.empty()) return {};
    const UINT start = UINT(std::stoul(draws.back().substr(16)));
    return spritetest::ReadVertices(*xGetSpriteBatcher(), start, 6);
  }

  zorntest::ScratchFolder m_folder;
  zorntest::PublishedFacts m_facts{5};  // 640 x 480 with a virtual screen of 1024 x 768
  zorntest::NullDevice m_device;
};

TEST_F(BitmapTest, SizesAreThoseOfTheCachedImageAndLoadNothing) {
  Bitmap bitmap(cString(u"menu.png"), false);
  EXPECT_EQ(bitmap.GetWidth(), 0);
  EXPECT_FALSE(BitmapCache::GetInstance()->is_loaded(cString(u"menu.png")));
  EXPECT_FALSE(bitmap.IsLoaded());
  bitmap.Load();
  EXPECT_TRUE(bitmap.IsLoaded());
  EXPECT_EQ(bitmap.GetWidth(), 64);
  EXPECT_EQ(bitmap.GetHeight(), 32);
  EXPECT_EQ(bitmap.GetFileName(), cString(u"menu.png"));
  bitmap.Unload();
  EXPECT_FALSE(bitmap.IsLoaded());
  EXPECT_FALSE(BitmapCache::GetInstance()->is_loaded(cString(u"menu.png")));
  EXPECT_EQ(bitmap.GetWidth(), 0);
}

TEST_F(BitmapTest, UnloadRemovesOnlyWhatTheHandleLoaded) {
  Bitmap loader(cString(u"menu.png"), true);
  Bitmap other(cString(u"menu.png"), false);
  other.Unload();
  EXPECT_TRUE(BitmapCache::GetInstance()->is_loaded(cString(u"menu.png")));
  Bitmap empty;
  empty.Load();
  EXPECT_FALSE(empty.IsLoaded()) << "an empty name loads nothing";
}

TEST_F(BitmapTest, DrawLoadsOnAMissFillsTheSourceAndScalesToTheScreen) {
  Bitmap bitmap(cString(u"menu.png"), false);
  SpriteDrawInfo info;
  info.SetSourceRectF(16, 0, 0, -1);  // width and height from the image
  info.SetDestRectF(512, 384, 64, 32);
  bitmap.Draw(info);
  EXPECT_TRUE(BitmapCache::GetInstance()->is_loaded(cString(u"menu.png")));
  const std::vector<spritetest::Vertex> quad = LastQuad();
  ASSERT_EQ(quad.size(), 6u);
  // 0.625 of the virtual position and size on a 480-high screen.
  EXPECT_FLOAT_EQ(quad[0].x, 320.0f - 0.5f);
  EXPECT_FLOAT_EQ(quad[0].y, 480.0f - (240.0f - 0.5f));
  EXPECT_FLOAT_EQ(quad[2].x, 320.0f - 0.5f + 40.0f);
  EXPECT_FLOAT_EQ(quad[2].y, 480.0f - (240.0f - 0.5f) - 20.0f);
  // Source (16, 0, 64, 32) of a 64 x 32 image, drawn smaller than it: the first and last
  // pixels sample the first and last texel centres of the source (63 / 39 texels apart
  // across, 31 / 19 down).
  EXPECT_FLOAT_EQ(quad[0].u, (16.5f - 0.5f * 63.0f / 39.0f) / 64.0f);
  EXPECT_FLOAT_EQ(quad[2].u, (79.5f + 0.5f * 63.0f / 39.0f) / 64.0f);
  EXPECT_FLOAT_EQ(quad[2].v, (31.5f + 0.5f * 31.0f / 19.0f) / 32.0f);
  EXPECT_FLOAT_EQ(info.GetSourceRect().width, 0.0f) << "the caller's description is untouched";
}

TEST_F(BitmapTest, UnreadableBitmapQueuesNothing) {
  Bitmap missing(cString(u"missing.png"), false);
  missing.Draw(spritetest::Quad(0, 0));
  EXPECT_TRUE(m_device.Calls("DrawPrimitive").empty());
  cDebugOutputCapture capture;
  xGetSpriteBatcher()->BeginFrame();
  EXPECT_EQ(capture.CountAsserts(), 0) << "no reference left behind";
}

// A handle that could not load its image is drawn on every frame without searching again:
// the file that then appears in another letter case, which only a listing of its folder
// finds, is not found. Unloading the handle (its asset group unloaded) or releasing it
// lets the cache forget the failure, so the file is looked for afresh when the handle is
// used or made again.
TEST_F(BitmapTest, UnloadingOrReleasingAHandleForgetsThatItsImageFailed) {
  BitmapCache* cache = BitmapCache::GetInstance();
  Bitmap late(cString(u"late.png"), false);
  late.Draw(spritetest::Quad(0, 0));
  EXPECT_TRUE(cache->has_failed(cString(u"late.png")));
  zorntest::WriteFile("Late.PNG", zorntest::Png(4, 4));
  for (int frame = 0; frame < 60; ++frame) late.Draw(spritetest::Quad(0, 0));
  EXPECT_TRUE(m_device.Calls("DrawPrimitive").empty()) << "remembered as failed";
  late.Unload();
  EXPECT_FALSE(cache->has_failed(cString(u"late.png")));
  late.Draw(spritetest::Quad(0, 0));
  EXPECT_TRUE(cache->is_loaded(cString(u"late.png")));

  {
    Bitmap gone(cString(u"gone.png"), true);
    EXPECT_TRUE(cache->has_failed(cString(u"gone.png")));
  }
  EXPECT_FALSE(cache->has_failed(cString(u"gone.png")));
}

// An image loaded ahead of its draw is kept for that draw while its handle lives. A handle
// let go of before any draw (its asset group unloaded) no longer keeps it: the image stays
// cached for whoever draws it next, and goes when idle as any other.
TEST_F(BitmapTest, AHandleLetGoOfBeforeItsDrawNoLongerKeepsItsImage) {
  BitmapCache* cache = BitmapCache::GetInstance();
  {
    Bitmap ahead(cString(u"menu.png"), true);
    EXPECT_EQ(cache->GetAheadBytes(), 64 * 32 * 4);
  }
  EXPECT_EQ(cache->GetAheadBytes(), 0);
  EXPECT_TRUE(cache->is_loaded(cString(u"menu.png")));
  {
    Bitmap drawn(cString(u"menu.png"), true);
    drawn.Draw(spritetest::Quad(0, 0));
    EXPECT_EQ(cache->GetAheadBytes(), 0);
  }
  EXPECT_TRUE(cache->is_loaded(cString(u"menu.png")));
}

TEST_F(BitmapTest, LookedUpEntryDrawsManyQuadsOfOneTexture) {
  Bitmap bitmap(cString(u"menu.png"), true);
  const BitmapEntry entry = bitmap.Lookup();
  ASSERT_TRUE(entry.texture);
  xGetSpriteBatcher()->BeginBatch();
  for (int i = 0; i < 10; ++i) Bitmap::Draw(entry, spritetest::Quad(float(i * 8), 0));
  xGetSpriteBatcher()->EndBatch();
  const std::vector<std::string> draws = m_device.Calls("DrawPrimitive(4,");
  ASSERT_EQ(draws.size(), 1u) << "one run of one texture";
  EXPECT_EQ(draws[0].substr(draws[0].rfind(',')), ",20)");
}

}  // namespace
