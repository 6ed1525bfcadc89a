// A ring distortion view in frames drawn through the OpenGL backend, headless: the world
// pass draws the view over a striped background, the post-process pass runs over the
// frame's list, and the composed frame is read back.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <memory>

#include "tests/compat/d3d9/GLDeviceFixture.h"
#include "tests/render2d/SpriteTestSupport.h"
#include "tests/world/WorldTestSupport.h"
#include "world/DistortionPostProcessView.h"
#include "zorn/GraphicsGlobals.h"
#include "zorn/device.h"
#include "zorn/postprocess.h"

namespace {

using orin::math::vector2s;

// Column x of the background: every column its own colour, so any sideways move shows
// and tells how far the pixel came from.
constexpr D3DCOLOR Column(int x) { return 0xFF000000u | D3DCOLOR(x * 4) << 16 | 0x4080u; }

class DistortionPostProcessViewGLTest : public testing_d3d9::GLDeviceFixture {
 protected:
  void SetUp() override {
    GLDeviceFixture::SetUp();
    zorn::set_direct3d(m_d3d);
    zorn::set_d3d_device(m_device);
    zorn::present_parameters() = m_parameters;
    m_postprocessDevice.reset(new zorntest::PostprocessDevice());
    m_owner = worldtest::MakeOwner(0.0f, 0.0f);
  }
  void TearDown() override {
    m_owner.reset();
    worldtest::ShutDownGameServices();
    m_postprocessDevice.reset();
    zorn::set_d3d_device(nullptr);
    zorn::set_direct3d(nullptr);
    GLDeviceFixture::TearDown();
  }

  // The background alone, read back.
  std::vector<std::uint32_t> Background() {
    DrawBackground();
    return ReadBackBuffer();
  }
  void DrawBackground() {
    for (LONG x = 0; x < LONG(kWidth); ++x) {
      D3DRECT column{x, 0, x + 1, LONG(kHeight)};
      m_device->Clear(1, &column, D3DCLEAR_TARGET, Column(int(x)), 1.0f, 0);
    }
  }
  // One frame: the background, the views drawn with world (0, 0) at the origin, the
  // post-process pass, the end of the scene; read back.
  std::vector<std::uint32_t> Frame(const std::vector<GameObjectView*>& views, vector2s origin) {
    zorn::abstract_device& device = *zorn::get_device(0);
    EXPECT_TRUE(device.begin_scene());
    DrawBackground();
    for (GameObjectView* view : views)
      view->Draw(origin, FloatRect(0, 0, float(kWidth), float(kHeight)), {});
    zorn::postprocess::render_effects();
    device.end_scene();
    return ReadBackBuffer();
  }
  int Changed(const std::vector<std::uint32_t>& frame, const std::vector<std::uint32_t>& scene,
              bool inside, int left, int top, int right, int bottom) {
    int changed = 0;
    for (int y = 0; y < int(kHeight); ++y) {
      for (int x = 0; x < int(kWidth); ++x) {
        const bool in = x >= left && x < right && y >= top && y < bottom;
        if (in == inside)
          changed += Pixel(frame, UINT(x), UINT(y)) != Pixel(scene, UINT(x), UINT(y));
      }
    }
    return changed;
  }

  spritetest::ScreenFacts m_facts{int(kWidth), int(kHeight)};
  zorntest::ScratchFolder m_folder;
  std::unique_ptr<zorntest::PostprocessDevice> m_postprocessDevice;
  boost::intrusive_ptr<worldtest::Owner> m_owner;
};

TEST_F(DistortionPostProcessViewGLTest, ARingMovesPixelsInsideItsRectangleOnlyInFramesItIsDrawn) {
  const std::vector<std::uint32_t> scene = Background();
  auto view = boost::make_shared<DistortionPostProcessView>(cString("ring"));
  m_owner->SetView(view);
  view->SetSize(16.0f, 16.0f);
  view->SetScale(2.0f);
  view->SetCenterRadius(0.5f);
  view->SetRingWidth(0.3f);
  view->SetDistortionStrength(1.0f);
  view->Update(0);
  // World (0, 0) at (8, 40): the owner at world (20, 22) stands at (28, 18), and the
  // ring's 32 x 32 rectangle spans x 12 to 44 and y 2 to 34 (turned upside down, it
  // would reach row 42).
  m_owner->SetPos(20.0f, 22.0f);
  const vector2s origin(8, 40);

  const std::vector<std::uint32_t> distorted = Frame({view.get()}, origin);
  EXPECT_GT(Changed(distorted, scene, true, 12, 2, 44, 34), 50);
  EXPECT_EQ(Changed(distorted, scene, false, 12, 2, 44, 34), 0);
  // The middle of the ring stays; on the ring, half way out, the picture comes from
  // columns further right.
  EXPECT_EQ(Pixel(distorted, 28, 18), Pixel(scene, 28, 18));
  const std::uint32_t onRing = Pixel(distorted, 36, 18);
  bool fromTheRight = false;
  for (UINT from = 37; from < 42; ++from) fromTheRight |= onRing == Pixel(scene, from, 18);
  EXPECT_TRUE(fromTheRight) << std::hex << onRing;
  EXPECT_TRUE(zorn::postprocess::effects.empty()) << "the end of the scene empties the list";

  // A frame without the view is the background.
  EXPECT_EQ(Changed(Frame({}, origin), scene, true, 0, 0, int(kWidth), int(kHeight)), 0);
  // Drawn again, it distorts again.
  EXPECT_EQ(Changed(Frame({view.get()}, origin), distorted, true, 0, 0, int(kWidth), int(kHeight)),
            0);
  // Destroyed after it was drawn, it leaves the list at once and the pass draws the
  // background.
  zorn::abstract_device& device = *zorn::get_device(0);
  ASSERT_TRUE(device.begin_scene());
  DrawBackground();
  view->Draw(origin, FloatRect(0, 0, float(kWidth), float(kHeight)), {});
  ASSERT_EQ(zorn::postprocess::effects.size(), 1u);
  m_owner->SetView(boost::shared_ptr<GameObjectView>());
  view.reset();
  EXPECT_TRUE(zorn::postprocess::effects.empty());
  zorn::postprocess::render_effects();
  device.end_scene();
  EXPECT_EQ(Changed(ReadBackBuffer(), scene, true, 0, 0, int(kWidth), int(kHeight)), 0);
}

}  // namespace
