// The graphics implementation started by the platform object on SDL's offscreen driver and
// the OpenGL backend, its frames read back: the shadow pass keeps the sprites queued for
// the frame apart from those drawn from the light, and a screenshot leaves the device
// drawing into its window as before.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Platform/PC/Source/OrinGraphicsImpl.h"
#include "app/OrinApplication.h"
#include "app/OrinPlatform.h"
#include "compat/d3d9/D3D9.h"
#include "compat/window/Window.h"
#include "render2d/OrinSprite.h"
#include "render2d/SpriteDrawInfo.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/FreshPlatform.h"
#include "tests/compat/CountedRef.h"
#include "zorn/GraphicsGlobals.h"
#include "zorn/OrinGraphics.h"

namespace {

using testing_compat::CountedRef;

constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kBlue = 0xFF0000FFu;

// The application's drawing is the test's.
class DrawingApplication : public OrinApplication {
 public:
  DrawingApplication() : OrinApplication(ApplicationSettings(cString(u"Vantrell"))) {}
  void Draw(bool) override {
    if (m_draw) m_draw();
  }
  std::function<void()> m_draw;
};

class OrinGraphicsGLTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OrinPlatform::SetSleepFunction([](uint32_t) {});
    // The scratch world installs the null layers; the window and device are real here.
    plat::InstallSdlWindowBackend();
    plat::d3d9::SetBackend(plat::d3d9::Backend::OpenGL);
    ASSERT_EQ(xGetPlatform()->Initialize(nullptr, cString(u"Vantrell"), cString(u"Vantrell"),
                                         cString(u"vtrsave"), true, 5, 101),
              0);
    m_device = zorn::get_d3d_device();
    ASSERT_NE(m_device, nullptr);
    for (uint32_t colour : {kRed, kGreen, kBlue}) m_textures.push_back(SolidTexture(colour));
  }
  void TearDown() override {
    m_textures.clear();  // before the device goes
    if (xGetPlatform()->IsInitialized()) xGetPlatform()->Shutdown();
    plat::ShutdownWindowLayer();
    plat::d3d9::SetBackend(plat::d3d9::Backend::Null);
    OrinPlatform::SetSleepFunction(nullptr);
  }

  CountedRef<IDirect3DTexture9> SolidTexture(uint32_t colour) {
    CountedRef<IDirect3DTexture9> texture;
    if (m_device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, texture.out(),
                                nullptr) != D3D_OK)
      return {};
    D3DLOCKED_RECT locked{};
    texture->LockRect(0, &locked, nullptr, 0);
    for (int y = 0; y < 8; ++y) {
      auto* row =
          reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch);
      for (int x = 0; x < 8; ++x) row[x] = colour;
    }
    texture->UnlockRect(0);
    return texture;
  }
  // Queues a 40 x 40 quad of one of the colours at (x, y) in device pixels.
  void Sprite(int colour, float x, float y) {
    SpriteDrawInfo quad;
    quad.SetSourceRectF(0, 0, 8, 8);
    quad.SetDestRectF(x, y, 40, 40);
    xGetSpriteBatcher()->AddSprite(m_textures.at(size_t(colour)).get(), quad);
  }
  // The back buffer's pixels (rows top first) as the device holds them now.
  std::vector<uint32_t> ReadBackBuffer(int* width) {
    std::vector<uint32_t> pixels;
    CountedRef<IDirect3DSurface9> back;
    if (m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, back.out()) != D3D_OK) return pixels;
    D3DSURFACE_DESC desc{};
    back->GetDesc(&desc);
    D3DLOCKED_RECT locked{};
    if (back->LockRect(&locked, nullptr, D3DLOCK_READONLY) == D3D_OK) {
      pixels.resize(size_t(desc.Width) * desc.Height);
      for (UINT y = 0; y < desc.Height; ++y)
        for (UINT x = 0; x < desc.Width; ++x)
          pixels[size_t(y) * desc.Width + x] =
              reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(locked.pBits) +
                                                y * locked.Pitch)[x] |
              0xFF000000u;
      back->UnlockRect();
    }
    *width = int(desc.Width);
    return pixels;
  }

  apptest::ScratchWorld m_world;
  apptest::FreshPlatform m_platform;
  DrawingApplication m_application;
  IDirect3DDevice9* m_device = nullptr;
  std::vector<CountedRef<IDirect3DTexture9>> m_textures;
};

}  // namespace

// The world menu's shadow pass inside the frame's sprite batch: what was queued for the
// frame before the pass lands in the frame, even when a line drawn from the light (which
// flushes the batch) comes first; what was queued from the light does not reach the frame.
TEST_F(OrinGraphicsGLTest, TheShadowPassKeepsTheFramesSpritesAndItsOwnApart) {
  OrinGraphics* graphics = xGetGraphics();
  ASSERT_NE(graphics, nullptr);
  std::vector<uint32_t> frame;
  int width = 0;
  m_application.m_draw = [&] {
    Sprite(0, 20, 20);  // red: the frame's
    graphics->SetShadowPass(true);
    graphics->DrawLine(0, 300, 100, 300, 0xFFFFFFFF, 2.0f);
    Sprite(2, 200, 20);  // blue: drawn from the light
    graphics->SetShadowPass(false);
    Sprite(1, 400, 20);  // green: the frame's again
    // Read before the frame is presented.
    xGetSpriteBatcher()->Flush();
    frame = ReadBackBuffer(&width);
  };
  graphics->RenderFrame();
  ASSERT_FALSE(frame.empty());
  auto at = [&](int x, int y) { return frame.at(size_t(y) * size_t(width) + size_t(x)); };
  EXPECT_EQ(at(40, 40), kRed) << "queued for the frame before the shadow pass";
  EXPECT_NE(at(220, 40), kBlue) << "queued from the light";
  EXPECT_EQ(at(420, 40), kGreen) << "queued for the frame after the shadow pass";
}

// A screenshot only reads the frame: the device goes on drawing into its window, and the
// frames after it show what they draw.
TEST_F(OrinGraphicsGLTest, AScreenshotLeavesTheDeviceDrawingIntoItsWindow) {
  OrinGraphics* graphics = xGetGraphics();
  ASSERT_NE(graphics, nullptr);
  ASSERT_TRUE(plat::d3d9::PresentsWithoutCopy(m_device));
  std::vector<uint32_t> frame;
  int width = 0;
  m_application.m_draw = [&] { Sprite(0, 20, 20); };
  graphics->RequestScreenshot();
  graphics->RenderFrame();
  const std::string bmp =
      apptest::ReadFile(m_world.root() + "/docs/Vantrell/Screenshots/Screen001.bmp");
  ASSERT_EQ(bmp.size(), 54u + 640u * 3u * 480u);
  // Rows bottom first, blue, green, red.
  EXPECT_EQ(bmp.substr(54 + size_t(479 - 40) * 1920 + 40 * 3, 3), std::string("\x00\x00\xFF", 3))
      << "the red sprite in the picture";
  EXPECT_TRUE(plat::d3d9::PresentsWithoutCopy(m_device)) << "the device is still the window's";

  m_application.m_draw = [&] {
    Sprite(1, 20, 20);
    xGetSpriteBatcher()->Flush();
    frame = ReadBackBuffer(&width);
  };
  graphics->RenderFrame();
  ASSERT_FALSE(frame.empty());
  EXPECT_EQ(frame.at(40 * size_t(width) + 40), kGreen) << "the next frame";
  EXPECT_TRUE(plat::d3d9::PresentsWithoutCopy(m_device));
}
