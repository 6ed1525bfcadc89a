// Depth and stencil on the OpenGL backend with the automatic depth-stencil surface, in
// the window's own framebuffer where it can be and in buffers of the device's own
// (copied on Present) where it cannot: the same tests pass either way, and moving out of
// the window keeps what was drawn.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/compat/d3d9/GLDeviceFixture.h"

namespace {

using testing_compat::CountedRef;
using testing_d3d9::GLDeviceFixture;

constexpr D3DCOLOR kBlack = 0xFF000000u;
constexpr D3DCOLOR kRed = 0xFFFF0000u;
constexpr D3DCOLOR kGreen = 0xFF00FF00u;
constexpr D3DCOLOR kBlue = 0xFF0000FFu;
constexpr D3DCOLOR kWhite = 0xFFFFFFFFu;

// Depth and stencil with the automatic depth-stencil surface. The scene: the stencil
// holds 1 in the rectangle (0, 0)-(32, 36), red lies over the top half at depth 0.2 and the
// rest of the depth is 1; then colours drawn over everything at a depth z land only where
// the stencil holds 1 and the depth is z or more.
class GLDepthStencilTest : public GLDeviceFixture {
 protected:
  void MarkStencilAndDepth() {
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, kBlack, 1.0f,
                    0);
    MarkStencil(-0.5f, -0.5f, 31.5f, 35.5f);
    m_device->SetRenderState(D3DRS_STENCILENABLE, FALSE);
    m_device->SetRenderState(D3DRS_ZENABLE, TRUE);
    m_device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    m_device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    DrawRect(-0.5f, -0.5f, 63.5f, 23.5f, kRed, 0.2f);
  }

  // Covers the target with a colour at depth z, tested against depth and stencil (1).
  void DrawMasked(D3DCOLOR colour, float z) {
    m_device->SetRenderState(D3DRS_ZENABLE, TRUE);
    m_device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    m_device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    TestStencil();
    DrawRect(-0.5f, -0.5f, 63.5f, 47.5f, colour, z);
  }

  // The scene after MarkStencilAndDepth (or a black clear of another target tested
  // against the same depth and stencil: top black) and a masked colour at depth 0.3 to 0.5.
  void ExpectScene(const std::vector<std::uint32_t>& pixels, D3DCOLOR top, D3DCOLOR masked,
                   const std::string& where) {
    ASSERT_EQ(pixels.size(), std::size_t(kWidth) * kHeight) << where;
    EXPECT_EQ(Pixel(pixels, 4, 4), top) << where;       // stencil 1, depth 0.2
    EXPECT_EQ(Pixel(pixels, 31, 23), top) << where;     // the same, its last pixel
    EXPECT_EQ(Pixel(pixels, 40, 4), top) << where;      // stencil 0
    EXPECT_EQ(Pixel(pixels, 4, 24), masked) << where;   // stencil 1, depth 1
    EXPECT_EQ(Pixel(pixels, 31, 35), masked) << where;  // the same, its last pixel
    EXPECT_EQ(Pixel(pixels, 32, 30), kBlack) << where;  // stencil 0 right of it
    EXPECT_EQ(Pixel(pixels, 4, 36), kBlack) << where;   // stencil 0 below it
    EXPECT_EQ(Pixel(pixels, 60, 44), kBlack) << where;
  }

  // Runs what with a render-target texture of the back buffer's size as the render target,
  // then draws into the back buffer again.
  void WithOtherTarget(const std::function<void(IDirect3DSurface9*)>& what) {
    CountedRef<IDirect3DSurface9> surface;
    CountedRef<IDirect3DTexture9> target = MakeTarget(kWidth, kHeight, &surface);
    ASSERT_TRUE(target);
    CountedRef<IDirect3DSurface9> back = BackBuffer();
    ASSERT_TRUE(back);
    m_device->SetRenderTarget(0, surface.get());
    what(surface.get());
    m_device->SetRenderTarget(0, back.get());
  }

  // The depth-stencil surface the device has now.
  CountedRef<IDirect3DSurface9> DepthStencil() {
    CountedRef<IDirect3DSurface9> surface;
    m_device->GetDepthStencilSurface(surface.out());
    return surface;
  }

  CountedRef<IDirect3DSurface9> BackBuffer() {
    CountedRef<IDirect3DSurface9> back;
    m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, back.out());
    return back;
  }
};

// The automatic depth-stencil surface in the window's framebuffer beside the back buffer:
// Present only swaps, depth and stencil test as they do elsewhere, last past a Present, and
// clear by rectangles where the rectangles are. Another target drawn without depth or
// stencil test while the automatic surface is bound leaves them there.
TEST_F(GLDepthStencilTest, InTheWindowTheyTestClearAndLastPastAPresentWithoutACopy) {
  ASSERT_TRUE(plat::d3d9::PresentsWithoutCopy(m_device));
  MarkStencilAndDepth();
  DrawMasked(kGreen, 0.5f);
  ExpectScene(ReadBackBuffer(), kRed, kGreen, "drawn");
  ASSERT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  EXPECT_TRUE(plat::d3d9::PresentsWithoutCopy(m_device));
  DrawMasked(kBlue, 0.3f);
  ExpectScene(ReadBackBuffer(), kRed, kBlue, "after a present");

  // Depth 0 in the top left 16 x 12 only.
  const D3DRECT corner{0, 0, 16, 12};
  ASSERT_EQ(m_device->Clear(1, &corner, D3DCLEAR_ZBUFFER, 0, 0.0f, 0), D3D_OK);
  DrawMasked(kWhite, 0.1f);
  std::vector<std::uint32_t> pixels = ReadBackBuffer();
  EXPECT_EQ(Pixel(pixels, 0, 0), kRed);
  EXPECT_EQ(Pixel(pixels, 15, 11), kRed);
  EXPECT_EQ(Pixel(pixels, 16, 11), kWhite);
  EXPECT_EQ(Pixel(pixels, 15, 12), kWhite);
  EXPECT_EQ(Pixel(pixels, 4, 40), kBlack);

  WithOtherTarget([&](IDirect3DSurface9* target) {
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);
    m_device->SetRenderState(D3DRS_ZENABLE, FALSE);
    m_device->SetRenderState(D3DRS_STENCILENABLE, FALSE);
    DrawRect(-0.5f, -0.5f, 7.5f, 7.5f, kGreen);
    const std::vector<std::uint32_t> drawn = ReadSurface(target);
    EXPECT_EQ(Pixel(drawn, 7, 7), kGreen);
    EXPECT_EQ(Pixel(drawn, 8, 8), kBlack);
  });
  EXPECT_TRUE(plat::d3d9::PresentsWithoutCopy(m_device));
  DrawMasked(kGreen, 0.05f);
  pixels = ReadBackBuffer();
  EXPECT_EQ(Pixel(pixels, 15, 11), kRed);
  EXPECT_EQ(Pixel(pixels, 4, 24), kGreen);
}

// Whatever takes the back buffer or the automatic depth-stencil surface out of the window
// takes its colour, depth and stencil with it (the window's rows run bottom up, the
// surfaces' top down); drawing and presenting afterwards go on from them.
TEST_F(GLDepthStencilTest, LeavingTheWindowKeepsColourDepthAndStencil) {
  struct Case {
    const char* name;
    std::function<void()> leave;
  };
  const Case cases[] = {
      {"depth test of another target",
       [&] {
         WithOtherTarget([&](IDirect3DSurface9* target) {
           m_device->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);
           DrawMasked(kBlue, 0.4f);
           ExpectScene(ReadSurface(target), kBlack, kBlue, "the other target");
         });
       }},
      {"stencil clear of another target",
       [&] {
         WithOtherTarget([&](IDirect3DSurface9*) {
           const D3DRECT outside{40, 40, 48, 48};
           m_device->Clear(1, &outside, D3DCLEAR_STENCIL, 0, 1.0f, 0);
         });
       }},
      {"another depth-stencil surface",
       [&] {
         CountedRef<IDirect3DSurface9> other;
         ASSERT_EQ(
             m_device->CreateDepthStencilSurface(kWidth, kHeight, D3DFMT_D24S8, D3DMULTISAMPLE_NONE,
                                                 0, TRUE, other.out(), nullptr),
             D3D_OK);
         CountedRef<IDirect3DSurface9> automatic = DepthStencil();
         ASSERT_TRUE(automatic);
         m_device->SetDepthStencilSurface(other.get());
         m_device->Clear(0, nullptr, D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 0.0f, 0);
         m_device->SetDepthStencilSurface(automatic.get());
       }},
      {"a copy from the back buffer",
       [&] {
         CountedRef<IDirect3DSurface9> surface;
         CountedRef<IDirect3DTexture9> copy = MakeTarget(kWidth, kHeight, &surface);
         ASSERT_TRUE(copy);
         CountedRef<IDirect3DSurface9> back = BackBuffer();
         ASSERT_TRUE(back);
         ASSERT_EQ(m_device->StretchRect(back.get(), nullptr, surface.get(), nullptr, D3DTEXF_NONE),
                   D3D_OK);
         ExpectScene(ReadSurface(surface.get()), kRed, kGreen, "the copy");
       }},
      {"a present into a window of another size",
       [&] {
         plat::SetWindowSize(m_window, int(kWidth) + 16, int(kHeight) + 8);
         ASSERT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
         plat::SetWindowSize(m_window, int(kWidth), int(kHeight));
       }},
      {"a write into the back buffer",
       [&] {
         CountedRef<IDirect3DSurface9> back = BackBuffer();
         ASSERT_TRUE(back);
         const RECT corner{63, 47, 64, 48};
         D3DLOCKED_RECT locked{};
         ASSERT_EQ(back->LockRect(&locked, &corner, 0), D3D_OK);
         *static_cast<std::uint32_t*>(locked.pBits) = kWhite;
         back->UnlockRect();
       }},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(ResetWith(Parameters(kWidth, kHeight)), D3D_OK) << c.name;
    ASSERT_TRUE(plat::d3d9::PresentsWithoutCopy(m_device)) << c.name;
    MarkStencilAndDepth();
    DrawMasked(kGreen, 0.5f);
    c.leave();
    EXPECT_FALSE(plat::d3d9::PresentsWithoutCopy(m_device)) << c.name;
    ExpectScene(ReadBackBuffer(), kRed, kGreen, std::string(c.name) + ", left");
    DrawMasked(kBlue, 0.3f);
    ExpectScene(ReadBackBuffer(), kRed, kBlue, std::string(c.name) + ", drawn after");
    ASSERT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK) << c.name;
    ExpectScene(ReadBackBuffer(), kRed, kBlue, std::string(c.name) + ", presented");
  }
}

// Where the window cannot be the back buffer with its automatic depth-stencil surface, the
// device draws into its own buffers and copies on Present, with the same pixels; a reset
// chooses again.
TEST_F(GLDepthStencilTest, PresentationParametersChooseTheWindowOrACopy) {
  struct Case {
    const char* name;
    D3DFORMAT depthStencil;  // D3DFMT_UNKNOWN: none
    D3DFORMAT backBuffer;
    D3DSWAPEFFECT swapEffect;
    UINT width;
    bool inWindow;
  } cases[] = {
      {"D24S8", D3DFMT_D24S8, D3DFMT_X8R8G8B8, D3DSWAPEFFECT_DISCARD, kWidth, true},
      {"D24X8", D3DFMT_D24X8, D3DFMT_X8R8G8B8, D3DSWAPEFFECT_FLIP, kWidth, true},
      {"no depth-stencil surface", D3DFMT_UNKNOWN, D3DFMT_X8R8G8B8, D3DSWAPEFFECT_DISCARD, kWidth,
       true},
      {"D16 (less depth than the window's)", D3DFMT_D16, D3DFMT_X8R8G8B8, D3DSWAPEFFECT_DISCARD,
       kWidth, false},
      {"alpha in the back buffer", D3DFMT_D24S8, D3DFMT_A8R8G8B8, D3DSWAPEFFECT_DISCARD, kWidth,
       false},
      {"copy swap effect", D3DFMT_D24S8, D3DFMT_X8R8G8B8, D3DSWAPEFFECT_COPY, kWidth, false},
      {"narrower than the window", D3DFMT_D24S8, D3DFMT_X8R8G8B8, D3DSWAPEFFECT_DISCARD, 48, false},
  };
  for (const Case& c : cases) {
    D3DPRESENT_PARAMETERS pp = Parameters(c.width, kHeight);
    pp.EnableAutoDepthStencil = c.depthStencil != D3DFMT_UNKNOWN;
    pp.AutoDepthStencilFormat = c.depthStencil;
    pp.BackBufferFormat = c.backBuffer;
    pp.SwapEffect = c.swapEffect;
    ASSERT_EQ(ResetWith(pp), D3D_OK) << c.name;
    EXPECT_EQ(plat::d3d9::PresentsWithoutCopy(m_device), c.inWindow) << c.name;
    // Red near on the left half, green far over all: the depth test keeps the red.
    const float half = float(c.width / 2) - 0.5f, right = float(c.width) - 0.5f;
    m_device->SetRenderState(D3DRS_STENCILENABLE, FALSE);
    m_device->SetRenderState(D3DRS_ZENABLE, pp.EnableAutoDepthStencil);
    m_device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    for (int frame = 0; frame < 2; ++frame) {
      m_device->Clear(0, nullptr,
                      D3DCLEAR_TARGET | (pp.EnableAutoDepthStencil ? D3DCLEAR_ZBUFFER : 0), kBlack,
                      1.0f, 0);
      DrawRect(-0.5f, -0.5f, half, 47.5f, kRed, 0.2f);
      DrawRect(-0.5f, -0.5f, right, 47.5f, kGreen, 0.8f);
      std::vector<std::uint32_t> pixels = ReadBackBuffer();
      ASSERT_EQ(pixels.size(), std::size_t(c.width) * kHeight) << c.name;
      EXPECT_EQ(Pixel(pixels, c.width / 4, 30, c.width), pp.EnableAutoDepthStencil ? kRed : kGreen)
          << c.name;
      EXPECT_EQ(Pixel(pixels, c.width * 3 / 4, 30, c.width), kGreen) << c.name;
      ASSERT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK) << c.name;
      EXPECT_EQ(plat::d3d9::PresentsWithoutCopy(m_device), c.inWindow) << c.name;
    }
  }
}

// A window whose framebuffer has no depth and stencil buffer: the back buffer and the
// automatic depth-stencil surface live in the device's own buffers, copied on Present.
class GLWindowWithoutDepthStencilTest : public GLDepthStencilTest {
 protected:
  bool WindowHasDepthStencil() const override { return false; }
};

TEST_F(GLWindowWithoutDepthStencilTest, DepthAndStencilDrawTheSameAndPresentCopies) {
  EXPECT_FALSE(plat::d3d9::PresentsWithoutCopy(m_device));
  MarkStencilAndDepth();
  DrawMasked(kGreen, 0.5f);
  ExpectScene(ReadBackBuffer(), kRed, kGreen, "drawn");
  ASSERT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  DrawMasked(kBlue, 0.3f);
  ExpectScene(ReadBackBuffer(), kRed, kBlue, "after a present");
  // Without the automatic surface the window's colour buffer is the back buffer still.
  D3DPRESENT_PARAMETERS pp = Parameters(kWidth, kHeight);
  pp.EnableAutoDepthStencil = FALSE;
  ASSERT_EQ(ResetWith(pp), D3D_OK);
  EXPECT_TRUE(plat::d3d9::PresentsWithoutCopy(m_device));
}

}  // namespace
