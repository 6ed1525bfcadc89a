// Rendering through the OpenGL backend on a hidden window, checked by reading pixels
// back through LockRect.

#include <epoxy/gl.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "tests/compat/d3d9/GLDeviceFixture.h"

// Allocations through operator new, counted so that a test can show that drawing makes
// none once its programs and layouts exist. The address sanitizer keeps its own
// operator new (the GL driver's libraries bind to it), so there the count is not kept.
static std::atomic<long> g_allocations{0};
#if defined(__SANITIZE_ADDRESS__)
// DrawingAgainAllocatesNothing reads this flag and skips itself when it is false, because
// g_allocations would then stay at 0 and a check against it would pass without showing anything.
constexpr bool kCountingAllocations = false;
#else
constexpr bool kCountingAllocations = true;

// Replacing the global operator new affects the whole test program, so the count takes in library
// and device code that allocates through it, but not direct calls to malloc. A request for 0 bytes
// asks malloc for 1, since malloc(0) may return null while operator new has to return a usable
// pointer or throw.
void* operator new(std::size_t size) {
  ++g_allocations;
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
// Forwards to the single-object form, so an array allocation is counted once and comes from malloc
// too.
void* operator new[](std::size_t size) { return operator new(size); }
// The replaced operator new takes its blocks from malloc, so each matching delete has to give them
// back with free. The sized and array forms below exist for the same reason; they must stay in
// step with operator new if its source of memory changes.
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
#endif

namespace {

using testing_compat::CountedRef;
using testing_d3d9::GLDeviceFixture;
using testing_d3d9::Near;
using testing_d3d9::ScreenVertex;

// Pixel() sets the alpha of what it returns to 0xFF, so a colour compared with its result must be
// opaque. These constants therefore serve both as draw colours and as expected values.
constexpr D3DCOLOR kBlack = 0xFF000000u;
constexpr D3DCOLOR kRed = 0xFFFF0000u;
constexpr D3DCOLOR kGreen = 0xFF00FF00u;
constexpr D3DCOLOR kBlue = 0xFF0000FFu;
constexpr D3DCOLOR kWhite = 0xFFFFFFFFu;

// Adds nothing to the fixture and only gives the tests their own suite name. SetUp runs for each
// test, so each starts with a new window, device and vertex buffer and cannot inherit render
// states from another.
class GLDeviceTest : public GLDeviceFixture {};

// Clears everything to blue, then two rectangles to red, and probes the pixels on both sides of
// the rectangles' edges.
TEST_F(GLDeviceTest, ClearFillsTheTargetAndOnlyTheGivenRectangles) {
  ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL,
                            kBlue, 1.0f, 0),
            D3D_OK);
  // The right and bottom edges of a D3DRECT are exclusive: {0, 0, 8, 4} covers x 0 to 7 and y 0 to
  // 3. That is why (7, 3) is red below while (8, 3) and (7, 4) stay blue.
  D3DRECT rects[2] = {{0, 0, 8, 4}, {40, 30, 64, 48}};
  ASSERT_EQ(m_device->Clear(2, rects, D3DCLEAR_TARGET, kRed, 1.0f, 0), D3D_OK);
  std::vector<std::uint32_t> pixels = ReadBackBuffer();
  ASSERT_EQ(pixels.size(), std::size_t(kWidth) * kHeight);
  // The first rectangle is at the top left: rows are stored top first.
  EXPECT_EQ(Pixel(pixels, 0, 0), kRed);
  EXPECT_EQ(Pixel(pixels, 7, 3), kRed);
  EXPECT_EQ(Pixel(pixels, 8, 3), kBlue);
  EXPECT_EQ(Pixel(pixels, 7, 4), kBlue);
  // These are the first and last pixels of the second rectangle, whose exclusive corner (64, 48)
  // is the end of the target. The blue pixel at (39, 47) lies just left of it.
  EXPECT_EQ(Pixel(pixels, 40, 30), kRed);
  EXPECT_EQ(Pixel(pixels, 63, 47), kRed);
  EXPECT_EQ(Pixel(pixels, 39, 47), kBlue);
}

TEST_F(GLDeviceTest, BackBufferLockOfARectangleGivesItsRowsWithPitch) {
  // Two pixels wide and one row high: only (10, 5) and (11, 5) get the colour. The area locked
  // below is larger, so it holds both cleared and untouched pixels.
  D3DRECT rect{10, 5, 12, 6};
  m_device->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);
  m_device->Clear(1, &rect, D3DCLEAR_TARGET, D3DCOLOR_XRGB(0x12, 0x34, 0x56), 1.0f, 0);
  CountedRef<IDirect3DSurface9> back;
  ASSERT_EQ(m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, back.out()), D3D_OK);
  // The locked area starts where the cleared rectangle does, so pBits must point at pixel (10, 5)
  // and not at the start of the surface.
  RECT area{10, 5, 14, 7};
  D3DLOCKED_RECT locked{};
  ASSERT_EQ(back->LockRect(&locked, &area, D3DLOCK_READONLY), D3D_OK);
  // The pitch is that of the full 64-pixel row, 256 bytes, even though the locked area is only 4
  // pixels wide. A caller must step rows by Pitch and never by the width of the area.
  EXPECT_EQ(locked.Pitch, INT(kWidth * 4));
  const auto* bytes = static_cast<const std::uint8_t*>(locked.pBits);
  // Blue, green, red, unused: the layout a screenshot writer reads.
  EXPECT_EQ(bytes[0], 0x56);
  EXPECT_EQ(bytes[1], 0x34);
  EXPECT_EQ(bytes[2], 0x12);
  EXPECT_EQ(bytes[8], 0x00);  // third pixel of the row is outside the cleared rectangle
  EXPECT_EQ(bytes[locked.Pitch + 0], 0x00);  // so is the next row
  EXPECT_EQ(back->UnlockRect(), D3D_OK);
}

// Stretches a 2x2 texture over 16x16 pixels with point sampling, so each texel becomes an 8x8
// block: red at the top left, half-transparent green at the top right, white at the bottom left
// and transparent at the bottom right.
TEST_F(GLDeviceTest, TexturedQuadBlendsWithAlphaAndCoversExactPixels) {
  m_device->Clear(0, nullptr, D3DCLEAR_TARGET, kBlue, 1.0f, 0);
  // 2x2 texture: opaque red, green at half alpha, opaque white, fully transparent.
  CountedRef<IDirect3DTexture9> texture =
      MakeTexture(2, 2, {0xFFFF0000u, 0x8000FF00u, 0xFFFFFFFFu, 0x00000000u});
  ASSERT_TRUE(texture);
  m_device->SetTexture(0, texture.get());
  // Linear filtering would mix neighbouring texels around x = 16 and y = 16, and the exact
  // comparisons at (15, 15) and (16, 8) would not hold.
  UsePointSampling();
  m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  m_device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  m_device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  m_device->SetRenderState(D3DRS_ZENABLE, FALSE);
  m_device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  // Pixel centres are on whole coordinates: edges half a pixel outside cover 8..23.
  DrawRect(7.5f, 7.5f, 23.5f, 23.5f, kWhite);
  std::vector<std::uint32_t> pixels = ReadBackBuffer();
  EXPECT_EQ(Pixel(pixels, 8, 8), kRed);
  // Green at alpha 128/255 over blue: green is 255 * 128/255 = 128 (0x80) and blue is 255 *
  // 127/255 = 127 (0x7F). Near leaves room for the rounding of the blend.
  EXPECT_TRUE(Near(Pixel(pixels, 16, 8), 0xFF00807Fu)) << std::hex << Pixel(pixels, 16, 8);
  EXPECT_EQ(Pixel(pixels, 8, 16), kWhite);
  EXPECT_EQ(Pixel(pixels, 23, 23), kBlue);  // transparent texel
  EXPECT_EQ(Pixel(pixels, 15, 15), kRed);
  // The four pixels just outside the quad, one for each side, must keep the clear colour; a shift
  // of half a pixel in the mapping from vertices to pixels would colour one of them.
  EXPECT_EQ(Pixel(pixels, 7, 8), kBlue);
  EXPECT_EQ(Pixel(pixels, 24, 8), kBlue);
  EXPECT_EQ(Pixel(pixels, 8, 7), kBlue);
  EXPECT_EQ(Pixel(pixels, 8, 24), kBlue);
  // Unbinds the texture before the local reference to it goes out of scope.
  m_device->SetTexture(0, nullptr);
}

TEST_F(GLDeviceTest, DiffuseColourModulatesTheTexture) {
  m_device->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);
  CountedRef<IDirect3DTexture9> texture = MakeTexture(1, 1, {0xFFFFFFFFu});
  ASSERT_TRUE(texture);
  m_device->SetTexture(0, texture.get());
  m_device->SetRenderState(D3DRS_ZENABLE, FALSE);
  // The texel is white, so the modulated result is the vertex colour itself. A non-grey colour
  // with three different channels also shows up swapped channels.
  DrawRect(-0.5f, -0.5f, 16.5f, 16.5f, 0xFF804020u);
  EXPECT_TRUE(Near(Pixel(ReadBackBuffer(), 4, 4), 0xFF804020u));
  m_device->SetTexture(0, nullptr);
}

// The two texels have alpha 127 and 128, on either side of the reference 127. With D3DCMP_GREATER
// the first is discarded and the second passes, so an off-by-one in the comparison or in the
// scaling of the reference is caught.
TEST_F(GLDeviceTest, AlphaTestDiscardsPixelsAtOrBelowTheReference) {
  m_device->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);
  CountedRef<IDirect3DTexture9> texture = MakeTexture(2, 1, {0x7FFFFFFFu, 0x80FFFFFFu});
  ASSERT_TRUE(texture);
  m_device->SetTexture(0, texture.get());
  UsePointSampling();
  m_device->SetRenderState(D3DRS_ZENABLE, FALSE);
  m_device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
  m_device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
  m_device->SetRenderState(D3DRS_ALPHAREF, 127);
  // The quad covers 16x8 pixels, 8 columns for each texel, so x = 2 reads the first texel and x =
  // 12 the second. Blending is off, so the surviving pixel is full white despite its alpha of 128.
  DrawRect(-0.5f, -0.5f, 15.5f, 7.5f, kWhite);
  std::vector<std::uint32_t> pixels = ReadBackBuffer();
  EXPECT_EQ(Pixel(pixels, 2, 2), kBlack);
  EXPECT_EQ(Pixel(pixels, 12, 2), kWhite);
  m_device->SetTexture(0, nullptr);
}

TEST_F(GLDeviceTest, StencilWrittenByOneDrawMasksTheNext) {
  m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, kBlack, 1.0f,
                  0);
  // Edges at 9.5 and 19.5 take in the pixel centres 10 to 19. MarkStencil turns the depth test off
  // and writes 1 into the stencil with colour writes masked, then turns colour writes on again for
  // the next draw.
  MarkStencil(9.5f, 9.5f, 19.5f, 19.5f);
  // Must follow MarkStencil, which leaves the comparison at ALWAYS; from here on only pixels whose
  // stencil equals 1 are drawn.
  TestStencil();
  DrawRect(-0.5f, -0.5f, 63.5f, 47.5f, kRed);
  std::vector<std::uint32_t> pixels = ReadBackBuffer();
  EXPECT_EQ(Pixel(pixels, 10, 10), kRed);
  EXPECT_EQ(Pixel(pixels, 19, 19), kRed);
  EXPECT_EQ(Pixel(pixels, 20, 19), kBlack);
  EXPECT_EQ(Pixel(pixels, 5, 5), kBlack);  // the mask draw itself wrote no colour
}

TEST_F(GLDeviceTest, DepthRunsFromZeroAtTheNearPlaneToOne) {
  m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlack, 1.0f, 0);
  m_device->SetRenderState(D3DRS_ZENABLE, TRUE);
  m_device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
  // Red lies near at 0.2 on the left half, x 0 to 31. The green drawn next at 0.8 covers
  // everything, but fails LESSEQUAL against 0.2 on the left and passes against the cleared 1.0 on
  // the right.
  DrawRect(-0.5f, -0.5f, 31.5f, 47.5f, kRed, 0.2f);
  DrawRect(-0.5f, -0.5f, 63.5f, 47.5f, kGreen, 0.8f);
  std::vector<std::uint32_t> pixels = ReadBackBuffer();
  EXPECT_EQ(Pixel(pixels, 10, 10), kRed);
  EXPECT_EQ(Pixel(pixels, 40, 10), kGreen);
  // Cleared to 0.5, depth 0.8 fails and 0.2 passes.
  m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlack, 0.5f, 0);
  // The order is reversed here, so the outcome depends on the clear value: 0.8 is greater than 0.5
  // and leaves the right half black, while 0.2 is less and puts red on the left. A depth range of
  // -1 to 1 passed on unscaled would not line up with the clear value.
  DrawRect(-0.5f, -0.5f, 63.5f, 47.5f, kGreen, 0.8f);
  DrawRect(-0.5f, -0.5f, 31.5f, 47.5f, kRed, 0.2f);
  pixels = ReadBackBuffer();
  EXPECT_EQ(Pixel(pixels, 10, 10), kRed);
  EXPECT_EQ(Pixel(pixels, 40, 10), kBlack);
}

TEST_F(GLDeviceTest, CullModeClockwiseRemovesTrianglesClockwiseOnScreen) {
  // The triangles share one depth, so turning the depth test off leaves culling as the only thing
  // that can remove them.
  m_device->SetRenderState(D3DRS_ZENABLE, FALSE);
  struct Case {
    DWORD cull;
    bool clockwiseDrawn;
    bool counterClockwiseDrawn;
  } cases[] = {{D3DCULL_NONE, true, true}, {D3DCULL_CW, false, true}, {D3DCULL_CCW, true, false}};
  // Both windings go into a single draw, so each mode is judged on what it keeps as well as on
  // what it removes.
  for (const Case& c : cases) {
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);
    m_device->SetRenderState(D3DRS_CULLMODE, c.cull);
    // Clockwise as seen on screen (y grows downwards) on the left, the reverse on the right.
    DrawTriangles({{2, 2, 0.5f, 1, kRed, 0, 0},
                   {20, 2, 0.5f, 1, kRed, 0, 0},
                   {2, 20, 0.5f, 1, kRed, 0, 0},
                   {40, 2, 0.5f, 1, kGreen, 0, 0},
                   {40, 20, 0.5f, 1, kGreen, 0, 0},
                   {58, 2, 0.5f, 1, kGreen, 0, 0}});
    std::vector<std::uint32_t> pixels = ReadBackBuffer();
    // Each comparison yields a bool to set against the table, so a pixel of any colour other than
    // the expected one counts as not drawn. The probes (5, 5) and (43, 5) lie well inside their
    // triangles, away from edge rules.
    EXPECT_EQ(Pixel(pixels, 5, 5) == kRed, c.clockwiseDrawn) << "cull " << c.cull;
    EXPECT_EQ(Pixel(pixels, 43, 5) == kGreen, c.counterClockwiseDrawn) << "cull " << c.cull;
  }
}

// Renders into a 16x16 single-channel float texture, reads the floats back through a lock, then
// samples the same texture into the back buffer. It covers both the writing and the reading side
// of the format.
TEST_F(GLDeviceTest, RendersIntoAFloatTargetAndSamplesIt) {
  CountedRef<IDirect3DTexture9> target;
  ASSERT_EQ(m_device->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_R32F, D3DPOOL_DEFAULT,
                                    target.out(), nullptr),
            D3D_OK);
  CountedRef<IDirect3DSurface9> surface;
  ASSERT_EQ(target->GetSurfaceLevel(0, surface.out()), D3D_OK);
  CountedRef<IDirect3DSurface9> back;
  // Keeps the current target so that it can be bound again below, once drawing into the float
  // texture is finished.
  ASSERT_EQ(m_device->GetRenderTarget(0, back.out()), D3D_OK);

  ASSERT_EQ(m_device->SetRenderTarget(0, surface.get()), D3D_OK);
  // Cleared white, a float target holds 1.0; then a quad writes 0.25 (red 64/255) on the left.
  ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, kWhite, 1.0f, 0), D3D_OK);
  m_device->SetRenderState(D3DRS_ZENABLE, FALSE);
  // Covers x 0 to 7 on each row and leaves x 8 to 15 at the cleared 1.0. Red is 0x40 = 64, so the
  // stored value should be 64/255, about 0.251; only the red channel has somewhere to go.
  DrawRect(-0.5f, -0.5f, 7.5f, 15.5f, 0xFF400000u);

  D3DLOCKED_RECT locked{};
  ASSERT_EQ(target->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
  const auto* row = static_cast<const float*>(locked.pBits);
  EXPECT_NEAR(row[0], 64.0f / 255.0f, 1e-3f);
  EXPECT_NEAR(row[15], 1.0f, 1e-6f);
  // The lock has to end before the texture is used again, and row points into locked memory, so it
  // must not be read after this.
  target->UnlockRect(0);

  // The texture stops being the render target before it is bound for sampling, since drawing from
  // a texture into itself has no defined result.
  ASSERT_EQ(m_device->SetRenderTarget(0, back.get()), D3D_OK);
  m_device->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);
  m_device->SetTexture(0, target.get());
  UsePointSampling();
  DrawRect(-0.5f, -0.5f, 15.5f, 15.5f, kWhite);
  std::vector<std::uint32_t> pixels = ReadBackBuffer();
  // A single-channel texture reads (r, 1, 1, 1), as on Direct3D.
  EXPECT_TRUE(Near(Pixel(pixels, 2, 2), 0xFF40FFFFu)) << std::hex << Pixel(pixels, 2, 2);
  // Column 12 was only cleared, so red reads 1.0 there and the result is white. The quad is 16x16
  // like the texture, which makes one texel land on one pixel.
  EXPECT_EQ(Pixel(pixels, 12, 2), kWhite);
  m_device->SetTexture(0, nullptr);
}

// Copies the back buffer one to one into a texture of the same size, then scales part of that
// texture back up. The last call checks that a source rectangle outside its surface is refused.
TEST_F(GLDeviceTest, StretchRectCopiesAndScalesBetweenTargets) {
  CountedRef<IDirect3DSurface9> copySurface;
  CountedRef<IDirect3DTexture9> copy = MakeTarget(kWidth, kHeight, &copySurface);
  ASSERT_TRUE(copy);
  CountedRef<IDirect3DSurface9> back;
  ASSERT_EQ(m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, back.out()), D3D_OK);

  D3DRECT topLeft{0, 0, 32, 24};
  m_device->Clear(0, nullptr, D3DCLEAR_TARGET, kBlue, 1.0f, 0);
  m_device->Clear(1, &topLeft, D3DCLEAR_TARGET, kRed, 1.0f, 0);
  ASSERT_EQ(m_device->StretchRect(back.get(), nullptr, copySurface.get(), nullptr, D3DTEXF_NONE),
            D3D_OK);
  std::vector<std::uint32_t> copied = ReadSurface(copySurface.get());
  EXPECT_EQ(Pixel(copied, 0, 0), kRed);
  EXPECT_EQ(Pixel(copied, 40, 30), kBlue);

  // The red quarter stretched over the whole back buffer.
  m_device->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);
  RECT quarter{0, 0, 32, 24};
  ASSERT_EQ(m_device->StretchRect(copySurface.get(), &quarter, back.get(), nullptr, D3DTEXF_LINEAR),
            D3D_OK);
  std::vector<std::uint32_t> pixels = ReadBackBuffer();
  EXPECT_EQ(Pixel(pixels, 0, 0), kRed);
  // The scale is 2 in both directions: the centre of pixel 60 maps to 60.5 / 2 = 30.25 in the
  // source, where both texels that linear filtering blends are still red.
  EXPECT_EQ(Pixel(pixels, 60, 44), kRed);  // (linear filtering may blend the very last pixels)

  // The surface is 64 pixels wide, so a right edge of 65 reaches one pixel too far. The call must
  // fail and not clip the rectangle silently.
  RECT outside{0, 0, 65, 10};
  EXPECT_EQ(m_device->StretchRect(copySurface.get(), &outside, back.get(), nullptr, D3DTEXF_NONE),
            D3DERR_INVALIDCALL);
}

TEST_F(GLDeviceTest, CompressedTextureDrawsItsDecodedColours) {
  // One DXT1 block: end points pure red and pure blue, the first row red, the rest blue.
  const std::uint8_t block[8] = {0x00, 0xF8, 0x1F, 0x00, 0x00, 0x55, 0x55, 0x55};
  CountedRef<IDirect3DTexture9> texture;
  ASSERT_EQ(
      m_device->CreateTexture(4, 4, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, texture.out(), nullptr),
      D3D_OK);
  D3DLOCKED_RECT locked{};
  ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
  // A 4x4 DXT1 level is one block of 8 bytes, so a single copy fills it and the pitch plays no
  // part. A larger level would have to be copied one row of blocks at a time.
  std::memcpy(locked.pBits, block, sizeof block);
  texture->UnlockRect(0);
  m_device->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);
  m_device->SetTexture(0, texture.get());
  UsePointSampling();
  m_device->SetRenderState(D3DRS_ZENABLE, FALSE);
  // Draws the 4x4 texture at one texel to one pixel. White vertices leave the decoded colours
  // unchanged, so they can be compared exactly.
  DrawRect(-0.5f, -0.5f, 3.5f, 3.5f, kWhite);
  std::vector<std::uint32_t> pixels = ReadBackBuffer();
  EXPECT_EQ(Pixel(pixels, 0, 0), kRed);
  EXPECT_EQ(Pixel(pixels, 3, 0), kRed);
  EXPECT_EQ(Pixel(pixels, 0, 1), kBlue);
  EXPECT_EQ(Pixel(pixels, 3, 3), kBlue);
  m_device->SetTexture(0, nullptr);
}

TEST_F(GLDeviceTest, PresentShowsTheBackBufferAndKeepsIt) {
  m_device->Clear(0, nullptr, D3DCLEAR_TARGET, kGreen, 1.0f, 0);
  // An empty scene between the clear and Present must leave the target as the clear left it.
  ASSERT_EQ(m_device->BeginScene(), D3D_OK);
  ASSERT_EQ(m_device->EndScene(), D3D_OK);
  EXPECT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  EXPECT_EQ(Pixel(ReadBackBuffer(), 1, 1), kGreen);
}

// Present holds the caller back, as a swap chain does, until no more than two presented
// frames wait to be drawn: the drawing issued before a frame is done once the second
// Present after it has returned. A hidden window's swap itself waits for nothing, so
// without the limit a caller queues frames without bound and the window's close waits
// until all of them are drawn. The frames are large and heavy, so that drawing one takes
// the driver far longer than issuing it; they are drawn in the window, whose Present copies
// nothing, and their vertices are written once, since a copy from the frame or a write into
// a buffer still being drawn from may itself wait for the drawing.
TEST_F(GLDeviceTest, PresentWaitsUntilAtMostTwoPresentedFramesAreStillBeingDrawn) {
  // The window grows together with the back buffer because a back buffer of another size than the
  // window is presented through a copy, which the check below rules out.
  plat::SetWindowSize(m_window, 1024, 1024);
  ASSERT_EQ(ResetWith(Parameters(1024, 1024)), D3D_OK);
  ASSERT_TRUE(plat::d3d9::PresentsWithoutCopy(m_device));
  CountedRef<IDirect3DVertexBuffer9> quad;
  // Made after the reset, and in the managed pool, apart from the fixture's m_quads. It is filled
  // once and only read from then on.
  ASSERT_EQ(
      m_device->CreateVertexBuffer(sizeof(ScreenVertex) * 6, D3DUSAGE_WRITEONLY,
                                   testing_d3d9::kScreenFvf, D3DPOOL_MANAGED, quad.out(), nullptr),
      D3D_OK);
  const ScreenVertex a{-0.5f, -0.5f, 0.5f, 1.0f, kRed, 0.0f, 0.0f};
  const ScreenVertex b{1023.5f, -0.5f, 0.5f, 1.0f, kBlue, 1.0f, 0.0f};
  const ScreenVertex c{1023.5f, 1023.5f, 0.5f, 1.0f, kRed, 1.0f, 1.0f};
  const ScreenVertex d{-0.5f, 1023.5f, 0.5f, 1.0f, kBlue, 0.0f, 1.0f};
  const ScreenVertex corners[6] = {a, b, c, a, c, d};
  void* data = nullptr;
  ASSERT_EQ(quad->Lock(0, 0, &data, 0), D3D_OK);
  std::memcpy(data, corners, sizeof corners);
  ASSERT_EQ(quad->Unlock(), D3D_OK);
  ASSERT_EQ(m_device->SetFVF(testing_d3d9::kScreenFvf), D3D_OK);
  ASSERT_EQ(m_device->SetStreamSource(0, quad.get(), 0, sizeof(ScreenVertex)), D3D_OK);
  // One fence for each frame, indexed by frame number, so that a later iteration can ask about an
  // earlier frame.
  std::vector<GLsync> issued;
  for (int frame = 0; frame < 8; ++frame) {
    // The raw GL call relies on the device's context being current on this thread. The fence goes
    // in ahead of the frame's own drawing, so fence n is passed when the work issued before frame
    // n is complete.
    issued.push_back(glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0));
    ASSERT_NE(issued.back(), nullptr);
    ASSERT_EQ(m_device->BeginScene(), D3D_OK);
    // Each layer covers 1024 x 1024 pixels, so 48 of them make about 50 million pixels to draw
    // from only 48 short calls.
    for (int layer = 0; layer < 48; ++layer) m_device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2);
    ASSERT_EQ(m_device->EndScene(), D3D_OK);
    ASSERT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    // A wait of no time only asks whether the fence has been passed.
    if (frame >= 2) {
      // After frame 5 is presented, for example, fence 3 must already be signalled, which means
      // that frames 0 to 2 have been drawn. Frames 0 and 1 have no fence two places back, so the
      // check starts at 2. GL_TIMEOUT_EXPIRED here would mean that Present returned too early.
      EXPECT_EQ(glClientWaitSync(issued[size_t(frame - 2)], 0, 0), GLenum(GL_ALREADY_SIGNALED))
          << "frame " << frame - 2 << " after frame " << frame << " was presented";
    }
  }
  for (GLsync fence : issued) glDeleteSync(fence);
  // Takes the local vertex buffer off the stream before its reference goes away at the end of the
  // test.
  m_device->SetStreamSource(0, nullptr, 0, 0);
}

// The order a frame loop follows when the device is lost, and drawing afterwards.
TEST_F(GLDeviceTest, ForcedLossNeedsDefaultPoolReleasedBeforeResetAndRendersAfter) {
  CountedRef<IDirect3DTexture9> target;
  ASSERT_EQ(m_device->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                    D3DPOOL_DEFAULT, target.out(), nullptr),
            D3D_OK);
  CountedRef<IDirect3DTexture9> managed = MakeTexture(1, 1, {0xFFFFFFFFu});
  ASSERT_TRUE(managed);
  // Records which callback ran and when, so the sequence can be compared as a whole at the end.
  std::vector<std::string> order;
  // Runs on each frame that finds the device not ready, so it is called again after the resources
  // are already gone; resetting an empty reference must therefore be harmless. Both objects are in
  // the default pool, which Reset requires to be released.
  auto onLost = [&]() {
    order.push_back("lost");
    target.reset();
    m_quads.reset();
  };
  // Makes the default-pool resources again with the same arguments as before. The managed texture
  // is left out on purpose: it must come through the reset by itself.
  auto onReset = [&]() {
    order.push_back("reset");
    m_device->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                            target.out(), nullptr);
    m_device->CreateVertexBuffer(sizeof(ScreenVertex) * 6 * 64,
                                 D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, testing_d3d9::kScreenFvf,
                                 D3DPOOL_DEFAULT, m_quads.out(), nullptr);
  };
  // One frame of the engine's loop: repair, then draw and present.
  auto frame = [&]() {
    HRESULT level = m_device->TestCooperativeLevel();
    // While the level is D3DERR_DEVICELOST the frame gives up early, because a reset cannot
    // succeed yet. Any other failure goes on to Reset, and resources are released before it in
    // both cases.
    if (level != D3D_OK) {
      onLost();
      if (level == D3DERR_DEVICELOST) return std::string("lost");
      // Reset takes a pointer through which it may write, so it gets a copy and the fixture's
      // parameters keep their values.
      D3DPRESENT_PARAMETERS pp = m_parameters;
      if (m_device->Reset(&pp) != D3D_OK) return std::string("reset failed");
      onReset();
    }
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, kRed, 1.0f, 0);
    return std::string(m_device->Present(nullptr, nullptr, nullptr, nullptr) == D3D_OK
                           ? "drawn"
                           : "present failed");
  };

  EXPECT_EQ(frame(), "drawn");
  // With the argument 2, the next two calls of TestCooperativeLevel report the device as lost and
  // the third lets the frame reset it. The Present in between fails but does not use up one of the
  // two.
  ASSERT_EQ(plat::d3d9::LoseDevice(m_device, 2), D3D_OK);
  EXPECT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
  EXPECT_EQ(frame(), "lost");
  EXPECT_EQ(frame(), "lost");
  EXPECT_EQ(frame(), "drawn");
  // The two lost frames each record "lost". The third releases once more before its Reset, which
  // explains the third "lost" ahead of the single "reset".
  EXPECT_EQ(order, (std::vector<std::string>{"lost", "lost", "lost", "reset"}));
  EXPECT_TRUE(plat::d3d9::PresentsWithoutCopy(m_device));

  // Drawing works after the reset, managed textures included.
  m_device->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);
  // This texture was created before the loss and not touched since. Its white texel times blue
  // vertices gives blue only if its contents survived.
  m_device->SetTexture(0, managed.get());
  m_device->SetRenderState(D3DRS_ZENABLE, FALSE);
  DrawRect(-0.5f, -0.5f, 4.5f, 4.5f, kBlue);
  EXPECT_EQ(Pixel(ReadBackBuffer(), 2, 2), kBlue);
  m_device->SetTexture(0, nullptr);
}

// A reference to the back buffer blocks Reset just as a default-pool resource does. The refusal
// must leave the device in a state from which a second attempt can succeed.
TEST_F(GLDeviceTest, ResetIsRefusedWhileDefaultPoolResourcesAreHeld) {
  CountedRef<IDirect3DSurface9> back;
  ASSERT_EQ(m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, back.out()), D3D_OK);
  plat::d3d9::LoseDevice(m_device, 0);
  D3DPRESENT_PARAMETERS pp = Parameters(32, 16);
  // With the fixture's buffer gone, the back buffer reference is the only thing left that can make
  // Reset fail.
  m_quads.reset();
  EXPECT_EQ(m_device->Reset(&pp), D3DERR_INVALIDCALL);
  // The failed attempt changes nothing: the device still asks for a reset, and does not report
  // itself as working or as lost.
  EXPECT_EQ(m_device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  back.reset();
  ASSERT_EQ(m_device->Reset(&pp), D3D_OK);
  EXPECT_EQ(m_device->TestCooperativeLevel(), D3D_OK);
  // The old surface was released, so the back buffer is fetched again; its description must show
  // the new size of 32 x 16.
  ASSERT_EQ(m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, back.out()), D3D_OK);
  D3DSURFACE_DESC desc{};
  back->GetDesc(&desc);
  EXPECT_EQ(desc.Width, 32u);
  EXPECT_EQ(desc.Height, 16u);
  m_device->Clear(0, nullptr, D3DCLEAR_TARGET, kGreen, 1.0f, 0);
  std::vector<std::uint32_t> pixels = ReadSurface(back.get());
  ASSERT_EQ(pixels.size(), 32u * 16u);
  // The row width of 32 has to be passed because Pixel assumes 64 otherwise. Index 15 * 32 + 31 =
  // 511 is the last pixel of the surface.
  EXPECT_EQ(Pixel(pixels, 31, 15, 32), kGreen);
}

TEST_F(GLDeviceTest, CursorCallsReachTheWindowsPointer) {
  CountedRef<IDirect3DTexture9> image = MakeTexture(2, 2, {kRed, kGreen, kBlue, kWhite});
  ASSERT_TRUE(image);
  CountedRef<IDirect3DSurface9> surface;
  ASSERT_EQ(image->GetSurfaceLevel(0, surface.out()), D3D_OK);
  // Offscreen displays have no colour pointers; a display that has them takes the image.
  const HRESULT taken = m_device->SetCursorProperties(1, 1, surface.get());
  EXPECT_TRUE(taken == D3D_OK || taken == D3DERR_NOTAVAILABLE) << taken;
  // The hot spot must lie inside the 2x2 image, so 0 and 1 are the valid coordinates and x = 2 is
  // refused. This result does not depend on whether the display has colour pointers.
  EXPECT_EQ(m_device->SetCursorProperties(2, 0, surface.get()), D3DERR_INVALIDCALL);
  surface.reset();
  image.reset();

  CountedRef<IDirect3DTexture9> opaque;
  ASSERT_EQ(
      m_device->CreateTexture(2, 2, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, opaque.out(), nullptr),
      D3D_OK);
  ASSERT_EQ(opaque->GetSurfaceLevel(0, surface.out()), D3D_OK);
  // The same size with a valid hot spot, but in a format without alpha: only the format can be the
  // reason for the refusal.
  EXPECT_EQ(m_device->SetCursorProperties(0, 0, surface.get()), D3DERR_INVALIDCALL);
  surface.reset();
  opaque.reset();

  m_device->ShowCursor(FALSE);
  // Checks the effect through the window layer and not through the device, which shows that the
  // call went beyond the device's own state.
  EXPECT_FALSE(plat::IsSystemCursorShown());
  m_device->ShowCursor(TRUE);
  EXPECT_TRUE(plat::IsSystemCursorShown());

  m_device->SetCursorPosition(20, 30, 0);
  int32_t x = 0, y = 0;
  // Reads the position back relative to the window; it must match the numbers given to the device.
  plat::GetCursorPosition(m_window, &x, &y);
  EXPECT_EQ(x, 20);
  EXPECT_EQ(y, 30);
}

TEST_F(GLDeviceTest, PresentationIntervalSetsTheWindowsSwapInterval) {
  // The device of the fixture presents immediately.
  EXPECT_EQ(plat::GLSwapInterval(), 0);
  // This test calls Reset directly and not through ResetWith, so it has to release the
  // default-pool buffer itself. Nothing is drawn afterwards, so the buffer is not made again.
  m_quads.reset();
  struct Case {
    UINT interval;
    int swapInterval;
  } cases[] = {{D3DPRESENT_INTERVAL_ONE, 1},
               {D3DPRESENT_INTERVAL_IMMEDIATE, 0},
               {D3DPRESENT_INTERVAL_DEFAULT, 1},
               {D3DPRESENT_INTERVAL_TWO, 2},
               {D3DPRESENT_INTERVAL_IMMEDIATE, 0}};
  // The order of the cases matters. D3DPRESENT_INTERVAL_ONE comes first, so a driver without
  // vertical sync is found in the first round, and the closing IMMEDIATE shows that the interval
  // also goes back from 2 to 0.
  for (const Case& c : cases) {
    D3DPRESENT_PARAMETERS pp = Parameters(kWidth, kHeight);
    pp.PresentationInterval = c.interval;
    ASSERT_EQ(m_device->Reset(&pp), D3D_OK);
    int swapInterval = plat::GLSwapInterval();
    // A driver without vertical sync keeps 0: the window has nothing to wait for.
    if (c.swapInterval == 1 && swapInterval == 0) GTEST_SKIP() << "no vertical sync here";
    EXPECT_EQ(swapInterval, c.swapInterval) << c.interval;
    EXPECT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  }
}

// Each fixed-function state combination the engine draws with, into an A8R8G8B8 target
// so that alpha reads back too: texture 0x80FF8040, diffuse 0xC0204080, factor 0x40808080.
TEST_F(GLDeviceTest, FixedFunctionStatesGiveTheirPixels) {
  // Left in the target wherever the alpha test discards the quad, so it is also the expected value
  // of the cases that must fail. None of the blended results equals it.
  constexpr std::uint32_t kClear = 0x11223344u;
  constexpr DWORD kTex = D3DTA_TEXTURE, kDiffuse = D3DTA_DIFFUSE, kCurrent = D3DTA_CURRENT,
                  kFactor = D3DTA_TFACTOR;
  struct Case {
    const char* name;
    // D3DTA_CURRENT in stage 0 means the diffuse colour, as there is no earlier stage. In
    // "modulate", red is 255 * 32 / 255 = 32 (0x20), green is 128 * 64 / 255 = 32, and alpha is
    // 128 * 192 / 255 = 96 (0x60), which gives 0x60202020.
    DWORD colorOp, colorArg1, colorArg2, alphaOp, alphaArg1, alphaArg2;
    // False binds no texture, and the texture argument then reads as opaque white: "no texture"
    // keeps the diffuse colour and gets alpha 0xFF.
    bool texture;
    DWORD alphaFunc;  // 0: no alpha test
    DWORD alphaRef;
    // True draws vertices already in pixels through DrawRect; false sends them through the three
    // matrices. The two "modulate" cases expect the same pixel either way.
    bool pretransformed;
    // Sums saturate: in "add", red 0xFF + 0x20 stays 0xFF, while green 0x80 + 0x40 gives 0xC0.
    // With the colour stage disabled, the diffuse alpha comes through too, although the alpha
    // operation selects the texture.
    std::uint32_t expected;
  } cases[] = {
      {"modulate", D3DTOP_MODULATE, kTex, kCurrent, D3DTOP_MODULATE, kTex, kDiffuse, true, 0, 0,
       true, 0x60202020u},
      {"modulate, transformed", D3DTOP_MODULATE, kTex, kCurrent, D3DTOP_MODULATE, kTex, kDiffuse,
       true, 0, 0, false, 0x60202020u},
      {"select texture", D3DTOP_SELECTARG1, kTex, kCurrent, D3DTOP_SELECTARG1, kTex, kCurrent, true,
       0, 0, true, 0x80FF8040u},
      {"select diffuse", D3DTOP_SELECTARG1, kDiffuse, kTex, D3DTOP_SELECTARG1, kDiffuse, kTex, true,
       0, 0, true, 0xC0204080u},
      {"select current", D3DTOP_SELECTARG2, kTex, kCurrent, D3DTOP_SELECTARG2, kTex, kCurrent, true,
       0, 0, false, 0xC0204080u},
      {"texture colour, diffuse alpha", D3DTOP_SELECTARG1, kTex, kCurrent, D3DTOP_SELECTARG1,
       kDiffuse, kTex, true, 0, 0, true, 0xC0FF8040u},
      {"modulate factor", D3DTOP_MODULATE, kTex, kFactor, D3DTOP_MODULATE, kFactor, kTex, true, 0,
       0, true, 0x20804020u},
      {"no texture", D3DTOP_MODULATE, kTex, kCurrent, D3DTOP_SELECTARG1, kTex, kCurrent, false, 0,
       0, true, 0xFF204080u},
      {"colour stage off", D3DTOP_DISABLE, kTex, kCurrent, D3DTOP_SELECTARG1, kTex, kCurrent, true,
       0, 0, true, 0xC0204080u},
      {"add", D3DTOP_ADD, kTex, kDiffuse, D3DTOP_SELECTARG1, kTex, kCurrent, true, 0, 0, true,
       0x80FFC0C0u},
      {"modulate 2x", D3DTOP_MODULATE2X, kTex, kDiffuse, D3DTOP_SELECTARG2, kTex, kDiffuse, true, 0,
       0, true, 0xC0404040u},
      // Alpha test of the texture's alpha (128) against the reference.
      {"alpha never", D3DTOP_SELECTARG1, kTex, kCurrent, D3DTOP_SELECTARG1, kTex, kCurrent, true,
       D3DCMP_NEVER, 128, true, kClear},
      {"alpha less", D3DTOP_SELECTARG1, kTex, kCurrent, D3DTOP_SELECTARG1, kTex, kCurrent, true,
       D3DCMP_LESS, 128, true, kClear},
      {"alpha less passes", D3DTOP_SELECTARG1, kTex, kCurrent, D3DTOP_SELECTARG1, kTex, kCurrent,
       true, D3DCMP_LESS, 129, true, 0x80FF8040u},
      {"alpha equal", D3DTOP_SELECTARG1, kTex, kCurrent, D3DTOP_SELECTARG1, kTex, kCurrent, true,
       D3DCMP_EQUAL, 128, false, 0x80FF8040u},
      {"alpha less-equal", D3DTOP_SELECTARG1, kTex, kCurrent, D3DTOP_SELECTARG1, kTex, kCurrent,
       true, D3DCMP_LESSEQUAL, 128, true, 0x80FF8040u},
      {"alpha greater", D3DTOP_SELECTARG1, kTex, kCurrent, D3DTOP_SELECTARG1, kTex, kCurrent, true,
       D3DCMP_GREATER, 128, true, kClear},
      {"alpha greater passes", D3DTOP_SELECTARG1, kTex, kCurrent, D3DTOP_SELECTARG1, kTex, kCurrent,
       true, D3DCMP_GREATER, 127, true, 0x80FF8040u},
      {"alpha not equal", D3DTOP_SELECTARG1, kTex, kCurrent, D3DTOP_SELECTARG1, kTex, kCurrent,
       true, D3DCMP_NOTEQUAL, 128, true, kClear},
      {"alpha greater-equal", D3DTOP_SELECTARG1, kTex, kCurrent, D3DTOP_SELECTARG1, kTex, kCurrent,
       true, D3DCMP_GREATEREQUAL, 128, true, 0x80FF8040u},
      {"alpha always", D3DTOP_SELECTARG1, kTex, kCurrent, D3DTOP_SELECTARG1, kTex, kCurrent, true,
       D3DCMP_ALWAYS, 255, true, 0x80FF8040u},
  };
  CountedRef<IDirect3DSurface9> surface;
  CountedRef<IDirect3DTexture9> target = MakeTarget(16, 16, &surface);
  ASSERT_TRUE(target);
  CountedRef<IDirect3DTexture9> texture = MakeTexture(1, 1, {0x80FF8040u});
  ASSERT_TRUE(texture);
  CountedRef<IDirect3DVertexBuffer9> transformed;
  // The member order must match D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1, the format set before
  // drawing: position, colour, texture coordinates. There is no rhw, which is what marks these
  // vertices as not yet transformed.
  struct Vertex {
    float x, y, z;
    D3DCOLOR colour;
    float u, v;
  };
  ASSERT_EQ(m_device->CreateVertexBuffer(sizeof(Vertex) * 6, 0, 0, D3DPOOL_MANAGED,
                                         transformed.out(), nullptr),
            D3D_OK);
  void* data = nullptr;
  transformed->Lock(0, 0, &data, 0);
  // With identity matrices these are clip coordinates, so -1 to 1 spans the whole target, and y =
  // 1 is the top. The colour is the same diffuse value that the other branch passes to DrawRect.
  const Vertex corners[6] = {{-1, 1, 0.5f, 0xC0204080u, 0, 0}, {1, 1, 0.5f, 0xC0204080u, 1, 0},
                             {1, -1, 0.5f, 0xC0204080u, 1, 1}, {-1, 1, 0.5f, 0xC0204080u, 0, 0},
                             {1, -1, 0.5f, 0xC0204080u, 1, 1}, {-1, -1, 0.5f, 0xC0204080u, 0, 1}};
  std::memcpy(data, corners, sizeof corners);
  transformed->Unlock();
  D3DMATRIX identity{};
  identity._11 = identity._22 = identity._33 = identity._44 = 1.0f;
  m_device->SetTransform(D3DTS_WORLD, &identity);
  m_device->SetTransform(D3DTS_VIEW, &identity);
  m_device->SetTransform(D3DTS_PROJECTION, &identity);
  m_device->SetRenderTarget(0, surface.get());
  // Takes the automatic depth-stencil surface off the device, so the small colour target is drawn
  // to alone.
  m_device->SetDepthStencilSurface(nullptr);
  m_device->SetRenderState(D3DRS_ZENABLE, FALSE);
  m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  m_device->SetRenderState(D3DRS_TEXTUREFACTOR, 0x40808080u);
  UsePointSampling();
  // Each round sets every stage and alpha-test state that the table varies, so no case depends on
  // the one before it.
  for (const Case& c : cases) {
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, kClear, 1.0f, 0);
    m_device->SetTexture(0, c.texture ? texture.get() : nullptr);
    m_device->SetTextureStageState(0, D3DTSS_COLOROP, c.colorOp);
    m_device->SetTextureStageState(0, D3DTSS_COLORARG1, c.colorArg1);
    m_device->SetTextureStageState(0, D3DTSS_COLORARG2, c.colorArg2);
    m_device->SetTextureStageState(0, D3DTSS_ALPHAOP, c.alphaOp);
    m_device->SetTextureStageState(0, D3DTSS_ALPHAARG1, c.alphaArg1);
    m_device->SetTextureStageState(0, D3DTSS_ALPHAARG2, c.alphaArg2);
    // D3DCMP values start at 1, which leaves 0 free to mean that the test is off. The function is
    // still set to ALWAYS then, so the comparison of an earlier case does not linger.
    m_device->SetRenderState(D3DRS_ALPHATESTENABLE, c.alphaFunc != 0);
    m_device->SetRenderState(D3DRS_ALPHAFUNC, c.alphaFunc != 0 ? c.alphaFunc : D3DCMP_ALWAYS);
    m_device->SetRenderState(D3DRS_ALPHAREF, c.alphaRef);
    if (c.pretransformed) {
      DrawRect(-0.5f, -0.5f, 15.5f, 15.5f, 0xC0204080u);
    } else {
      // DrawRect sets its own vertex format and stream, so this branch has to set both again
      // whenever it follows a pretransformed case.
      m_device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
      m_device->SetStreamSource(0, transformed.get(), 0, sizeof(Vertex));
      ASSERT_EQ(m_device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
    }
    std::vector<std::uint32_t> pixels = ReadSurface(surface.get());
    ASSERT_EQ(pixels.size(), 256u);
    // Compares the raw value of the centre pixel (8, 8) and does not go through Pixel(), which
    // would overwrite the alpha that these cases are about.
    EXPECT_TRUE(Near(pixels[8 * 16 + 8], c.expected, 2))
        << c.name << ": " << std::hex << pixels[8 * 16 + 8] << " not " << c.expected;
    // The first and last pixels agree only if the quad reached both corners of the target, or was
    // discarded as a whole. This catches a half-pixel offset between the two ways of drawing.
    EXPECT_EQ(pixels[0], pixels[15 * 16 + 15]) << c.name;
  }
  m_device->SetTexture(0, nullptr);
  m_device->SetRenderTarget(0, nullptr);
  // Binds the back buffer again so that the local texture is no longer the render target when its
  // references are released.
  CountedRef<IDirect3DSurface9> back;
  ASSERT_EQ(m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, back.out()), D3D_OK);
  m_device->SetRenderTarget(0, back.get());
}

// A dynamic buffer filled section by section as a sprite batcher fills it: locks that do
// not overwrite what earlier draws read, then a discard when it wraps. Every draw shows
// its own section's vertices.
TEST_F(GLDeviceTest, DynamicBufferSectionsDrawWhatEachLockWrote) {
  m_device->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);
  m_device->SetRenderState(D3DRS_ZENABLE, FALSE);
  m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  // Room for three sections of six vertices. Five quads then use sections 0, 1, 2, 0, 1, so the
  // buffer wraps once.
  CountedRef<IDirect3DVertexBuffer9> ring;
  ASSERT_EQ(m_device->CreateVertexBuffer(
                sizeof(ScreenVertex) * 6 * 3, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                testing_d3d9::kScreenFvf, D3DPOOL_DEFAULT, ring.out(), nullptr),
            D3D_OK);
  m_device->SetFVF(testing_d3d9::kScreenFvf);
  m_device->SetStreamSource(0, ring.get(), 0, sizeof(ScreenVertex));
  const D3DCOLOR colours[5] = {kRed, kGreen, kBlue, kWhite, 0xFF808080u};
  for (int quad = 0; quad < 5; ++quad) {
    const UINT section = UINT(quad % 3);
    // Each quad is 8 pixels wide and follows the previous one: quad 3 runs from 23.5 to 31.5 and
    // covers x 24 to 31.
    const float x0 = float(quad * 8) - 0.5f, x1 = x0 + 8.0f;
    const ScreenVertex c[4] = {{x0, -0.5f, 0.5f, 1.0f, colours[quad], 0, 0},
                               {x1, -0.5f, 0.5f, 1.0f, colours[quad], 1, 0},
                               {x1, 7.5f, 0.5f, 1.0f, colours[quad], 1, 1},
                               {x0, 7.5f, 0.5f, 1.0f, colours[quad], 0, 1}};
    const ScreenVertex six[6] = {c[0], c[1], c[2], c[0], c[2], c[3]};
    void* data = nullptr;
    // Section 0 is locked with DISCARD, which hands out fresh storage, so quad 3 cannot disturb
    // quad 0 even if that has not been drawn yet. The other sections promise with NOOVERWRITE not
    // to touch vertices in use, which holds because they are unused since the last discard.
    ASSERT_EQ(ring->Lock(section * sizeof six, sizeof six, &data,
                         section == 0 ? D3DLOCK_DISCARD : D3DLOCK_NOOVERWRITE),
              D3D_OK);
    std::memcpy(data, six, sizeof six);
    ASSERT_EQ(ring->Unlock(), D3D_OK);
    // The stream stays bound at offset 0, and the start vertex picks the section: section 2 starts
    // at vertex 12.
    ASSERT_EQ(m_device->DrawPrimitive(D3DPT_TRIANGLELIST, section * 6, 2), D3D_OK);
  }
  std::vector<std::uint32_t> pixels = ReadBackBuffer();
  // Reading happens only after the last draw, so an earlier quad that wrongly picked up later
  // vertices would leave a gap or show another colour here.
  for (int quad = 0; quad < 5; ++quad) {
    EXPECT_EQ(Pixel(pixels, UINT(quad * 8 + 4), 4), colours[quad]) << quad;
  }
  EXPECT_EQ(Pixel(pixels, 44, 4), kBlack);
  m_device->SetStreamSource(0, nullptr, 0, 0);
}

// Without a depth-stencil surface too, the back buffer can be the window's own framebuffer
// (Present then only swaps). Drawing, clearing, culling and reading back give the same
// pixels there, and a copy from the back buffer moves it into a texture with its contents.
TEST_F(GLDeviceTest, BackBufferInTheWindowDrawsClearsCullsAndReadsBackTheSame) {
  D3DPRESENT_PARAMETERS pp = Parameters(kWidth, kHeight);
  pp.EnableAutoDepthStencil = FALSE;
  ASSERT_EQ(ResetWith(pp), D3D_OK);
  // ResetWith returns only the result of the reset, so whether the vertex buffer was made again
  // has to be checked separately.
  ASSERT_TRUE(m_quads);
  EXPECT_TRUE(plat::d3d9::PresentsWithoutCopy(m_device));
  m_device->SetRenderState(D3DRS_ZENABLE, FALSE);
  // The scene has no vertical symmetry, so a target whose rows run the other way shows an error in
  // its clear rectangles, in its drawing, in its winding or in the rows read back.
  auto drawScene = [&]() {
    const D3DRECT rect{2, 3, 10, 12};
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, kBlue, 1.0f, 0);
    m_device->Clear(1, &rect, D3DCLEAR_TARGET, kRed, 1.0f, 0);
    DrawRect(19.5f, 19.5f, 29.5f, 27.5f, kGreen);
    m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    // Clockwise on screen (culled), then counter-clockwise (drawn).
    DrawTriangles({{32, 30, 0.5f, 1, kRed, 0, 0},
                   {46, 30, 0.5f, 1, kRed, 0, 0},
                   {32, 44, 0.5f, 1, kRed, 0, 0},
                   {48, 30, 0.5f, 1, kWhite, 0, 0},
                   {48, 44, 0.5f, 1, kWhite, 0, 0},
                   {62, 30, 0.5f, 1, kWhite, 0, 0}});
    // Needed before the scene is drawn again: DrawRect winds its triangles clockwise, and the
    // green rectangle would disappear under D3DCULL_CW.
    m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  };
  // The ASSERT inside leaves only this lambda, not the test. The label tells which of the four
  // readings failed.
  auto expectScene = [&](const std::vector<std::uint32_t>& pixels, const char* where) {
    ASSERT_EQ(pixels.size(), std::size_t(kWidth) * kHeight) << where;
    EXPECT_EQ(Pixel(pixels, 2, 3), kRed) << where;
    EXPECT_EQ(Pixel(pixels, 9, 11), kRed) << where;
    EXPECT_EQ(Pixel(pixels, 10, 11), kBlue) << where;
    EXPECT_EQ(Pixel(pixels, 9, 12), kBlue) << where;
    EXPECT_EQ(Pixel(pixels, 20, 20), kGreen) << where;
    EXPECT_EQ(Pixel(pixels, 29, 27), kGreen) << where;
    EXPECT_EQ(Pixel(pixels, 30, 27), kBlue) << where;
    EXPECT_EQ(Pixel(pixels, 29, 28), kBlue) << where;
    EXPECT_EQ(Pixel(pixels, 35, 33), kBlue) << where;   // culled
    EXPECT_EQ(Pixel(pixels, 51, 33), kWhite) << where;  // drawn
  };
  drawScene();
  expectScene(ReadBackBuffer(), "window");
  ASSERT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  // Draws the scene again after Present, so the copy below is checked against a new frame and not
  // against what Present left behind.
  drawScene();
  // A copy from the back buffer takes it out of the window with what it holds.
  CountedRef<IDirect3DSurface9> copySurface;
  CountedRef<IDirect3DTexture9> copy = MakeTarget(kWidth, kHeight, &copySurface);
  ASSERT_TRUE(copy);
  CountedRef<IDirect3DSurface9> back;
  ASSERT_EQ(m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, back.out()), D3D_OK);
  ASSERT_EQ(m_device->StretchRect(back.get(), nullptr, copySurface.get(), nullptr, D3DTEXF_NONE),
            D3D_OK);
  expectScene(ReadSurface(copySurface.get()), "copy");
  expectScene(ReadBackBuffer(), "texture");
  // From here on the back buffer is no longer the window's, so the scene drawn next checks the
  // same code on the device's own buffers.
  EXPECT_FALSE(plat::d3d9::PresentsWithoutCopy(m_device));
  drawScene();
  expectScene(ReadBackBuffer(), "texture, drawn again");
  ASSERT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

// Once a state combination has its program and its vertex layout, drawing with it (the
// state set again, a lock of the next range, the draw) allocates nothing, recording off.
TEST_F(GLDeviceTest, DrawingAgainAllocatesNothing) {
  if (!kCountingAllocations) GTEST_SKIP() << "allocations are not counted under the sanitizer";
  CountedRef<IDirect3DTexture9> texture = MakeTexture(1, 1, {0xFFFFFFFFu});
  ASSERT_TRUE(texture);
  // Locks and fills the buffer itself, since DrawRect goes through a std::vector, whose
  // allocations would be counted. The index shifts the quads by 0 to 3 pixels, so the vertices
  // change while the state combination stays the same.
  auto frame = [&](int index) {
    m_device->SetRenderState(D3DRS_ZENABLE, FALSE);
    m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    m_device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    m_device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    m_device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    m_device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    m_device->SetTexture(0, texture.get());
    m_device->SetFVF(testing_d3d9::kScreenFvf);
    m_device->SetStreamSource(0, m_quads.get(), 0, sizeof(ScreenVertex));
    for (UINT quad = 0; quad < 8; ++quad) {
      void* data = nullptr;
      // Eight quads use 48 of the 384 vertices in m_quads. Only the first lock of a frame
      // discards; the later ones append behind it.
      m_quads->Lock(quad * 6 * sizeof(ScreenVertex), 6 * sizeof(ScreenVertex), &data,
                    quad == 0 ? D3DLOCK_DISCARD : D3DLOCK_NOOVERWRITE);
      auto* v = static_cast<ScreenVertex*>(data);
      const float x = float(quad * 4 + index % 4);
      const ScreenVertex c[4] = {{x, 0, 0.5f, 1, kWhite, 0, 0},
                                 {x + 4, 0, 0.5f, 1, kWhite, 1, 0},
                                 {x + 4, 4, 0.5f, 1, kWhite, 1, 1},
                                 {x, 4, 0.5f, 1, kWhite, 0, 1}};
      const ScreenVertex six[6] = {c[0], c[1], c[2], c[0], c[2], c[3]};
      for (const ScreenVertex& vertex : six) *v++ = vertex;
      m_quads->Unlock();
      m_device->DrawPrimitive(D3DPT_TRIANGLELIST, quad * 6, 2);
    }
  };
  // The first frame is left out of the count because it may create the program and vertex layout
  // for this combination.
  frame(0);
  const long before = g_allocations.load();
  // Nineteen more frames of eight draws each must add exactly 0. Even one allocation per draw
  // would show up as 152.
  for (int i = 1; i < 20; ++i) frame(i);
  EXPECT_EQ(g_allocations.load() - before, 0);
  m_device->SetTexture(0, nullptr);
}

}  // namespace
