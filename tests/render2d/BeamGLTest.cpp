// Beams drawn through the OpenGL backend, headless, and read back: ribbons land where
// their points put them on a virtual screen twice the back buffer's size, in creation
// order, blended as their blend types say.

#include <gtest/gtest.h>

#include "render2d/BeamList.h"
#include "tests/compat/d3d9/GLDeviceFixture.h"
#include "tests/render2d/AssetTestSupport.h"
#include "tests/render2d/BeamTestSupport.h"
#include "zorn/GraphicsGlobals.h"

namespace {

using testing_d3d9::Near;

constexpr uint32_t kBlack = 0xFF000000u;

class BeamGLTest : public testing_d3d9::GLDeviceFixture {
 protected:
  void SetUp() override {
    GLDeviceFixture::SetUp();
    zorn::set_d3d_device(m_device);
    m_files.reset(new beamtest::BeamFiles());
  }
  void TearDown() override {
    m_files.reset();
    zorn::set_d3d_device(nullptr);
    GLDeviceFixture::TearDown();
  }

  std::vector<uint32_t> DrawFrame() {
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);
    m_device->BeginScene();
    DrawBeams();
    m_device->EndScene();
    return ReadBackBuffer();
  }

  beamtest::Screen m_screen{int(kWidth), int(kHeight), int(kWidth) * 2, int(kHeight) * 2};
  beamtest::FakeClock m_clock;
  std::unique_ptr<beamtest::BeamFiles> m_files;
};

TEST_F(BeamGLTest, RibbonsReadBackWhereTheirPointsAreBlendedByTheirTypes) {
  // In virtual units (twice the pixels): a red ribbon down at x = 32 drawn with alpha
  // blending, then a green one across at y = 48 added over it.
  xAddBeam(beamtest::MakeBeam({{32, 8, 8}, {32, 88, 8}}, 1000, 0, {1, 0, 0, 1}));
  xAddBeam(beamtest::MakeBeam({{8, 48, 8}, {120, 48, 8}}, 1000, 1, {0, 1, 0, 1}));
  const std::vector<uint32_t> pixels = DrawFrame();
  ASSERT_EQ(pixels.size(), size_t(kWidth) * kHeight);
  const struct {
    UINT x, y;
    uint32_t colour;
  } cases[] = {
      {16, 10, 0xFFFF0000u},  // the red ribbon alone
      {13, 40, 0xFFFF0000u},  // near its left edge (pixels 12 to 20)
      {16, 24, 0xFFFFFF00u},  // both: green added to red
      {40, 24, 0xFF00FF00u},  // the green ribbon alone
      {40, 21, 0xFF00FF00u},  // near its top edge (pixels 20 to 28)
      {10, 10, kBlack},       // left of the red ribbon
      {23, 10, kBlack},       // right of it
      {40, 17, kBlack},       // above the green one
      {40, 31, kBlack},       // below it
      {16, 46, kBlack},       // past the red ribbon's end (pixel 44)
      {62, 24, kBlack},       // past the green one's end (pixel 60)
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(Near(Pixel(pixels, c.x, c.y), c.colour))
        << c.x << "," << c.y << ": " << std::hex << Pixel(pixels, c.x, c.y);
  }

  // Once their time is up the list drops them and the frame stays black.
  m_clock.Advance(1000);
  UpdateBeams(m_clock.Now());
  const std::vector<uint32_t> after = DrawFrame();
  EXPECT_EQ(Pixel(after, 16, 24), kBlack);
  EXPECT_EQ(Pixel(after, 16, 10), kBlack);
}

// The demo's ray through the demo's effect: bright along the middle of the ribbon, fading
// towards its edges.
TEST_F(BeamGLTest, TheDemoRayIsBrightestAlongTheMiddle) {
  m_files.reset();
  assettest::DemoFolder demo;
  zorn::resource_holder::recreate_all();
  xAddBeam(boost::make_shared<beams::beam>(cString(u"Assets/Beams/Ray.png"), 1000u, 1,
                                           beams::beam::update_callback(), 0u));
  beams::beam& ray = *xGetBeamList().back();
  ray.begin_update();
  ray.push_back_point(64, 8, 1, 1, 1, 1, 16);
  ray.push_back_point(64, 88, 1, 1, 1, 1, 16);
  ray.end_update();
  ASSERT_TRUE(ray.renderer()->texture()) << "the ray's texture loads";
  const std::vector<uint32_t> pixels = DrawFrame();
  const auto brightness = [&](UINT x) {
    const uint32_t pixel = Pixel(pixels, x, 24);
    return int((pixel >> 16) & 0xFF) + int((pixel >> 8) & 0xFF) + int(pixel & 0xFF);
  };
  // The ribbon covers pixels 24 to 40 across.
  EXPECT_GT(brightness(32), 600);
  EXPECT_LT(brightness(26), brightness(29));
  EXPECT_LT(brightness(29), brightness(32));
  EXPECT_LT(brightness(38), brightness(32));
  EXPECT_EQ(Pixel(pixels, 20, 24), kBlack);
  EXPECT_EQ(Pixel(pixels, 44, 24), kBlack);
  ClearBeamList();
  zorn::caching::clear_texture_cache();
  zorn::resource_holder::release_all();
}

}  // namespace
