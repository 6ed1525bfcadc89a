// The sprite batcher on the OpenGL backend, headless: flipped, rotated, mirrored, tinted
// and stencilled quads are read back where the batcher's maths puts them.

#include <gtest/gtest.h>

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

}  // namespace
