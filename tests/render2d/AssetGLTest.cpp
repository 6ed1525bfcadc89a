// The demo assets drawn through the sprite batcher on the OpenGL backend, headless, and
// read back: an image of a loaded group, an animation frame at a set clock, a cursor
// moved by its hot spot and a cell of the walker sprite sheet.

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "foundation/ArchiveSystem.h"
#include "foundation/Timer.h"
#include "render2d/AssetBitmap.h"
#include "render2d/AssetSystem.h"
#include "render2d/Bitmap.h"
#include "render2d/OrinSprite.h"
#include "render2d/SpriteManager.h"
#include "tests/render2d/AssetTestSupport.h"
#include "tests/render2d/SpriteGLFixture.h"
#include "tools/DemoAssets.h"

namespace {

// The background is opaque because At sets the alpha of each pixel it returns, so a clear pixel
// compares equal to this value.
constexpr uint32_t kClear = 0xFF102030u;

class AssetGLTest : public spritetest::SpriteGLFixture {
 protected:
  // The demo folder must exist before the index files are added, and the images must be resolved
  // and preloaded before a frame is read back. Replacing the system time source makes the
  // animations follow ClockNow.
  void SetUp() override {
    SpriteGLFixture::SetUp();
    cTimer::SetSystemTimeSource(assettest::Clock);
    m_demo.reset(new assettest::DemoFolder());
    xResetAssetSystem();
    ASSERT_TRUE(xAddAssetFile(cString(u"Assets/StartupAssets.xml")));
    ASSERT_TRUE(xAddAssetFile(cString(u"Assets/Assets.xml")));
    xResolveAllAssets();
    AssetSystem::GetInstance()->PreloadAll();
  }
  // Sprites and assets are released before the demo files and the GL set-up they were made with. A
  // null time source takes the test clock out again, so later tests do not run on it.
  void TearDown() override {
    SpriteManager::DestroyInstance();
    xShutdownAssetSystem();
    m_demo.reset();
    cTimer::SetSystemTimeSource(nullptr);
    SpriteGLFixture::TearDown();
  }

  // One frame: cleared, the drawing in one batch, read back.
  std::vector<uint32_t> Frame(const std::function<void()>& drawing) {
    return SpriteFrame(kClear, drawing);
  }
  // Pixels are stored row by row, kWidth to a row, and x and y must lie inside the frame. Alpha is
  // forced to opaque, so tests compare colour alone.
  static uint32_t At(const std::vector<uint32_t>& pixels, int x, int y) {
    return pixels[size_t(y) * kWidth + size_t(x)] | 0xFF000000u;
  }
  // Gives null when no such graphic is present, which the group test uses after unloading.
  static GraphicAsset* Graphic(const char16_t* name) {
    return AssetSystem::GetInstance()->GetAsset<GraphicAsset>(cString(name));
  }
  static SpriteDrawInfo Dest(float x, float y, float w, float h) {
    SpriteDrawInfo info;
    info.SetDestRectF(x, y, w, h);
    return info;
  }

  // Owns the demo files for one test; TearDown releases it after the asset system is shut down.
  std::unique_ptr<assettest::DemoFolder> m_demo;
};

TEST_F(AssetGLTest, AnAnimationShowsTheFrameOfTheClock) {
  using demoassets::kGlowFill;
  // Clocks 799 and 800 stand on either side of the wrap, from the third colour back to the first.
  struct Case {
    uint32_t clock;
    uint32_t colour;
  } cases[] = {{0, kGlowFill[0]}, {250, kGlowFill[1]}, {799, kGlowFill[2]}, {800, kGlowFill[0]}};
  for (const Case& test : cases) {
    assettest::ClockNow() = test.clock;
    const std::vector<uint32_t> pixels =
        Frame([] { Graphic(u"DemoGlow")->Draw(Dest(4, 4, 16, 16)); });
    ASSERT_EQ(pixels.size(), size_t(kWidth) * kHeight);
    // The frame covers 4 to 19 in both directions: (12, 12) is inside, (4, 4) is its corner and
    // (3, 12) lies just outside.
    EXPECT_EQ(At(pixels, 12, 12), test.colour) << "clock " << test.clock;
    EXPECT_EQ(At(pixels, 4, 4), demoassets::kGlowBorder);
    EXPECT_EQ(At(pixels, 3, 12), kClear);
  }
}

TEST_F(AssetGLTest, ACursorDrawsItsImageAtTheHotSpot) {
  const std::vector<uint32_t> pixels =
      Frame([] { Graphic(u"DemoCursor")->Draw(Dest(20, 10, 16, 16)); });
  // The tip of the arrow is the first pixel of the image, so it lands at the destination plus the
  // hot spot. Clear pixels to the left and above rule out a shift by one.
  const int x = 20 + demoassets::kCursorHotX;
  const int y = 10 + demoassets::kCursorHotY;
  EXPECT_EQ(At(pixels, x, y), demoassets::kArrowOutline) << "the arrow's tip";
  EXPECT_EQ(At(pixels, x - 1, y), kClear);
  EXPECT_EQ(At(pixels, x, y - 1), kClear);
  EXPECT_EQ(At(pixels, x + 2, y + 6), demoassets::kArrowFill);
  EXPECT_EQ(At(pixels, x + 12, y + 2), kClear) << "transparent beside the arrow";
}

TEST_F(AssetGLTest, AGroupsImageDrawsWhileTheGroupIsLoaded) {
  ASSERT_TRUE(AssetSystem::GetInstance()->LoadAssetGroup(cString(u"Demo")));
  std::vector<uint32_t> pixels = Frame([] { Graphic(u"DemoGem")->Draw(Dest(8, 8, 32, 32)); });
  // The image covers 8 to 39, so (24, 24) is its middle, while (9, 9) falls in the corner that the
  // diamond leaves transparent.
  EXPECT_EQ(At(pixels, 24, 24), demoassets::kGemFill);
  EXPECT_EQ(At(pixels, 9, 9), kClear) << "outside the diamond";
  ASSERT_TRUE(AssetSystem::GetInstance()->UnloadAssetGroup(cString(u"Demo")));
  EXPECT_EQ(Graphic(u"DemoGem"), nullptr);
  // An image outside the group must still draw after the group is gone.
  pixels = Frame([] { Graphic(u"DemoPanel")->Draw(Dest(0, 0, 64, 32)); });
  EXPECT_EQ(At(pixels, 32, 16), demoassets::kPanelFill);
  EXPECT_EQ(At(pixels, 0, 0), demoassets::kPanelBorder);
  EXPECT_EQ(At(pixels, 32, 40), kClear);
}

TEST_F(AssetGLTest, AWalkerCellShowsItsFacing) {
  boost::shared_ptr<SpriteData> walker =
      SpriteManager::GetInstance()->GetSpriteData(cString(u"Walker"));
  const SpriteAnimation* walk = walker->FindAnimation(cString(u"walk"));
  ASSERT_NE(walk, nullptr);
  boost::shared_ptr<Bitmap> sheet = walker->GetBM().lock();
  ASSERT_TRUE(sheet);
  // The angles point right, down, left and up on the screen, in that order.
  struct Case {
    float angle;
    int strokeX, strokeY;  // a pixel of the facing stroke, relative to the cell
  } cases[] = {{0.0f, 24, 13}, {-1.5707964f, 16, 21}, {3.1415927f, 8, 13}, {1.5707964f, 16, 6}};
  for (const Case& test : cases) {
    SpriteFrameInfo info;
    // The angle is an input: GetFrame uses it to choose the cell and then fills in the source
    // position and the sizes used below.
    info.angle = test.angle;
    walk->GetFrame(0, info);
    const std::vector<uint32_t> pixels = Frame([&] {
      SpriteDrawInfo draw;
      draw.SetSourceRectF(info.sourceX, info.sourceY, info.width, info.height);
      draw.SetDestRectF(16, 8, info.drawnWidth, info.drawnHeight);
      sheet->Draw(draw);
    });
    EXPECT_EQ(At(pixels, 16 + test.strokeX, 8 + test.strokeY), demoassets::kWalkerFacing)
        << "angle " << test.angle;
    // This mirrors the stroke pixel through (16, 14) of the cell. For angle 0, (24, 13) becomes
    // (8, 15), which must show the body, so a cell that faces the wrong way fails.
    EXPECT_EQ(At(pixels, 16 + 16 - (test.strokeX - 16), 8 + 14 - (test.strokeY - 14)),
              demoassets::kWalkerBody)
        << "the opposite side is body, angle " << test.angle;
  }
}

}  // namespace
