#include "zorn/OrinGraphics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Platform/PC/Source/OrinGraphicsImpl.h"
#include "foundation/SystemInfo.h"
#include "tests/app/AppTestSupport.h"
#include "zorn/GraphicsGlobals.h"
#include "zorn/PlatformFacts.h"
#include "zorn/device.h"
#include "zorn/postprocess.h"

// The facade as a library below the shell uses it (a view drawing its line, a popup
// its border, the world menu its shadow pass): through xGetGraphics and the published
// platform facts, with the platform layer's implementation installed on the null
// device. Nothing of the shell is linked.

namespace {

class OrinGraphicsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_previousFacts = xPublishPlatformFacts(&m_facts);
    ASSERT_TRUE(m_facts.RecordResolution(5));  // 640 x 480 on the 1024 x 768 layout
    ASSERT_EQ(m_implementation.Initialise(5, 101), 0);
    xSetGraphics(&m_implementation);
    m_device = zorn::get_d3d_device();
    ASSERT_NE(m_device, nullptr);
    plat::d3d9::ClearRecordedCalls(m_device);
  }
  void TearDown() override {
    xSetGraphics(nullptr);
    m_implementation.Shutdown();
    xPublishPlatformFacts(m_previousFacts);
  }
  int Count(const std::string& prefix) {
    const std::vector<std::string> calls = plat::d3d9::RecordedCalls(m_device);
    return static_cast<int>(std::count_if(
        calls.begin(), calls.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
  }

  apptest::ScratchWorld m_world;
  OrinPlatformFacts m_facts;
  OrinPlatformFacts* m_previousFacts = nullptr;
  OrinGraphicsImpl m_implementation;
  IDirect3DDevice9* m_device = nullptr;
};

}  // namespace

TEST_F(OrinGraphicsTest, LinesAndRectanglesReachTheDeviceThroughTheInstalledFacade) {
  OrinGraphics* graphics = xGetGraphics();
  ASSERT_EQ(graphics, &m_implementation);
  EXPECT_EQ(xGetPlatformFacts()->GetVirtualWidth(), 1024);
  EXPECT_EQ(xGetPlatformFacts()->GetWidth(), 640);

  graphics->DrawLine(0, 0, 1024, 768, 0xFFFFFFFF, 2.0f);
  EXPECT_EQ(Count("DrawPrimitive"), 1);
  // Two points packed as (x | y << 16), as the line view hands them over.
  graphics->DrawLinePoints(10u | (20u << 16), 300u | (200u << 16), 0xFF00FF00, 1.0f);
  EXPECT_EQ(Count("DrawPrimitive"), 2);
  graphics->DrawRect(5, 5, 50, 40, 0x80FF0000, 1.0f);
  EXPECT_EQ(Count("DrawPrimitive"), 6);
}

TEST_F(OrinGraphicsTest, TransparentLinesAreDroppedByTheFacadeRectanglesAreNot) {
  OrinGraphics* graphics = xGetGraphics();
  graphics->DrawLine(0, 0, 100, 100, 0x00FFFFFF, 1.0f);
  graphics->DrawLinePoints(0u, 50u | (50u << 16), 0x00FFFFFF, 1.0f);
  graphics->DrawPoint(3, 3, 0x00FFFFFF);
  EXPECT_EQ(Count("DrawPrimitive"), 0);
  graphics->DrawRectLines(0u, 10u | (10u << 16), 0x00FFFFFF, 1.0f);
  EXPECT_EQ(Count("DrawPrimitive"), 4);
}

TEST_F(OrinGraphicsTest, ShadowPassSwitchesToTheShadowTargetAndBackKeepingTheFramesColour) {
  OrinGraphics* graphics = xGetGraphics();
  graphics->SetShadowPass(true);
  EXPECT_EQ(Count("SetDepthStencilSurface"), 1);
  EXPECT_EQ(Count("Clear(0,0x3,0xffffffff"), 1);
  graphics->SetShadowPass(false);
  EXPECT_EQ(Count("SetDepthStencilSurface"), 2);
  // Back on the back buffer only depth is cleared: what the frame drew before stays.
  EXPECT_EQ(Count("Clear(0,0x2,"), 1);
  EXPECT_EQ(Count("Clear(0,0x3,0x00000000"), 0);
  EXPECT_EQ(Count("BeginScene"), 2);
}

TEST_F(OrinGraphicsTest, StartUpTellsTheVideoMemorySoThePostProcessPassCanRun) {
  EXPECT_EQ(cSystemInfo::QueryVideoMemoryMB(),
            cSystemInfo::VideoMemoryMB(plat::d3d9::VideoMemoryBytes()));
  EXPECT_GE(cSystemInfo::QueryVideoMemoryMB(), 64u);
  EXPECT_TRUE(zorn::postprocess::detail::quad_buffer());
}
