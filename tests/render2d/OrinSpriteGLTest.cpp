// The sprite batcher on the OpenGL backend, headless: flipped, rotated, mirrored, tinted
// and stencilled quads are read back where the batcher's maths puts them.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "render2d/OrinSprite.h"
#include "tests/compat/d3d9/GLDeviceFixture.h"
#include "tests/render2d/SpriteTestSupport.h"
#include "zorn/GraphicsGlobals.h"

namespace {

constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kBlue = 0xFF0000FFu;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kBlack = 0xFF000000u;

class OrinSpriteGLTest : public testing_d3d9::GLDeviceFixture {
 protected:
  void SetUp() override {
    GLDeviceFixture::SetUp();
    zorn::set_d3d_device(m_device);
    // Quadrants of two by two pixels: red, green above blue, white.
    std::vector<uint32_t> pixels(16);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x)
        pixels[size_t(y * 4 + x)] = y < 2 ? (x < 2 ? kRed : kGreen) : (x < 2 ? kBlue : kWhite);
    m_texture = spritetest::MakeTexture(m_device, 4, 4, pixels);
    m_batcher.reset(new cOrinSprite());
    ASSERT_TRUE(m_batcher->CreateDeviceObjects());
  }
  void TearDown() override {
    m_batcher.reset();
    m_texture.reset();  // before the fixture lets go of the device
    zorn::set_d3d_device(nullptr);
    GLDeviceFixture::TearDown();
  }

  // One frame as the frame renderer sets it up, with the quads drawn in one batch.
  std::vector<uint32_t> Draw(const std::vector<SpriteDrawInfo>& quads) {
    Begin2DScene(kBlack);
    m_batcher->BeginFrame();
    m_batcher->BeginBatch();
    for (const SpriteDrawInfo& quad : quads) m_batcher->AddSprite(m_texture.get(), quad);
    m_batcher->EndBatch();
    m_device->EndScene();
    return ReadBackBuffer();
  }

  // The whole texture on the 16 x 16 square at (8, 8).
  static SpriteDrawInfo Square() {
    SpriteDrawInfo quad;
    quad.SetSourceRectF(0, 0, 4, 4);
    quad.SetDestRectF(8, 8, 16, 16);
    quad.SetRotationCentre(2, 2);
    return quad;
  }

  spritetest::ScreenFacts m_facts{int(kWidth), int(kHeight)};
  testing_compat::CountedRef<IDirect3DTexture9> m_texture;
  std::unique_ptr<cOrinSprite> m_batcher;
};

TEST_F(OrinSpriteGLTest, QuadsLandWhereTheirMathsPutsThem) {
  struct Case {
    const char* name;
    float rotation;
    bool flip;
    bool mirror;
    uint32_t colour;
    uint32_t topLeft, topRight, bottomLeft, bottomRight;
  };
  const float pi = 3.14159265f;
  const Case cases[] = {
      {"plain", 0, false, false, kWhite, kRed, kGreen, kBlue, kWhite},
      {"flipped", 0, true, false, kWhite, kGreen, kRed, kWhite, kBlue},
      {"half turn about the centre", pi, false, false, kWhite, kWhite, kBlue, kGreen, kRed},
      {"quarter turn counter-clockwise", pi / 2, false, false, kWhite, kGreen, kWhite, kRed, kBlue},
      {"flipped quarter turn: the mirror image of the turned one", pi / 2, true, false, kWhite,
       kWhite, kGreen, kBlue, kRed},
      {"auto-mirrored", 0, false, true, kWhite, kRed, kRed, kBlue, kBlue},
      {"tinted green", 0, false, false, kGreen, kBlack, kGreen, kBlack, kGreen},
  };
  for (const Case& c : cases) {
    SpriteDrawInfo quad = Square();
    quad.SetRotation(c.rotation);
    quad.SetFlags(c.flip);
    quad.SetAutoMirror(c.mirror);
    quad.SetColor(c.colour);
    const std::vector<uint32_t> pixels = Draw({quad});
    ASSERT_FALSE(pixels.empty());
    EXPECT_TRUE(testing_d3d9::Near(Pixel(pixels, 12, 12), c.topLeft))
        << c.name << std::hex << " " << Pixel(pixels, 12, 12);
    EXPECT_TRUE(testing_d3d9::Near(Pixel(pixels, 20, 12), c.topRight)) << c.name;
    EXPECT_TRUE(testing_d3d9::Near(Pixel(pixels, 12, 20), c.bottomLeft)) << c.name;
    EXPECT_TRUE(testing_d3d9::Near(Pixel(pixels, 20, 20), c.bottomRight)) << c.name;
    // Edges: the square covers pixels 8 to 23 and nothing next to them.
    EXPECT_EQ(Pixel(pixels, 7, 12), kBlack) << c.name;
    EXPECT_EQ(Pixel(pixels, 24, 12), kBlack) << c.name;
    EXPECT_EQ(Pixel(pixels, 12, 7), kBlack) << c.name;
    EXPECT_EQ(Pixel(pixels, 12, 24), kBlack) << c.name;
  }
}

TEST_F(OrinSpriteGLTest, StencilledQuadDrawsOnlyWhereTheMaskWasWritten) {
  // The mask: the top-left 8 x 8 pixels write 1 into the stencil buffer and no colour.
  SpriteDrawInfo mask = Square();
  mask.SetDestRectF(8, 8, 8, 8);
  StencilState write;
  write.passOp = stencil_op::Replace;
  write.writeMask = 0xFF;
  write.refValue = 1;
  mask.SetRenderState(write);
  SpriteDrawInfo masked = Square();
  StencilState test;
  test.compareFunc = stencil_func::Equal;
  test.readMask = 0xFF;
  test.refValue = 1;
  masked.SetRenderState(test);
  const std::vector<uint32_t> pixels = Draw({mask, masked});
  EXPECT_TRUE(testing_d3d9::Near(Pixel(pixels, 12, 12), kRed));
  EXPECT_EQ(Pixel(pixels, 20, 12), kBlack);
  EXPECT_EQ(Pixel(pixels, 20, 20), kBlack);
  // The next quad of the frame draws unmasked again.
  const std::vector<uint32_t> after = Draw({Square()});
  EXPECT_TRUE(testing_d3d9::Near(Pixel(after, 20, 20), kWhite));
}

// A bitmap drawn smaller than its image (a 16 x 16 box with a one-texel outline, as a
// check box, drawn at 0.625: a window smaller than the layout) keeps its outline whole on
// all four sides wherever the quad falls on the pixels; a glyph's quad is sampled as it
// falls.
TEST_F(OrinSpriteGLTest, ABitmapDrawnSmallerKeepsItsOutlineWhole) {
  constexpr uint32_t kBorder = 0xFFD0E0F0u;
  constexpr uint32_t kInside = 0xFF203040u;
  std::vector<uint32_t> box(16 * 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      box[size_t(y * 16 + x)] = x == 0 || y == 0 || x == 15 || y == 15 ? kBorder : kInside;
  const testing_compat::CountedRef<IDirect3DTexture9> texture =
      spritetest::MakeTexture(m_device, 16, 16, box);
  const auto bright = [](uint32_t c) { return (c & 0xFF) >= 0xC0 && (c >> 8 & 0xFF) >= 0xB0; };
  // Virtual places that fall on the pixels with every quarter of a pixel of offset.
  for (const float at : {8.0f, 9.0f, 10.0f, 11.0f, 13.0f, 14.5f}) {
    SCOPED_TRACE(at);
    Begin2DScene(kBlack);
    m_device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    m_device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    m_batcher->BeginFrame();
    m_batcher->BeginBatch();
    SpriteDrawInfo quad;
    quad.SetDestRectF(at, at * 2, 16, 16);
    m_batcher->AddBitmapSprite(texture.get(), quad, 16, 16, 0.625f, 0.625f);
    m_batcher->EndBatch();
    m_device->EndScene();
    const std::vector<uint32_t> pixels = ReadBackBuffer();
    ASSERT_FALSE(pixels.empty());
    // The box's pixels: whatever is not the background.
    int left = int(kWidth), right = -1, top = int(kHeight), bottom = -1;
    for (int y = 0; y < int(kHeight); ++y)
      for (int x = 0; x < int(kWidth); ++x)
        if (Pixel(pixels, UINT(x), UINT(y)) != kBlack) {
          left = std::min(left, x), right = std::max(right, x);
          top = std::min(top, y), bottom = std::max(bottom, y);
        }
    ASSERT_EQ(right - left + 1, 10);
    ASSERT_EQ(bottom - top + 1, 10);
    for (int i = 1; i < 9; ++i) {
      EXPECT_TRUE(bright(Pixel(pixels, UINT(left + i), UINT(top))))
          << "top " << i << std::hex << " " << Pixel(pixels, UINT(left + i), UINT(top));
      EXPECT_TRUE(bright(Pixel(pixels, UINT(left + i), UINT(bottom)))) << "bottom " << i;
      EXPECT_TRUE(bright(Pixel(pixels, UINT(left), UINT(top + i)))) << "left " << i;
      EXPECT_TRUE(bright(Pixel(pixels, UINT(right), UINT(top + i)))) << "right " << i;
    }
    EXPECT_FALSE(bright(Pixel(pixels, UINT(left + 5), UINT(top + 5)))) << "the inside";
  }
}

}  // namespace
