// The views drawn through the sprite batcher and the graphics facade on the OpenGL
// backend, headless, and read back: each kind lands where the origin maths puts it, an
// unrotated sprite is cut at the clip with its source, map layers scroll and wrap, and a
// view that writes the stencil buffer masks another.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <memory>

#include "compat/d3dx9/D3DX9.h"
#include "render2d/OrinFontSystem.h"
#include "render2d/OrinSprite.h"
#include "tests/compat/CountedRef.h"
#include "tests/render2d/FontTestSupport.h"
#include "tests/render2d/SpriteGLFixture.h"
#include "tests/world/WorldTestSupport.h"
#include "tools/DemoAssets.h"
#include "world/GameObjectLineView.h"
#include "world/GameObjectMapView.h"
#include "world/GameObjectSpriteView.h"
#include "world/GameObjectTextView.h"
#include "world/GameObjectViewManager.h"
#include "world/GraphicAssetView.h"

namespace {

constexpr uint32_t kClear = 0xFF000000u;
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kBlue = 0xFF0000FFu;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// The facade's lines drawn with the layer's antialiased line on the test's device, over
// the sprites queued before them.
class LineGraphics : public worldtest::RecordingGraphics {
 public:
  explicit LineGraphics(IDirect3DDevice9* device) { D3DXCreateLine(device, m_line.out()); }

 protected:
  void DrawVisibleLine(int x1, int y1, int x2, int y2, uint32_t colour, float width) override {
    xGetSpriteBatcher()->Flush();
    const D3DXVECTOR2 points[2] = {{float(x1), float(y1)}, {float(x2), float(y2)}};
    m_line->SetAntialias(TRUE);
    m_line->SetWidth(width);
    m_line->Draw(points, 2, colour);
  }

 private:
  testing_compat::CountedRef<ID3DXLine> m_line;
};

class ViewsGLTest : public spritetest::SpriteGLFixture {
 protected:
  void SetUp() override {
    SpriteGLFixture::SetUp();
    assettest::ClockNow() = 1000;
    cTimer::SetSystemTimeSource(assettest::Clock);
    xGetGameClock().Start();
    xResetAssetSystem();
    // An atlas: a 16 x 16 cell whose left half is red and right half green, then 8 x 8
    // cells of blue and white.
    std::vector<uint32_t> atlas(32 * 16, 0u);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 32; ++x)
        atlas[size_t(y * 32 + x)] = x < 8    ? kRed
                                    : x < 16 ? kGreen
                                    : y >= 8 ? 0u
                                    : x < 24 ? kBlue
                                             : kWhite;
    const demoassets::Bytes png = demoassets::Png(atlas, 32, 16);
    zorntest::WriteFile("Assets/Bitmaps/Atlas.png", png);
    zorntest::WriteFile("Assets/Sprites/Halves.png", png);
    zorntest::WriteFile("Assets/Sprites/Halves.xml",
                        "<Sprite file=\"Assets/Sprites/Halves.png\">\n"
                        "  <Animation name=\"show\" directions=\"1\">\n"
                        "    <Position x=\"0\" y=\"0\" width=\"16\" height=\"16\" originx=\"2\" "
                        "originy=\"6\"/>\n"
                        "    <Frame index=\"0\" duration=\"100\"/>\n"
                        "  </Animation>\n"
                        "</Sprite>\n");
    zorntest::WriteFile(
        "Assets/Index.xml",
        assettest::Index("<Bitmap tag=\"Atlas\" precache=\"1\">Assets/Bitmaps/Atlas.png</Bitmap>\n"
                         "<BitmapImage tag=\"Halves\" bitmap=\"Atlas\" x=\"0\" y=\"0\" "
                         "width=\"16\" height=\"16\"/>\n"
                         "<BitmapImage tag=\"Blue\" bitmap=\"Atlas\" x=\"16\" y=\"0\" width=\"8\" "
                         "height=\"8\"/>\n"
                         "<BitmapImage tag=\"White\" bitmap=\"Atlas\" x=\"24\" y=\"0\" "
                         "width=\"8\" height=\"8\"/>\n"
                         "<Font tag=\"font_system\" index=\"0\"/>\n"));
    fonttest::WriteFace("Fonts/Body", 16, 20, fonttest::MonospaceGlyphs(8, 16, 10));
    fonttest::WriteFontList(
        "Fonts.xml",
        {"id=\"0\" file=\"Fonts/Body\" lineheight=\"20\" r=\"255\" g=\"255\" b=\"255\""});
    ASSERT_TRUE(xGetFontSystem()->LoadFontFile(cString(u"Fonts.xml")));
    ASSERT_TRUE(xAddAssetFile(cString(u"Assets/Index.xml")));
    xResolveAllAssets();
    AssetSystem::GetInstance()->PreloadAll();
    AssetSystem::GetInstance()->FindAsset(cString(u"font_system"))->Load();
    m_owner = worldtest::MakeOwner(0.0f, 0.0f);
  }
  void TearDown() override {
    m_owner.reset();
    worldtest::ShutDownGameServices();
    SpriteManager::DestroyInstance();
    xGetFontSystem()->UnloadAllFonts();
    xShutdownAssetSystem();
    cTimer::SetSystemTimeSource(nullptr);
    SpriteGLFixture::TearDown();
  }

  boost::shared_ptr<GameObjectView> Make(const char* type, const char* parameters = "") {
    boost::shared_ptr<GameObjectView> view =
        GameObjectViewManager::GetInstance()->Construct(cString(type), cString(parameters));
    m_owner->SetView(view);
    return view;
  }

  // One frame of views drawn with world (0, 0) at the origin and the clip given, read back.
  std::vector<uint32_t> Frame(const std::vector<boost::shared_ptr<GameObjectView>>& views,
                              orin::math::vector2s origin,
                              const FloatRect& clip = FloatRect(0, 0, 64, 48)) {
    return SpriteFrame(kClear, [&] {
      for (const boost::shared_ptr<GameObjectView>& view : views)
        view->Draw(origin, clip, boost::shared_ptr<zorn::camera>());
      xGetFontSystem()->DrawBatchText();
    });
  }
  uint32_t At(const std::vector<uint32_t>& pixels, int x, int y) {
    return Pixel(pixels, UINT(x), UINT(y));
  }

  zorntest::ScratchFolder m_folder;
  boost::intrusive_ptr<worldtest::Owner> m_owner;
};

TEST_F(ViewsGLTest, AGraphicAssetViewIsCentredOnItsOwner) {
  auto view = Make("GraphicAsset", "Blue");
  m_owner->SetPos(10.0f, 5.0f);
  // World (0, 0) at (4, 40): the owner at (14, 35), the 8 x 8 image from (10, 31).
  const std::vector<uint32_t> pixels = Frame({view}, orin::math::vector2s(4, 40));
  EXPECT_EQ(kBlue, At(pixels, 10, 31));
  EXPECT_EQ(kBlue, At(pixels, 17, 38));
  EXPECT_EQ(kClear, At(pixels, 9, 31));
  EXPECT_EQ(kClear, At(pixels, 18, 38));
  EXPECT_EQ(kClear, At(pixels, 10, 30));
  EXPECT_EQ(kClear, At(pixels, 10, 39));
}

TEST_F(ViewsGLTest, ASpriteFrameHangsFromItsOrigin) {
  auto view = Make("Sprite", "Halves");
  view->StartAnimation(cString(u"show"));
  m_owner->SetPos(30.0f, 20.0f);
  // The owner at (34, 20); the frame's origin (2, 6) lies on it.
  const std::vector<uint32_t> pixels = Frame({view}, orin::math::vector2s(4, 40));
  EXPECT_EQ(kRed, At(pixels, 32, 14));
  EXPECT_EQ(kGreen, At(pixels, 47, 29));
  EXPECT_EQ(kClear, At(pixels, 31, 14));
  EXPECT_EQ(kClear, At(pixels, 32, 13));
  EXPECT_EQ(kClear, At(pixels, 48, 29));
}

TEST_F(ViewsGLTest, AnUnrotatedSpriteHalfOutsideTheClipIsCutWithItsSource) {
  auto view = Make("Sprite", "Halves");
  view->StartAnimation(cString(u"show"));
  m_owner->SetPos(22.0f, 20.0f);
  // The frame spans x 20 to 35; the clip ends at 28, so the left 8 pixels, all red, show.
  const std::vector<uint32_t> pixels =
      Frame({view}, orin::math::vector2s(0, 40), FloatRect(0, 0, 28, 48));
  for (int x = 20; x < 28; ++x) EXPECT_EQ(kRed, At(pixels, x, 20)) << x;
  EXPECT_EQ(kClear, At(pixels, 28, 20));
  EXPECT_EQ(kClear, At(pixels, 19, 20));
}

TEST_F(ViewsGLTest, ATextIsCentredOnItsOwner) {
  auto view = boost::dynamic_pointer_cast<GameObjectTextView>(Make("Text"));
  view->SetString(cString(u"II"));
  view->Update(0);
  m_owner->SetPos(30.0f, 10.0f);
  // The owner at (30, 30); the box twice the text's size (40 x 32) from (10, 14), the line
  // (20 wide, 20 high) centred in it from (20, 20): two glyph boxes of 8 x 16.
  const std::vector<uint32_t> pixels = Frame({view}, orin::math::vector2s(0, 40));
  EXPECT_EQ(kWhite, At(pixels, 20, 20));
  EXPECT_EQ(kWhite, At(pixels, 27, 35));
  EXPECT_EQ(kWhite, At(pixels, 30, 20));
  EXPECT_EQ(kClear, At(pixels, 19, 20));
  EXPECT_EQ(kClear, At(pixels, 20, 19));
  EXPECT_EQ(kClear, At(pixels, 20, 36));
  EXPECT_EQ(kClear, At(pixels, 28, 30)) << "between the glyphs";
}

TEST_F(ViewsGLTest, ALineRunsBetweenItsEndsFromTheOwner) {
  LineGraphics graphics(m_device);
  auto view = boost::dynamic_pointer_cast<GameObjectLineView>(Make("Line"));
  view->SetStart(0, 0);
  view->SetEnd(30, 0);
  view->SetWidth(3.0f);
  view->SetColor(255, 0, 0);
  m_owner->SetPos(10.0f, 10.0f);
  // From the owner at (10, 30) to (40, 30).
  const std::vector<uint32_t> pixels = Frame({view}, orin::math::vector2s(0, 40));
  EXPECT_TRUE(testing_d3d9::Near(At(pixels, 25, 30), kRed, 40)) << std::hex << At(pixels, 25, 30);
  EXPECT_EQ(kClear, At(pixels, 25, 26));
  EXPECT_EQ(kClear, At(pixels, 5, 30));
  EXPECT_EQ(kClear, At(pixels, 45, 30));
}

TEST_F(ViewsGLTest, AHalfScrollLayerMovesHalfAsFarAsTheMap) {
  worldtest::WriteMap("Parallax",
                      "<Map width=\"64\" height=\"48\">\n"
                      "  <Far rows=\"1\" columns=\"1\" width=\"4\" height=\"4\" "
                      "x=\"40\" y=\"0\" scroll_x=\"0.5\" scroll_y=\"1\">\n"
                      "    <Segment graphic=\"Blue\"/>\n"
                      "  </Far>\n"
                      "</Map>\n");
  auto view = Make("Map", "Parallax");
  // World (0, 0) at (-60, 48): the map's left edge at -60, the layer at -30 + 40.
  std::vector<uint32_t> pixels = Frame({view}, orin::math::vector2s(-60, 48));
  EXPECT_EQ(kBlue, At(pixels, 10, 0));
  EXPECT_EQ(kBlue, At(pixels, 13, 3));
  EXPECT_EQ(kClear, At(pixels, 14, 0));
  // The map moves 100 pixels right; the layer 50.
  m_owner->SetPos(100.0f, 0.0f);
  pixels = Frame({view}, orin::math::vector2s(-60, 48));
  EXPECT_EQ(kClear, At(pixels, 10, 0));
  EXPECT_EQ(kBlue, At(pixels, 60, 0));
  EXPECT_EQ(kBlue, At(pixels, 63, 3));
  EXPECT_EQ(kClear, At(pixels, 59, 0));
}

TEST_F(ViewsGLTest, AWrappedLayerCoversTheClip) {
  worldtest::WriteMap("Checks",
                      "<Map width=\"100\" height=\"100\">\n"
                      "  <Checks rows=\"2\" columns=\"2\" width=\"8\" height=\"8\" "
                      "x=\"13\" y=\"-5\" scroll_x=\"1\" scroll_y=\"1\" "
                      "wrap_x=\"true\" wrap_y=\"true\">\n"
                      "    <Segment graphic=\"Blue\"/><Segment graphic=\"White\"/>\n"
                      "    <Segment graphic=\"White\"/><Segment graphic=\"Blue\"/>\n"
                      "  </Checks>\n"
                      "</Map>\n");
  auto view = Make("Map", "Checks");
  m_owner->SetPos(7.0f, 3.0f);
  const std::vector<uint32_t> pixels = Frame({view}, orin::math::vector2s(0, 48));
  // A checker of 8-pixel squares over the whole screen: the layer starts at (20, -60) (the
  // map's top is 100 above the owner's screen position), aligned to the clip by whole
  // periods of 16 to (-12, -12).
  for (int y = 0; y < int(kHeight); ++y) {
    for (int x = 0; x < int(kWidth); ++x) {
      const bool blue = (((x + 4) / 8) + ((y + 4) / 8)) % 2 == 0;
      ASSERT_EQ(blue ? kBlue : kWhite, At(pixels, x, y)) << x << "," << y;
    }
  }
}

TEST_F(ViewsGLTest, AViewWritingTheStencilMasksAnother) {
  auto mask = boost::dynamic_pointer_cast<GraphicAssetView>(Make("GraphicAsset", "White"));
  mask->SetScale(2.0f);  // 16 x 16 around the owner
  mask->SetStencilWriteOps(stencil_op::Replace, stencil_op::Replace, stencil_op::Replace, 0xFF);
  mask->SetStencilRefValue(1);
  auto painted =
      GameObjectViewManager::GetInstance()->Construct(cString(u"GraphicAsset"), cString(u"Blue"));
  m_owner->AddOverlay(cString(u"paint"), painted, 0.0f, 0.0f);
  painted->SetScale(5.0f);  // 40 x 40 around the owner
  painted->SetStencilFunction(stencil_func::Equal, 0xFF);
  painted->SetStencilRefValue(1);
  m_owner->SetPos(32.0f, 24.0f);
  // The owner at (32, 24): the mask covers 24..39, the painted image 12..51.
  const std::vector<uint32_t> pixels = Frame({mask, painted}, orin::math::vector2s(0, 48));
  EXPECT_EQ(kBlue, At(pixels, 24, 16));
  EXPECT_EQ(kBlue, At(pixels, 39, 31));
  EXPECT_EQ(kClear, At(pixels, 23, 20)) << "painted only where the mask wrote";
  EXPECT_EQ(kClear, At(pixels, 40, 20));
  EXPECT_EQ(kClear, At(pixels, 13, 5));
}

}  // namespace
