// The post-process pass on the OpenGL backend, headless: the composed frame, the
// screen-size float target and the blend states are read back.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "tests/compat/d3d9/GLDeviceFixture.h"
#include "tests/zorn/ZornTestSupport.h"
#include "zorn/device.h"
#include "zorn/distortion_effect.h"
#include "zorn/postprocess.h"
#include "zorn/texture.h"

namespace {

using orin::math::vector2f;
namespace postprocess = zorn::postprocess;

constexpr D3DCOLOR kWhite = 0xFFFFFFFFu;
constexpr D3DCOLOR kRed = 0xFFFF0000u;

// A screen, and a virtual screen, of the test window's size.
class WindowSizedFacts : public OrinPlatformFacts {
 public:
  // The virtual size equals the real one, so a point given in virtual pixels names the same pixel
  // of the back buffer; the tests rely on this when they place an effect's corners and then count
  // pixels.
  WindowSizedFacts(int width, int height) {
    m_width = int16_t(width);
    m_height = int16_t(height);
    m_virtualWidth = int16_t(width);
    m_virtualHeight = int16_t(height);
  }
};

// Joins the OpenGL device fixture to the global state the pass reads: the published platform
// facts, the Direct3D object, the device and the present parameters. Tests draw a frame, run the
// pass and compare what they read back.
class PostprocessGLTest : public testing_d3d9::GLDeviceFixture {
 protected:
  // The base class comes first because it supplies m_d3d, m_device and m_parameters. The
  // post-process device is made last, when the facts and the device are already published.
  void SetUp() override {
    GLDeviceFixture::SetUp();
    m_previous = xPublishPlatformFacts(&m_facts);
    zorn::set_direct3d(m_d3d);
    zorn::set_d3d_device(m_device);
    zorn::present_parameters() = m_parameters;
    m_postprocessDevice.reset(new zorntest::PostprocessDevice());
  }
  // Undoes SetUp in reverse: the post-process device goes while the Direct3D device is still
  // published. The former facts are put back because m_facts dies with the fixture and the
  // published pointer would otherwise dangle.
  void TearDown() override {
    m_postprocessDevice.reset();
    zorn::set_d3d_device(nullptr);
    zorn::set_direct3d(nullptr);
    xPublishPlatformFacts(m_previous);
    GLDeviceFixture::TearDown();
  }

  // One-pixel red columns on white: any sideways move of a pixel shows.
  std::vector<std::uint32_t> DrawStripes() {
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, kWhite, 1.0f, 0);
    // The right edge of a D3DRECT is exclusive, so x = 1 clears column 1 alone; odd columns turn
    // red and even ones stay white.
    for (LONG x = 1; x < LONG(kWidth); x += 2) {
      D3DRECT column{x, 0, x + 1, LONG(kHeight)};
      m_device->Clear(1, &column, D3DCLEAR_TARGET, kRed, 1.0f, 0);
    }
    return ReadBackBuffer();
  }
  // Sets source and destination factors that differ from the ONE, ONE the pass adds with, so that
  // a factor left behind by the pass is noticed by ExpectFrameBlending.
  void SetFrameBlending() {
    m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    m_device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    m_device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    m_device->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
  }
  void ExpectFrameBlending() {
    const struct {
      D3DRENDERSTATETYPE state;
      DWORD value;
    } expected[] = {{D3DRS_ALPHABLENDENABLE, TRUE},
                    {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
                    {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
                    {D3DRS_BLENDOP, D3DBLENDOP_ADD}};
    for (const auto& e : expected) {
      // None of the expected values is zero, so a query that writes nothing fails the comparison.
      DWORD value = 0;
      m_device->GetRenderState(e.state, &value);
      EXPECT_EQ(value, e.value) << e.state;
    }
  }
  // The pass closes the scene it is called in and opens another before it returns, so the EndScene
  // here ends the scene the pass left open.
  void RunPass() {
    ASSERT_EQ(m_device->BeginScene(), D3D_OK);
    postprocess::render_effects();
    ASSERT_EQ(m_device->EndScene(), D3D_OK);
  }
  // The screen-size float target's texels, rows top first.
  std::vector<float> ScreenTarget() {
    const boost::shared_ptr<zorn::render_target> target = zorn::render_target_cast(
        zorn::get_device(0)->render_target(zorn::render_target_id::screen));
    std::vector<float> texels(std::size_t(kWidth) * kHeight);
    IDirect3DTexture9* texture = target->texture()->d3d_texture();
    D3DLOCKED_RECT locked{};
    // A failed lock gives an empty vector, which the distortion test tells from a real read-back
    // by its size.
    if (FAILED(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY))) return {};
    // Rows are copied one at a time because Pitch, the distance in bytes between rows, may be
    // larger than kWidth * sizeof(float).
    for (UINT y = 0; y < kHeight; ++y) {
      std::memcpy(&texels[std::size_t(y) * kWidth],
                  static_cast<const std::uint8_t*>(locked.pBits) + y * locked.Pitch,
                  kWidth * sizeof(float));
    }
    texture->UnlockRect(0);
    return texels;
  }

  zorntest::ScratchFolder m_folder;
  WindowSizedFacts m_facts{int(kWidth), int(kHeight)};
  OrinPlatformFacts* m_previous = nullptr;
  // Held by pointer because it has to be made in SetUp, after the device exists, and destroyed in
  // TearDown before the device goes; a plain member would be built too early.
  std::unique_ptr<zorntest::PostprocessDevice> m_postprocessDevice;
};

TEST_F(PostprocessGLTest, APassWhoseEffectsAddNothingComposesTheFrameUnchanged) {
  const std::vector<std::uint32_t> scene = DrawStripes();
  SetFrameBlending();
  // One effect has to be listed, even one that adds nothing, because an empty list makes no pass
  // at all.
  postprocess::effects.push_back(
      boost::shared_ptr<zorntest::BlankEffect>(new zorntest::BlankEffect));
  RunPass();
  // The list is global, so it is emptied here to keep the effect out of later tests.
  postprocess::effects.clear();
  const std::vector<std::uint32_t> composed = ReadBackBuffer();
  int differing = 0;
  for (UINT y = 0; y < kHeight; ++y) {
    // Differences are summed and checked once, so a broken frame gives one failure with a count
    // instead of one for each pixel.
    for (UINT x = 0; x < kWidth; ++x) differing += Pixel(composed, x, y) != Pixel(scene, x, y);
  }
  EXPECT_EQ(differing, 0);
  ExpectFrameBlending();
  for (float texel : ScreenTarget()) ASSERT_EQ(texel, 0.0f);
}

// The blend states the pass gives back are the ones the next draw blends with: a
// half-transparent green quad drawn over blue after the pass. The pass itself adds with
// ONE, ONE; a state left at its value shows in the colour.
TEST_F(PostprocessGLTest, TheNextDrawBlendsWithTheStatesThePassFound) {
  // The expected colours follow from source (0, 255, 0) with alpha 0x80 over (0, 0, 255). Alpha
  // blending gives green 255 * 128/255 = 0x80 and blue 255 * 127/255 = 0x7F. Without blending the
  // quad's green replaces the blue. Reverse subtraction takes source from destination, so green
  // falls below zero and is clamped to 0 while blue stays 255.
  const struct {
    const char* frame;
    DWORD enable, source, destination, operation;
    D3DCOLOR expected;  // red, green and blue
  } cases[] = {
      {"alpha blending", TRUE, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD, 0x00807Fu},
      {"no blending", FALSE, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD, 0x00FF00u},
      {"reverse subtraction", TRUE, D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_REVSUBTRACT, 0x0000FFu},
  };
  const testing_compat::CountedRef<IDirect3DTexture9> halfGreen = MakeTexture(1, 1, {0x8000FF00u});
  ASSERT_TRUE(halfGreen);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frame);
    m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, c.enable);
    m_device->SetRenderState(D3DRS_SRCBLEND, c.source);
    m_device->SetRenderState(D3DRS_DESTBLEND, c.destination);
    m_device->SetRenderState(D3DRS_BLENDOP, c.operation);
    RunPass();
    ASSERT_EQ(m_device->BeginScene(), D3D_OK);
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0);
    m_device->SetRenderState(D3DRS_ZENABLE, FALSE);
    m_device->SetTexture(0, halfGreen.get());
    // The texture's alpha 0x80 times the opaque vertex alpha stays 0x80, the source alpha the
    // first case is worked out with.
    m_device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    UsePointSampling();
    // Direct3D 9 has pixel centres at whole coordinates, so the half-pixel shift makes the quad
    // cover exactly columns 0 to kWidth - 1 and the matching rows.
    DrawRect(-0.5f, -0.5f, kWidth - 0.5f, kHeight - 0.5f, kWhite);
    ASSERT_EQ(m_device->EndScene(), D3D_OK);
    const std::vector<std::uint32_t> pixels = ReadBackBuffer();
    // The mask drops alpha, since the expected values hold only red, green and blue.
    const std::uint32_t centre = Pixel(pixels, kWidth / 2, kHeight / 2) & 0x00FFFFFFu;
    EXPECT_TRUE(testing_d3d9::Near(centre, c.expected)) << std::hex << centre;
    // A bound texture is referenced by the device, so it is unbound before halfGreen gives up its
    // own reference.
    m_device->SetTexture(0, nullptr);
  }
}

TEST_F(PostprocessGLTest, ADistortionWritesTheFloatTargetInItsQuarterAndMovesPixels) {
  const std::vector<std::uint32_t> scene = DrawStripes();
  boost::shared_ptr<postprocess::abstract_effect> effect =
      postprocess::create_effect(cString(u"distortion"), cString(u"ring"));
  ASSERT_TRUE(effect);
  // The lower-right quarter of the screen.
  effect->set_points(vector2f(kWidth / 2.0f, kHeight / 2.0f), vector2f(kWidth, kHeight));
  postprocess::effects.push_back(effect);
  SetFrameBlending();
  RunPass();

  const std::vector<float> mutation = ScreenTarget();
  ASSERT_EQ(mutation.size(), std::size_t(kWidth) * kHeight);
  int written = 0;
  int outside = 0;
  for (UINT y = 0; y < kHeight; ++y) {
    for (UINT x = 0; x < kWidth; ++x) {
      const float texel = mutation[std::size_t(y) * kWidth + x];
      // Matches the rectangle given to set_points: its upper-left corner is the screen's centre,
      // and that row and column belong to it.
      const bool inside = x >= kWidth / 2 && y >= kHeight / 2;
      if (inside) written += texel > 0.0f;
      if (!inside) outside += texel != 0.0f;
    }
  }
  // The quarter holds kWidth * kHeight / 4 texels, so this asks for more than half of them to be
  // positive. Outside the quarter even one non-zero texel fails the test.
  EXPECT_GT(written, int(kWidth * kHeight / 8));
  EXPECT_EQ(outside, 0);

  const std::vector<std::uint32_t> composed = ReadBackBuffer();
  int moved = 0;
  int movedOutside = 0;
  for (UINT y = 0; y < kHeight; ++y) {
    for (UINT x = 0; x < kWidth; ++x) {
      const bool changed = Pixel(composed, x, y) != Pixel(scene, x, y);
      if (x >= kWidth / 2 && y >= kHeight / 2)
        moved += changed;
      else
        movedOutside += changed;
    }
  }
  // Only some pixels need to change: one that samples a neighbour of the same stripe colour looks
  // unmoved.
  EXPECT_GT(moved, 0);
  EXPECT_EQ(movedOutside, 0);
  ExpectFrameBlending();

  // The end of the scene empties the list.
  zorn::get_device(0)->end_scene();
  EXPECT_TRUE(postprocess::effects.empty());
}

}  // namespace
