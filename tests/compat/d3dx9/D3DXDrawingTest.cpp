// Drawing with D3DX on the OpenGL backend: the antialiased line, the sprite camera
// built from the matrix helpers, and effects whose built-in programs draw.

#include <cmath>
#include <cstring>

#include "compat/d3dx9/D3DX9.h"
#include "tests/compat/CountedRef.h"
#include "tests/compat/d3d9/GLDeviceFixture.h"

namespace {

using testing_compat::CountedRef;
using testing_d3d9::GLDeviceFixture;
using testing_d3d9::Near;

// Draws through the D3DX helpers on the device of the base fixture, reads the back buffer or a
// float texture back, and compares pixels with values worked out by hand. The effect tests share
// one path: build an effect from a short text, upload vertices, set parameters, then run Begin,
// BeginPass, DrawPrimitive, EndPass and End. The vertex source, render states and targets live on
// the device, so they have to be in place before the passes run. Expected positions follow the
// Direct3D 9 rule that pixel centres lie on whole numbers, so pixel 10 spans 9.5 to 10.5.
constexpr D3DCOLOR kBlack = 0xFF000000u;
constexpr D3DCOLOR kWhite = 0xFFFFFFFFu;
// D3DCOLOR packs alpha, red, green and blue from the top byte down, so opaque red is FF, FF, 00,
// 00.
constexpr D3DCOLOR kRed = 0xFFFF0000u;
constexpr D3DCOLOR kGreen = 0xFF00FF00u;

// Adds effect creation, the pass loop and vertex upload to the device fixture. The declaration and
// buffer are members so that they outlive the helper that makes them and are still there when the
// test draws.
class D3DXDrawingTest : public GLDeviceFixture {
 protected:
  // Builds an effect from text and selects its technique named level_0, so the text has to declare
  // one. A failed build gives an empty reference, which callers check with ASSERT_TRUE before
  // using it.
  CountedRef<ID3DXEffect> Effect(const char* text) {
    CountedRef<ID3DXEffect> effect;
    if (FAILED(D3DXCreateEffect(m_device, text, UINT(std::strlen(text)), nullptr, nullptr, 0,
                                nullptr, effect.out(), nullptr))) {
      return {};
    }
    effect->SetTechnique(effect->GetTechniqueByName("level_0"));
    return effect;
  }

  // Draws the current vertices once in each pass of the selected technique, as a list of the given
  // number of triangles. Parameters must be set before the call, because Begin and BeginPass
  // happen in here. An ASSERT that fails leaves only this helper: the failure is recorded, but the
  // calling test goes on.
  void RunPasses(ID3DXEffect* effect, UINT triangles) {
    UINT passes = 0;
    ASSERT_EQ(effect->Begin(&passes, 0), D3D_OK);
    for (UINT pass = 0; pass < passes; ++pass) {
      ASSERT_EQ(effect->BeginPass(pass), D3D_OK);
      ASSERT_EQ(m_device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, triangles), D3D_OK);
      ASSERT_EQ(effect->EndPass(), D3D_OK);
    }
    ASSERT_EQ(effect->End(), D3D_OK);
  }

  // The vertices drawn from now on: a managed buffer holding the bytes, read through the
  // declaration's elements (or the FVF when there are none), stride bytes a vertex.
  void UseVertices(const void* vertices, UINT size, UINT stride, const D3DVERTEXELEMENT9* elements,
                   DWORD fvf = 0) {
    if (elements != nullptr) {
      ASSERT_EQ(m_device->CreateVertexDeclaration(elements, m_declaration.out()), D3D_OK);
      m_device->SetVertexDeclaration(m_declaration.get());
    } else {
      // Setting an FVF makes the device derive the vertex layout from the flags, replacing a
      // declaration set earlier.
      m_device->SetFVF(fvf);
    }
    ASSERT_EQ(m_device->CreateVertexBuffer(size, D3DUSAGE_WRITEONLY, fvf, D3DPOOL_MANAGED,
                                           m_vertices.out(), nullptr),
              D3D_OK);
    void* data = nullptr;
    // Offset 0 and size 0 lock the whole buffer. The bytes must be written before Unlock and the
    // buffer bound before a draw reads it.
    m_vertices->Lock(0, 0, &data, 0);
    std::memcpy(data, vertices, size);
    m_vertices->Unlock();
    m_device->SetStreamSource(0, m_vertices.get(), 0, stride);
  }

  CountedRef<IDirect3DVertexDeclaration9> m_declaration;
  CountedRef<IDirect3DVertexBuffer9> m_vertices;
};

TEST_F(D3DXDrawingTest, AntialiasedLineFadesOverOnePixelAtItsEdges) {
  CountedRef<ID3DXLine> line;
  ASSERT_EQ(D3DXCreateLine(m_device, line.out()), D3D_OK);
  m_device->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);
  line->SetAntialias(TRUE);
  line->SetWidth(2.0f);
  // A horizontal line along y = 20 from x = 10 to x = 50. With width 2 it spans y 19 to 21. Row 20
  // covers 19.5 to 20.5 and is filled completely, while row 21 covers 20.5 to 21.5 and is only
  // half filled, as is row 19 on the other side.
  D3DXVECTOR2 points[2] = {{10.0f, 20.0f}, {50.0f, 20.0f}};
  ASSERT_EQ(line->Draw(points, 2, kWhite), D3D_OK);
  std::vector<std::uint32_t> pixels = ReadBackBuffer();
  EXPECT_EQ(Pixel(pixels, 30, 20), kWhite);
  // Half coverage of white over black gives about 0x80 in each colour channel; the tolerance of 4
  // leaves room for rounding in the blend.
  EXPECT_TRUE(Near(Pixel(pixels, 30, 21), 0xFF808080u, 4)) << std::hex << Pixel(pixels, 30, 21);
  EXPECT_TRUE(Near(Pixel(pixels, 30, 19), 0xFF808080u, 4)) << std::hex << Pixel(pixels, 30, 19);
  // Row 22 starts at 21.5, past the lower edge at 21, and x = 55 is past the end of the line at
  // 50, so both keep the clear colour.
  EXPECT_EQ(Pixel(pixels, 30, 22), kBlack);
  EXPECT_EQ(Pixel(pixels, 55, 20), kBlack);
  // The device state the line changed is back.
  DWORD blend = 0;
  m_device->GetRenderState(D3DRS_ALPHABLENDENABLE, &blend);
  EXPECT_EQ(blend, DWORD(FALSE));

  // Without antialiasing, a one-pixel line covers one row.
  m_device->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);
  line->SetAntialias(FALSE);
  // Width 1 spans y 19.5 to 20.5, which is exactly row 20, so the neighbouring rows must stay
  // untouched.
  line->SetWidth(1.0f);
  ASSERT_EQ(line->Draw(points, 2, kRed), D3D_OK);
  pixels = ReadBackBuffer();
  EXPECT_EQ(Pixel(pixels, 30, 20), kRed);
  EXPECT_EQ(Pixel(pixels, 30, 21), kBlack);
  EXPECT_EQ(Pixel(pixels, 30, 19), kBlack);

  // The line's buffer is in the default pool: it must go before a reset.
  ASSERT_EQ(line->OnLostDevice(), D3D_OK);
  // Between OnLostDevice and OnResetDevice the line has no buffer to draw from, so Draw has to
  // refuse instead of using a released one.
  EXPECT_EQ(line->Draw(points, 2, kRed), D3DERR_INVALIDCALL);
  // Direct3D 9 refuses a Reset while default-pool resources are still alive, so the reference held
  // by the fixture is dropped first as well.
  m_quads.reset();
  ASSERT_EQ(m_device->Reset(&m_parameters), D3D_OK);
  ASSERT_EQ(line->OnResetDevice(), D3D_OK);
  EXPECT_EQ(line->Draw(points, 2, kRed), D3D_OK);
}

TEST_F(D3DXDrawingTest, SpriteCameraPutsQuadsOnExactPixels) {
  // The sprite batcher's camera and quad corners: x - 0.5, flipped y.
  const float w = float(kWidth), h = float(kHeight);
  // The eye sits over the middle of the screen and looks along +z, and the orthographic volume is
  // exactly w by h. World x from 0 to w therefore maps to the full width and one world unit is one
  // pixel. World y points up, so the quad's y has to be flipped.
  D3DXVECTOR3 eye{w / 2, h / 2, -10.0f}, at{w / 2, h / 2, 0.0f}, up{0.0f, 1.0f, 0.0f};
  D3DXMATRIX view, projection;
  D3DXMatrixLookAtLH(&view, &eye, &at, &up);
  // The quad at z = 10 is 20 units from the eye at z = -10, inside the range of -50 to 50.
  D3DXMatrixOrthoLH(&projection, w, h, -50.0f, 50.0f);
  m_device->SetTransform(D3DTS_VIEW, &view);
  m_device->SetTransform(D3DTS_PROJECTION, &projection);
  m_device->SetRenderState(D3DRS_ZENABLE, FALSE);
  m_device->SetRenderState(D3DRS_LIGHTING, FALSE);
  m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  m_device->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);

  // The member order must match the FVF given to UseVertices: position, then diffuse colour, then
  // one texture coordinate pair.
  struct Vertex {
    float x, y, z;
    D3DCOLOR colour;
    float u, v;
  };
  const float x = 10.0f, y = 5.0f, qw = 4.0f, qh = 3.0f;
  // The half-pixel shift moves the edges between pixel centres. With x = 10 and qw = 4 the quad
  // runs from 9.5 to 13.5 and covers columns 10 to 13; with y = 5 and qh = 3 it runs from 4.5 to
  // 7.5 on screen and covers rows 5 to 7. Without the shift the edges would fall on pixel centres
  // and the result would hang on the fill rule.
  float x0 = x - 0.5f, y0 = h - (y - 0.5f), x1 = x0 + qw, y1 = y0 - qh;
  Vertex p0{x0, y0, 10.0f, kRed, 0, 0}, p1{x0, y1, 10.0f, kRed, 0, 1},
      p2{x1, y1, 10.0f, kRed, 1, 1}, p3{x1, y0, 10.0f, kRed, 1, 0};
  Vertex vertices[6] = {p0, p1, p2, p0, p2, p3};
  UseVertices(vertices, sizeof vertices, sizeof(Vertex), nullptr,
              D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
  ASSERT_EQ(m_device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
  std::vector<std::uint32_t> pixels = ReadBackBuffer();
  // The scanned area reaches past the quad on all four sides, so a quad that is shifted or one
  // pixel too large fails as well as one that is too small.
  for (UINT py = 3; py <= 9; ++py) {
    for (UINT px = 8; px <= 15; ++px) {
      bool inside = px >= 10 && px <= 13 && py >= 5 && py <= 7;
      EXPECT_EQ(Pixel(pixels, px, py), inside ? kRed : kBlack) << px << "," << py;
    }
  }
}

TEST_F(D3DXDrawingTest, BeamEffectDrawsPixelsWithItsBlendType) {
  CountedRef<ID3DXEffect> effect = Effect("effect 1\ntechnique level_0 program=beam\n");
  ASSERT_TRUE(effect);
  // Ten floats, 40 bytes a vertex. The offsets 0, 16 and 24 in the declaration are those of x, u
  // and r, so a change to this struct must be carried over there.
  struct BeamVertex {
    float x, y, z, w;
    float u, v;
    float r, g, b, a;
  };
  const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITIONT, 0},
                                        {0, 16, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                        {0, 24, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_COLOR, 0},
                                        D3DDECL_END()};
  // Positions are in pixels of the virtual resolution: a rectangle 32 wide and 48 high from the
  // top left corner, in red with alpha 0.5. The virtual resolution is set to the back buffer's
  // size, so one unit is one pixel.
  BeamVertex a{0, 0, 0, 1, 0, 0, 1, 0, 0, 0.5f}, b{32, 0, 0, 1, 1, 0, 1, 0, 0, 0.5f},
      c{32, 48, 0, 1, 1, 1, 1, 0, 0, 0.5f}, d{0, 48, 0, 1, 0, 1, 1, 0, 0, 0.5f};
  BeamVertex vertices[6] = {a, b, c, a, c, d};
  UseVertices(vertices, sizeof vertices, sizeof(BeamVertex), elements);
  effect->SetFloat("virtual_resolution_x", float(kWidth));
  effect->SetFloat("virtual_resolution_y", float(kHeight));

  // Over the blue background, type 0 mixes by alpha: half red plus half blue gives 80, 00, 7F.
  // Type 1 adds the half red and keeps all of the blue, giving 80, 00, FF.
  struct Case {
    int blendType;
    D3DCOLOR expected;
  } cases[] = {{0, 0xFF80007Fu}, {1, 0xFF8000FFu}};
  for (const Case& c : cases) {
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0);
    effect->SetInt("blend_type", c.blendType);
    RunPasses(effect.get(), 2);
    std::vector<std::uint32_t> pixels = ReadBackBuffer();
    EXPECT_TRUE(Near(Pixel(pixels, 10, 10), c.expected))
        << c.blendType << " " << std::hex << Pixel(pixels, 10, 10);
    // Column 40 lies right of the beam's edge at 32 and must still show the clear colour.
    EXPECT_EQ(Pixel(pixels, 40, 10), 0xFF0000FFu);
  }
}

TEST_F(D3DXDrawingTest, NullPostProcessCopiesTheSceneThroughAFloatTarget) {
  CountedRef<ID3DXEffect> effect = Effect("effect 1\ntechnique level_0 program=null_post\n");
  ASSERT_TRUE(effect);
  // The scene: one-pixel stripes, red columns over the top half and green rows over the
  // bottom half on white, so that any blend of neighbours shows; copied to a texture.
  m_device->Clear(0, nullptr, D3DCLEAR_TARGET, kWhite, 1.0f, 0);
  for (LONG x = 1; x < LONG(kWidth); x += 2) {
    D3DRECT column{x, 0, x + 1, LONG(kHeight) / 2};
    m_device->Clear(1, &column, D3DCLEAR_TARGET, kRed, 1.0f, 0);
  }
  for (LONG y = LONG(kHeight) / 2 + 1; y < LONG(kHeight); y += 2) {
    D3DRECT row{0, y, LONG(kWidth), y + 1};
    m_device->Clear(1, &row, D3DCLEAR_TARGET, kGreen, 1.0f, 0);
  }
  // The reference is read before the back buffer is copied and cleared, since the pass later draws
  // over the same surface.
  const std::vector<std::uint32_t> expected = ReadBackBuffer();
  CountedRef<IDirect3DTexture9> scene;
  ASSERT_EQ(m_device->CreateTexture(kWidth, kHeight, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                    scene.out(), nullptr),
            D3D_OK);
  CountedRef<IDirect3DSurface9> sceneSurface;
  scene->GetSurfaceLevel(0, sceneSurface.out());
  CountedRef<IDirect3DSurface9> back;
  m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, back.out());
  ASSERT_EQ(m_device->StretchRect(back.get(), nullptr, sceneSurface.get(), nullptr, D3DTEXF_NONE),
            D3D_OK);
  CountedRef<IDirect3DTexture9> mutation;
  ASSERT_EQ(m_device->CreateTexture(kWidth, kHeight, 1, D3DUSAGE_RENDERTARGET, D3DFMT_R32F,
                                    D3DPOOL_DEFAULT, mutation.out(), nullptr),
            D3D_OK);
  CountedRef<IDirect3DSurface9> mutationSurface;
  mutation->GetSurfaceLevel(0, mutationSurface.out());
  // The float texture is filled with zero by making it the render target for one clear; the back
  // buffer must be bound again before the pass draws.
  m_device->SetRenderTarget(0, mutationSurface.get());
  m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
  m_device->SetRenderTarget(0, back.get());
  // The pass is added to what the target already holds, so the target has to start at zero in
  // every channel for the sum to equal the scene.
  m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);

  // The full-screen quad of the post-process pass, with additive blending.
  const float quad[6][4] = {{-1, 1, 0, 0}, {1, 1, 1, 0},   {1, -1, 1, 1},
                            {1, -1, 1, 1}, {-1, -1, 0, 1}, {-1, 1, 0, 0}};
  const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_POSITION, 0},
                                        {0, 8, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                        D3DDECL_END()};
  UseVertices(quad, sizeof quad, 16, elements);
  m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  m_device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
  m_device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
  effect->SetTexture("diffuse_texture", scene.get());
  effect->SetTexture("mutation_texture", mutation.get());
  RunPasses(effect.get(), 2);
  // Every pixel comes back as it was: the composed frame is the scene itself.
  std::vector<std::uint32_t> pixels = ReadBackBuffer();
  // These two checks prove that the stripes were really drawn, since comparing two blank frames
  // would pass too.
  EXPECT_EQ(Pixel(expected, 1, 0), kRed);
  EXPECT_EQ(Pixel(expected, 0, kHeight - 1), kGreen);
  int differing = 0;
  for (UINT y = 0; y < kHeight; ++y) {
    for (UINT x = 0; x < kWidth; ++x) {
      // The counter moves only on a mismatch, and only the first four are printed, so a wholly
      // wrong frame does not flood the log while the total is still counted.
      if (Pixel(pixels, x, y) != Pixel(expected, x, y) && differing++ < 4) {
        ADD_FAILURE() << x << "," << y << ": " << std::hex << Pixel(pixels, x, y) << " for "
                      << Pixel(expected, x, y);
      }
    }
  }
  EXPECT_EQ(differing, 0);
}

// Every program an effect file can name compiles, links and draws.
TEST_F(D3DXDrawingTest, EveryBuiltinProgramBuildsAndDraws) {
  // One vertex layout that feeds every input any program reads.
  const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITION, 0},
                                        {0, 16, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_NORMAL, 0},
                                        {0, 32, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_COLOR, 0},
                                        {0, 48, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                        {0, 64, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_TEXCOORD, 1},
                                        D3DDECL_END()};
  // Twenty floats a vertex are the five FLOAT4 elements, 80 bytes. Only two position components
  // are set, because this test looks at results and messages and not at pixels.
  float vertices[3][20] = {};
  vertices[1][0] = 1.0f;
  vertices[2][1] = 1.0f;
  UseVertices(vertices, sizeof vertices, sizeof vertices[0], elements);
  // The names are listed by hand, so a new built-in program is covered only once it is added here.
  for (const char* id : {"sprite", "skinned_phong", "skinned_depth", "rigid_depth",
                         "particle_billboard", "beam", "null_post", "distortion_ring", "line"}) {
    const std::string text = std::string("effect 1\ntechnique level_0 program=") + id + "\n";
    CountedRef<ID3DXEffect> effect = Effect(text.c_str());
    ASSERT_TRUE(effect) << id;
    ::testing::internal::CaptureStderr();
    UINT passes = 0;
    ASSERT_EQ(effect->Begin(&passes, 0), D3D_OK) << id;
    effect->BeginPass(0);
    EXPECT_EQ(m_device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK) << id;
    effect->EndPass();
    effect->End();
    // Fetching the text also ends the capture, which must happen before the next round starts its
    // own. Any message written between Begin and End fails the test for that program.
    std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors, "") << id;
  }
}

TEST_F(D3DXDrawingTest, DepthProgramWritesDepthOverWIntoAFloatTarget) {
  CountedRef<IDirect3DTexture9> shadow;
  ASSERT_EQ(m_device->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_R32F, D3DPOOL_DEFAULT,
                                    shadow.out(), nullptr),
            D3D_OK);
  CountedRef<IDirect3DSurface9> surface;
  shadow->GetSurfaceLevel(0, surface.out());
  CountedRef<IDirect3DSurface9> depth;
  ASSERT_EQ(m_device->CreateDepthStencilSurface(16, 16, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, FALSE,
                                                depth.out(), nullptr),
            D3D_OK);
  CountedRef<IDirect3DSurface9> back;
  // The current target and depth surface are fetched before they are replaced, so that the end of
  // the test can put them back.
  m_device->GetRenderTarget(0, back.out());
  CountedRef<IDirect3DSurface9> mainDepth;
  m_device->GetDepthStencilSurface(mainDepth.out());
  m_device->SetRenderTarget(0, surface.get());
  m_device->SetDepthStencilSurface(depth.get());
  // White clears the float target to 1.0, the value expected wherever nothing is drawn, and the
  // depth buffer to its far end so that the quad passes the depth test.
  m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFFFFFFFFu, 1.0f, 0);

  CountedRef<ID3DXEffect> effect = Effect("effect 1\ntechnique level_0 program=rigid_depth\n");
  ASSERT_TRUE(effect);
  D3DXMATRIX projection;
  // With near 0 and far 10 the depth is 4 / 10, and an orthographic projection leaves w at 1, so
  // dividing by w keeps 0.4.
  D3DXMatrixOrthoLH(&projection, 2.0f, 2.0f, 0.0f, 10.0f);  // z 4 lands at depth 0.4
  effect->SetMatrix("wvp_matrix", &projection);
  // A quad over the left half at z = 4.
  const float quad[6][4] = {{-1, 1, 4, 1}, {0, 1, 4, 1},  {0, -1, 4, 1},
                            {-1, 1, 4, 1}, {0, -1, 4, 1}, {-1, -1, 4, 1}};
  const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITION, 0},
                                        D3DDECL_END()};
  UseVertices(quad, sizeof quad, 16, elements);
  m_device->SetRenderState(D3DRS_ZENABLE, TRUE);
  m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  RunPasses(effect.get(), 2);

  D3DLOCKED_RECT locked{};
  ASSERT_EQ(shadow->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
  // The pointer is to the first row, so no pitch is needed. The quad covers x from -1 to 0,
  // columns 0 to 7 of 16: column 2 holds the written depth and column 12 the clear value.
  const auto* row = static_cast<const float*>(locked.pBits);
  EXPECT_NEAR(row[2], 0.4f, 1e-4f);
  EXPECT_NEAR(row[12], 1.0f, 1e-6f);
  shadow->UnlockRect(0);

  m_device->SetRenderTarget(0, back.get());
  m_device->SetDepthStencilSurface(mainDepth.get());
}

}  // namespace
