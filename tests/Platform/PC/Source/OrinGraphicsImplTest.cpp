/*
 * Drives the graphics implementation through the platform object on a device that writes down its
 * calls, and checks device loss and reset, screenshots, clearing, lines and rectangles, changes of
 * resolution and shutdown. A test that needs the device calls Initialize first, which starts the
 * platform and forgets the calls made by the start-up. It then acts through the global platform,
 * graphics and sprite batcher objects and compares the recorded calls by how they begin. Tests of
 * a whole run hang a function on the application, whose frame limit ends the run. TearDown shuts
 * down a platform that is still initialized.
 */
#include "Platform/PC/Source/OrinGraphicsImpl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "Platform/PC/Source/OrinWinProc.h"
#include "app/OrinApplication.h"
#include "app/OrinPlatform.h"
#include "foundation/Debug.h"
#include "render2d/OrinSprite.h"
#include "render2d/SpriteDrawInfo.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/FreshPlatform.h"
#include "tests/compat/CountedRef.h"
#include "tests/foundation/SingletonDouble.h"
#include "tests/ui/RecordingWindows.h"
#include "tests/zorn/RecordingBitmapCache.h"
#include "ui/Cursor.h"
#include "ui/Desktop.h"
#include "ui/OrinInterface.h"
#include "zorn/BitmapCache.h"
#include "zorn/GraphicsGlobals.h"
#include "zorn/OrinGraphics.h"
#include "zorn/device.h"
#include "zorn/surface.h"

namespace {

using testing_compat::CountedRef;

// Gives a run a fixed length. The count goes up before m_onFrame is called, so the first frame is
// number 1, and the turn that reaches the limit asks the platform to quit. That turn's frame is
// still drawn: with a limit of 4, four frames are drawn.
class FrameApplication : public OrinApplication {
 public:
  FrameApplication() : OrinApplication(ApplicationSettings(cString(u"Vantrell"))) {}
  void OnFrame() override {
    ++m_frames;
    if (m_onFrame) m_onFrame(m_frames);
    if (m_frames >= m_frameLimit) xGetPlatform()->Quit(0);
  }
  void OnDeviceLost() override {
    if (m_log) m_log->push_back("application lost");
    m_events.push_back("application lost");
    OrinApplication::OnDeviceLost();
  }
  void OnDeviceReset() override {
    if (m_log) m_log->push_back("application reset");
    m_events.push_back("application reset");
    OrinApplication::OnDeviceReset();
  }
  // Not owned, and may be null. A test points it at a list that other recorders write to as well,
  // which shows the order between objects; m_events holds the application's own events alone.
  std::vector<std::string>* m_log = nullptr;
  int m_frames = 0;
  int m_frameLimit = 6;
  std::function<void(int)> m_onFrame;
  std::vector<std::string> m_events;
};

// Counts the calls that start with the prefix: rfind from position 0 can match nowhere else. The
// punctuation in a prefix matters, as "Clear(15," fits a call with exactly 15 as its first
// argument while "DrawPrimitive" also takes longer names that begin so.
int Count(const std::vector<std::string>& calls, const std::string& prefix) {
  return static_cast<int>(std::count_if(calls.begin(), calls.end(), [&](const std::string& call) {
    return call.rfind(prefix, 0) == 0;
  }));
}

class OrinGraphicsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OrinPlatform::SetSleepFunction([](uint32_t) {});
  }
  void TearDown() override {
    if (xGetPlatform()->IsInitialized()) xGetPlatform()->Shutdown();
    OrinPlatform::SetSleepFunction(nullptr);
  }
  // An ASSERT that fails in here leaves this function, not the test that called it. m_device is a
  // plain pointer that holds no reference: it is stale once the platform has shut down, until the
  // next Initialize sets it again.
  void Initialize(int row = 5) {
    ASSERT_EQ(xGetPlatform()->Initialize(nullptr, cString(u"Vantrell"), cString(u"Vantrell"),
                                         cString(u"vtrsave"), true, row, 101),
              0);
    m_device = zorn::get_d3d_device();
    ASSERT_NE(m_device, nullptr);
    plat::d3d9::ClearRecordedCalls(m_device);
  }
  std::vector<std::string> Calls() { return plat::d3d9::RecordedCalls(m_device); }
  // A file of the user's screenshots folder.
  std::string Screenshot(const std::string& name) const {
    return m_world.root() + "/docs/Vantrell/Screenshots/" + name;
  }
  // An 8 x 8 texture for sprites and the quad that shows it at the origin.
  CountedRef<IDirect3DTexture9> SpriteTexture() {
    CountedRef<IDirect3DTexture9> texture;
    // Managed textures may stay alive across a device reset, so a test can draw with the same one
    // before and after. The result is not looked at here; callers assert that the texture is
    // there.
    m_device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, texture.out(), nullptr);
    return texture;
  }
  static SpriteDrawInfo SpriteQuad() {
    SpriteDrawInfo quad;
    quad.SetSourceRectF(0, 0, 8, 8);
    quad.SetDestRectF(0, 0, 8, 8);
    return quad;
  }

  // Members are destroyed in reverse order, so the application goes first, then the platform, and
  // the scratch world outlasts both.
  apptest::ScratchWorld m_world;

  apptest::FreshPlatform m_platform;
  FrameApplication m_application;
  IDirect3DDevice9* m_device = nullptr;
};

}  // namespace

TEST_F(OrinGraphicsTest, DeviceLostDuringTheRunIsSurvived) {
  Initialize();
  m_application.m_frameLimit = 6;
  m_application.m_onFrame = [&](int frame) {
    // The device is lost in the turn before frame 2 is drawn. Of the six frames, 3 and 4 draw
    // nothing, which leaves the four Presents of 1, 2, 5 and 6.
    if (frame == 2) plat::d3d9::LoseDevice(m_device, 2);
  };
  xGetPlatform()->Run();
  const std::vector<std::string> calls = Calls();
  // Frames 3 and 4 find the device lost and draw nothing; frame 5 resets it.
  EXPECT_EQ(Count(calls, "Present"), 4);
  EXPECT_EQ(Count(calls, "Reset("), 1);
  EXPECT_EQ(m_application.m_frames, 6);
  // Three losses are told for one reset, so at least two of them come with no reset between: a
  // loss handler has to bear being called again when its resources are already gone.
  EXPECT_EQ(Count(m_application.m_events, "application lost"), 3);
  EXPECT_EQ(Count(m_application.m_events, "application reset"), 1);
  ASSERT_TRUE(zorn::get_device(0));
  EXPECT_TRUE(zorn::get_device(0)->render_target(2));
  EXPECT_NE(zorn::get_shadow_depthstencil(), nullptr);
}

// The frame number the bitmap cache keeps what the frame draws by: each frame the run draws
// advances it before anything is drawn, so the application's turn before a frame sees the
// number of the frame drawn last.
TEST_F(OrinGraphicsTest, EachFrameDrawnAdvancesTheFrameNumber) {
  Initialize();
  // The counter need not be 0 after the start-up, so the test compares differences from this
  // reading.
  const uint32_t first = xGetPlatformFacts()->GetFrameNumber();
  std::vector<uint32_t> seen;
  m_application.m_frameLimit = 4;
  m_application.m_onFrame = [&](int) {
    seen.push_back(xGetPlatformFacts()->GetFrameNumber() - first);
  };
  xGetPlatform()->Run();
  EXPECT_EQ(seen, (std::vector<uint32_t>{0, 1, 2, 3}));
  EXPECT_EQ(xGetPlatformFacts()->GetFrameNumber() - first, 4u);
}

TEST_F(OrinGraphicsTest, LostAndResetHandlersRunInTheirOrders) {
  Initialize();
  boost::shared_ptr<Cursor> cursor = OrinInterface::GetCurrentCursor();
  cursor->SetActive(true);
  CountedRef<IDirect3DTexture9> texture = SpriteTexture();
  ASSERT_TRUE(texture);
  const SpriteDrawInfo quad = SpriteQuad();
  std::vector<std::string> order;
  // The cache's double and the application write to the same list, so the list shows which of them
  // was told first. It is declared before the double, which holds its address, and so outlives it.
  testdouble::SingletonDouble<BitmapCache, RecordingBitmapCache> bitmaps(&order);
  m_application.m_log = &order;
  OrinGraphicsImpl* impl = static_cast<OrinGraphicsImpl*>(xGetGraphics());
  // The handlers are called directly and the device itself is not lost, so what changes here is
  // the handlers' work alone.
  impl->OnDeviceLost();
  EXPECT_FALSE(cursor->IsActive());
  EXPECT_EQ(order, (std::vector<std::string>{"bitmaps cleared", "application lost"}));
  EXPECT_EQ(zorn::get_shadow_depthstencil(), nullptr);
  // The sprite batcher let its vertex buffer go: a quad draws nothing.
  plat::d3d9::ClearRecordedCalls(m_device);
  xGetSpriteBatcher()->AddSprite(texture.get(), quad);
  EXPECT_EQ(Count(Calls(), "DrawPrimitive"), 0);
  xGetSpriteBatcher()->BeginFrame();
  impl->OnDeviceReset();
  EXPECT_TRUE(cursor->IsActive());
  // The reset adds just the application's entry: the bitmap cache is cleared on the loss and
  // records nothing on the reset.
  EXPECT_EQ(order,
            (std::vector<std::string>{"bitmaps cleared", "application lost", "application reset"}));
  EXPECT_EQ(Count(Calls(), "CreateVertexBuffer(589824,"), 1) << "the batcher's buffer again";
  xGetSpriteBatcher()->AddSprite(texture.get(), quad);
  EXPECT_EQ(Count(Calls(), "DrawPrimitive(4,"), 1);
  // The list is a local of this test, while the application lives on through TearDown; the pointer
  // must not outlast the list.
  m_application.m_log = nullptr;
  EXPECT_EQ(m_application.m_events,
            (std::vector<std::string>{"application lost", "application reset"}));
  EXPECT_NE(zorn::get_shadow_depthstencil(), nullptr);
  cursor->SetActive(false);
}

// Gaps are filled before the numbering goes on: with 1, 3 and 4 taken, the first picture gets 2
// and the second 5. A row of 640 pixels takes 1920 bytes, already a multiple of four, so the size
// expected is 54 header bytes and 921600 of pixels.
TEST_F(OrinGraphicsTest, ScreenshotTakesTheFirstFreeNumberInTheScreenshotsFolder) {
  Initialize();
  for (const char* name : {"Screen001.bmp", "Screen003.bmp", "Screen004.bmp"})
    apptest::WriteFile(Screenshot(name), "x");
  apptest::WriteFile("Screen002.bmp", "x");  // the working folder's are not looked at
  OrinGraphicsImpl* impl = static_cast<OrinGraphicsImpl*>(xGetGraphics());
  ASSERT_TRUE(impl->SaveScreenshot());
  EXPECT_EQ(apptest::ReadFile(Screenshot("Screen002.bmp")).size(), 54u + 640u * 3u * 480u);
  EXPECT_EQ(apptest::ReadFile("Screen002.bmp"), "x");
  ASSERT_TRUE(impl->SaveScreenshot());
  EXPECT_FALSE(apptest::ReadFile(Screenshot("Screen005.bmp")).empty());
  EXPECT_TRUE(apptest::ReadFile("Screen005.bmp").empty()) << "nothing in the working folder";
}

// A row of 1366 pixels takes 4098 bytes, which padding brings to 4100. Requesting does not save by
// itself: the picture is written by the frame that follows.
TEST_F(OrinGraphicsTest, ScreenshotRowsArePaddedToFourBytes) {
  Initialize(18);  // 1366 x 768
  xGetGraphics()->RequestScreenshot();
  xGetGraphics()->RenderFrame();
  const std::string bmp = apptest::ReadFile(Screenshot("Screen001.bmp"));
  EXPECT_EQ(bmp.size(), 54u + 4100u * 768u);
  // The header holds the size of the pixel data from byte 34, lowest byte first. 4100 * 768 is
  // 3148800, below 2^24, so three bytes are enough; the casts keep a byte above 127 from turning
  // negative where char is signed.
  EXPECT_EQ(static_cast<uint8_t>(bmp[34]) | static_cast<uint8_t>(bmp[35]) << 8 |
                static_cast<uint8_t>(bmp[36]) << 16,
            static_cast<int>(4100u * 768u));
  EXPECT_TRUE(apptest::ReadFile(Screenshot("Screen002.bmp")).empty())
      << "the request is used up by the frame";
}

TEST_F(OrinGraphicsTest, ClearRectsClearsUpToFifteen) {
  Initialize();
  // Room for sixteen rectangles of four numbers, so that even the call with one too many is given
  // a full array.
  std::vector<int16_t> rects(4 * 16, 4);
  cDebugOutputCapture capture;
  xGetGraphics()->ClearRects(0, rects.data());
  EXPECT_EQ(Count(Calls(), "Clear("), 0);
  xGetGraphics()->ClearRects(15, rects.data());
  EXPECT_EQ(Count(Calls(), "Clear(15,"), 1);
  EXPECT_EQ(capture.CountAsserts(), 0);
  xGetGraphics()->ClearRects(16, rects.data());
  EXPECT_EQ(capture.CountAsserts(), 1);
}

TEST_F(OrinGraphicsTest, LinesWithoutAlphaAreNotDrawnButRectanglesAre) {
  Initialize();
  xGetGraphics()->DrawLine(0, 0, 100, 100, 0x00FFFFFF, 1.0f);
  xGetGraphics()->DrawPoint(5, 5, 0x00FFFFFF);
  EXPECT_EQ(Count(Calls(), "DrawPrimitive"), 0);
  xGetGraphics()->DrawRect(0, 0, 10, 10, 0x00FFFFFF, 1.0f);
  // A rectangle is drawn even with an alpha of 0, with at least as many draws as it has sides.
  EXPECT_GE(Count(Calls(), "DrawPrimitive"), 4);
}

TEST_F(OrinGraphicsTest, LinesAndRectanglesDrawOverTheQuadsQueuedBeforeThem) {
  Initialize();
  CountedRef<IDirect3DTexture9> texture = SpriteTexture();
  ASSERT_TRUE(texture);
  const SpriteDrawInfo quad = SpriteQuad();
  using Draw = std::function<void()>;
  const std::pair<const char*, Draw> cases[] = {
      {"line", [] { xGetGraphics()->DrawLine(0, 0, 100, 100, 0xFFFFFFFF, 1.0f); }},
      {"lines",
       [] {
         const int16_t points[4] = {0, 0, 50, 50};
         xGetGraphics()->DrawLines(points, 2, 0xFFFFFFFF, 1.0f);
       }},
      {"rectangle", [] { xGetGraphics()->DrawRect(0, 0, 10, 10, 0xFFFFFFFF, 1.0f); }},
  };
  // Each shape is drawn while a quad waits in an open batch. The shape has to flush that quad
  // first, or it would end up beneath it, and must leave the batch open for the quads that follow.
  for (const auto& [name, draw] : cases) {
    xGetSpriteBatcher()->BeginFrame();
    plat::d3d9::ClearRecordedCalls(m_device);
    xGetSpriteBatcher()->BeginBatch();
    xGetSpriteBatcher()->AddSprite(texture.get(), quad);
    draw();
    EXPECT_TRUE(xGetSpriteBatcher()->IsBatching()) << name;
    xGetSpriteBatcher()->EndBatch();
    std::vector<std::string> draws;
    // Other recorded calls may come between, so just the draws and the program changes are kept,
    // and their positions can then be compared.
    for (const std::string& call : Calls())
      if (call.rfind("DrawPrimitive", 0) == 0 || call.rfind("BindProgram", 0) == 0)
        draws.push_back(call);
    ASSERT_GE(draws.size(), 2u) << name;
    EXPECT_EQ(draws[0].rfind("DrawPrimitive(4,", 0), 0u) << name << ": the quad first";
    EXPECT_EQ(draws[1].rfind("BindProgram(", 0), 0u) << name << ": then the line's program";
  }
}

// Both menus are reloaded, but the open one alone is moved, and sideways only. The second shift
// replaces the first and does not add to it: x goes from 10 to 181, then to 112, not to 283.
TEST_F(OrinGraphicsTest, ResolutionChangeToWiderClassShiftsOpenMenusAndReloadsEvery) {
  Initialize(11);
  uitest::CallList calls;
  uitest::RecordingMenu open("open", &calls);
  uitest::RecordingMenu closed("closed", &calls);
  open.Open(10, 20);
  ASSERT_TRUE(xGetPlatform()->SetResolution(13, false));
  EXPECT_EQ(calls, (uitest::CallList{"open: reload", "closed: reload"}));
  EXPECT_EQ(open.GetX(), 10 + 171);
  EXPECT_EQ(open.GetY(), 20);
  EXPECT_EQ(zorn::present_parameters().BackBufferWidth, 1280u);
  ASSERT_TRUE(xGetPlatform()->SetResolution(14, false));
  EXPECT_EQ(open.GetX(), 10 + 102);
  EXPECT_EQ(closed.GetX(), -1) << "a closed menu keeps its place";
}

TEST_F(OrinGraphicsTest, FailedResolutionChangeIsReported) {
  Initialize(5);
  // A default-pool resource still held makes the device refuse the reset.
  CountedRef<IDirect3DTexture9> held;
  ASSERT_EQ(m_device->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                    D3DPOOL_DEFAULT, held.out(), nullptr),
            D3D_OK);
  cDebugOutputCapture capture;
  EXPECT_FALSE(xGetPlatform()->SetResolution(11, false));
  EXPECT_TRUE(capture.Contains("Unable to change resolution"));
  // The held texture has to go before the next frame, or the device would refuse that reset too.
  // The failed change is not rolled back: the platform keeps the new row, and the frame brings the
  // device from 640 to 1024.
  held.reset();
  // The next frame resets the device with the new size, so platform and device agree.
  xGetGraphics()->RenderFrame();
  EXPECT_EQ(zorn::present_parameters().BackBufferWidth, 1024u);
  EXPECT_EQ(xGetPlatform()->GetWidth(), 1024);
}

TEST_F(OrinGraphicsTest, DefaultResolutionFromTheDesktop) {
  m_world.window().SetScreenSize(1920, 1080);
  EXPECT_EQ(OrinGraphics::ChooseDefaultResolution(-1), 22);
  // Not a row: the highest 16:9 row the adapter lists, whether or not it fits.
  m_world.window().SetScreenSize(1600, 900);
  EXPECT_EQ(OrinGraphics::ChooseDefaultResolution(-1), 22);
  // The largest fitting row goes by index: 1228 x 768 fits before 1280 x 1024 is tried.
  m_world.window().SetScreenSize(1280, 1024);
  // The row chosen as default is not checked for this desktop, only the largest fitting one.
  OrinGraphics::ChooseDefaultResolution(-1);
  EXPECT_EQ(OrinGraphics::LargestFittingResolution(), 17);
  m_world.window().SetScreenSize(0, 0);
  EXPECT_EQ(OrinGraphics::ChooseDefaultResolution(-1), 5);
}

TEST_F(OrinGraphicsTest, ShutdownTwiceIsHarmless) {
  Initialize();
  OrinGraphicsImpl* impl = static_cast<OrinGraphicsImpl*>(xGetGraphics());
  EXPECT_EQ(impl->Shutdown(), 0);
  EXPECT_EQ(impl->Shutdown(), 0);
  EXPECT_EQ(zorn::get_d3d_device(), nullptr);
}

TEST_F(OrinGraphicsTest, ShutdownLetsGoOfTheDeviceObjectAndEverySurfaceItHeld) {
  Initialize();
  IDirect3DSurface9* shadow = zorn::get_shadow_depthstencil();
  ASSERT_NE(shadow, nullptr);
  boost::shared_ptr<zorn::render_target> back =
      boost::dynamic_pointer_cast<zorn::render_target>(zorn::get_device(0)->render_target(0));
  ASSERT_TRUE(back && back->surface() && back->surface()->d3d_surface());
  IDirect3DSurface9* backBuffer = back->surface()->d3d_surface();
  // This pointer would itself keep the render target, and with it the surface, alive through the
  // shutdown.
  back.reset();
  // CountedRef takes over a reference without adding one, hence the AddRef before each is wrapped.
  // The test's references also keep the surfaces alive after the shutdown, so that their counts
  // can still be read; a count above 1 would mean something else still holds the surface.
  shadow->AddRef();
  backBuffer->AddRef();
  CountedRef<IDirect3DSurface9> ownShadow(shadow), ownBackBuffer(backBuffer);
  cDebugOutputCapture capture;
  xGetPlatform()->Shutdown();
  // Only the test's own references are left: nothing keeps the released device's surfaces.
  EXPECT_FALSE(zorn::get_device(0));
  EXPECT_EQ(zorn::get_shadow_depthstencil(), nullptr);
  EXPECT_EQ(plat::d3d9::ReferenceCount(shadow), 1u);
  EXPECT_EQ(plat::d3d9::ReferenceCount(backBuffer), 1u);
  // Given back before the second start-up, so that nothing of the first device is held while the
  // new one is made.
  ownShadow.reset();
  ownBackBuffer.reset();
  // A second start-up makes its device object afresh: no surface of the first to replace.
  Initialize();
  EXPECT_EQ(capture.CountAsserts(), 0) << capture.GetText();
  EXPECT_NE(zorn::get_shadow_depthstencil(), nullptr);
}

TEST_F(OrinGraphicsTest, InitialisingAgainReplacesTheDeviceObjectWhole) {
  Initialize();
  xGetPlatform()->Shutdown();
  // Capturing starts after the shutdown, so the asserts counted are those of the second start-up.
  cDebugOutputCapture capture;
  Initialize();
  EXPECT_EQ(capture.CountAsserts(), 0) << capture.GetText();
  // The old device object went first: its loss sweep did not take the new one's targets.
  boost::shared_ptr<zorn::render_target> back =
      boost::dynamic_pointer_cast<zorn::render_target>(zorn::get_device(0)->render_target(0));
  ASSERT_TRUE(back && back->surface());
  // A loss sweep by the old device object after the new one was made would leave this null; the
  // same goes for the shadow surface below.
  EXPECT_NE(back->surface()->d3d_surface(), nullptr);
  EXPECT_NE(zorn::get_shadow_depthstencil(), nullptr);
}
