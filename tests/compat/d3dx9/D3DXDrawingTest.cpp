// Drawing with D3DX on the OpenGL backend: the antialiased line, the sprite camera
// built from the matrix helpers, and effects whose built-in programs draw.

#include <cmath>
#include <cstring>

#include "compat/d3dx9/D3DX9.h"
#include "tests/compat/d3d9/GLDeviceFixture.h"

namespace {

using testing_d3d9::GLDeviceFixture;
using testing_d3d9::Near;

constexpr D3DCOLOR kBlack = 0xFF000000u;
constexpr D3DCOLOR kWhite = 0xFFFFFFFFu;
constexpr D3DCOLOR kRed = 0xFFFF0000u;

class D3DXDrawingTest : public GLDeviceFixture {
 protected:
  ID3DXEffect* Effect(const char* text) {
    ID3DXEffect* effect = nullptr;
    if (FAILED(D3DXCreateEffect(m_device, text, UINT(std::strlen(text)), nullptr, nullptr, 0, nullptr, &effect,
                                nullptr))) {
      return nullptr;
    }
    effect->SetTechnique(effect->GetTechniqueByName("level_0"));
    return effect;
  }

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
};

TEST_F(D3DXDrawingTest, AntialiasedLineFadesOverOnePixelAtItsEdges) {
  ID3DXLine* line = nullptr;
  ASSERT_EQ(D3DXCreateLine(m_device, &line), D3D_OK);
  m_device->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);
  line->SetAntialias(TRUE);
  line->SetWidth(2.0f);
  D3DXVECTOR2 points[2] = {{10.0f, 20.0f}, {50.0f, 20.0f}};
  ASSERT_EQ(line->Draw(points, 2, kWhite), D3D_OK);
  std::vector<std::uint32_t> pixels = ReadBackBuffer();
  EXPECT_EQ(Pixel(pixels, 30, 20), kWhite);
  EXPECT_TRUE(Near(Pixel(pixels, 30, 21), 0xFF808080u, 4)) << std::hex << Pixel(pixels, 30, 21);
  EXPECT_TRUE(Near(Pixel(pixels, 30, 19), 0xFF808080u, 4)) << std::hex << Pixel(pixels, 30, 19);
  EXPECT_EQ(Pixel(pixels, 30, 22), kBlack);
  EXPECT_EQ(Pixel(pixels, 55, 20), kBlack);
  // The device state the line changed is back.
  DWORD blend = 0;
  m_device->GetRenderState(D3DRS_ALPHABLENDENABLE, &blend);
  EXPECT_EQ(blend, DWORD(FALSE));

  // Without antialiasing, a one-pixel line covers one row.
  m_device->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);
  line->SetAntialias(FALSE);
  line->SetWidth(1.0f);
  ASSERT_EQ(line->Draw(points, 2, kRed), D3D_OK);
  pixels = ReadBackBuffer();
  EXPECT_EQ(Pixel(pixels, 30, 20), kRed);
  EXPECT_EQ(Pixel(pixels, 30, 21), kBlack);
  EXPECT_EQ(Pixel(pixels, 30, 19), kBlack);

  // The line's buffer is in the default pool: it must go before a reset.
  ASSERT_EQ(line->OnLostDevice(), D3D_OK);
  EXPECT_EQ(line->Draw(points, 2, kRed), D3DERR_INVALIDCALL);
  m_quads->Release();
  m_quads = nullptr;
  ASSERT_EQ(m_device->Reset(&m_parameters), D3D_OK);
  ASSERT_EQ(line->OnResetDevice(), D3D_OK);
  EXPECT_EQ(line->Draw(points, 2, kRed), D3D_OK);
  line->Release();
}

TEST_F(D3DXDrawingTest, SpriteCameraPutsQuadsOnExactPixels) {
  // The sprite batcher's camera and quad corners: x - 0.5, flipped y.
  const float w = float(kWidth), h = float(kHeight);
  D3DXVECTOR3 eye{w / 2, h / 2, -10.0f}, at{w / 2, h / 2, 0.0f}, up{0.0f, 1.0f, 0.0f};
  D3DXMATRIX view, projection;
  D3DXMatrixLookAtLH(&view, &eye, &at, &up);
  D3DXMatrixOrthoLH(&projection, w, h, -50.0f, 50.0f);
  m_device->SetTransform(D3DTS_VIEW, &view);
  m_device->SetTransform(D3DTS_PROJECTION, &projection);
  m_device->SetRenderState(D3DRS_ZENABLE, FALSE);
  m_device->SetRenderState(D3DRS_LIGHTING, FALSE);
  m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  m_device->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);

  struct Vertex {
    float x, y, z;
    D3DCOLOR colour;
    float u, v;
  };
  const float x = 10.0f, y = 5.0f, qw = 4.0f, qh = 3.0f;
  float x0 = x - 0.5f, y0 = h - (y - 0.5f), x1 = x0 + qw, y1 = y0 - qh;
  Vertex p0{x0, y0, 10.0f, kRed, 0, 0}, p1{x0, y1, 10.0f, kRed, 0, 1}, p2{x1, y1, 10.0f, kRed, 1, 1},
      p3{x1, y0, 10.0f, kRed, 1, 0};
  Vertex vertices[6] = {p0, p1, p2, p0, p2, p3};
  IDirect3DVertexBuffer9* buffer = nullptr;
  ASSERT_EQ(m_device->CreateVertexBuffer(sizeof vertices, D3DUSAGE_WRITEONLY,
                                         D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1, D3DPOOL_MANAGED, &buffer, nullptr),
            D3D_OK);
  void* data = nullptr;
  buffer->Lock(0, 0, &data, 0);
  std::memcpy(data, vertices, sizeof vertices);
  buffer->Unlock();
  m_device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
  m_device->SetStreamSource(0, buffer, 0, sizeof(Vertex));
  ASSERT_EQ(m_device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
  std::vector<std::uint32_t> pixels = ReadBackBuffer();
  for (UINT py = 3; py <= 9; ++py) {
    for (UINT px = 8; px <= 15; ++px) {
      bool inside = px >= 10 && px <= 13 && py >= 5 && py <= 7;
      EXPECT_EQ(Pixel(pixels, px, py), inside ? kRed : kBlack) << px << "," << py;
    }
  }
  buffer->Release();
}

TEST_F(D3DXDrawingTest, BeamEffectDrawsPixelsWithItsBlendType) {
  ID3DXEffect* effect = Effect("effect 1\ntechnique level_0 program=beam\n");
  ASSERT_NE(effect, nullptr);
  struct BeamVertex {
    float x, y, z, w;
    float u, v;
    float r, g, b, a;
  };
  const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITIONT, 0},
                                        {0, 16, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                        {0, 24, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_COLOR, 0},
                                        D3DDECL_END()};
  IDirect3DVertexDeclaration9* declaration = nullptr;
  ASSERT_EQ(m_device->CreateVertexDeclaration(elements, &declaration), D3D_OK);
  BeamVertex a{0, 0, 0, 1, 0, 0, 1, 0, 0, 0.5f}, b{32, 0, 0, 1, 1, 0, 1, 0, 0, 0.5f},
      c{32, 48, 0, 1, 1, 1, 1, 0, 0, 0.5f}, d{0, 48, 0, 1, 0, 1, 1, 0, 0, 0.5f};
  BeamVertex vertices[6] = {a, b, c, a, c, d};
  IDirect3DVertexBuffer9* buffer = nullptr;
  ASSERT_EQ(m_device->CreateVertexBuffer(sizeof vertices, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &buffer, nullptr),
            D3D_OK);
  void* data = nullptr;
  buffer->Lock(0, 0, &data, 0);
  std::memcpy(data, vertices, sizeof vertices);
  buffer->Unlock();
  m_device->SetVertexDeclaration(declaration);
  m_device->SetStreamSource(0, buffer, 0, sizeof(BeamVertex));
  effect->SetFloat("virtual_resolution_x", float(kWidth));
  effect->SetFloat("virtual_resolution_y", float(kHeight));

  struct Case {
    int blendType;
    D3DCOLOR expected;
  } cases[] = {{0, 0xFF80007Fu}, {1, 0xFF8000FFu}};
  for (const Case& c : cases) {
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0);
    effect->SetInt("blend_type", c.blendType);
    RunPasses(effect, 2);
    std::vector<std::uint32_t> pixels = ReadBackBuffer();
    EXPECT_TRUE(Near(Pixel(pixels, 10, 10), c.expected)) << c.blendType << " " << std::hex << Pixel(pixels, 10, 10);
    EXPECT_EQ(Pixel(pixels, 40, 10), 0xFF0000FFu);
  }
  buffer->Release();
  declaration->Release();
  effect->Release();
}

TEST_F(D3DXDrawingTest, NullPostProcessCopiesTheSceneThroughAFloatTarget) {
  ID3DXEffect* effect = Effect("effect 1\ntechnique level_0 program=null_post\n");
  ASSERT_NE(effect, nullptr);
  // The scene: left half red, right half white; copied to a texture.
  D3DRECT left{0, 0, 32, 48};
  m_device->Clear(0, nullptr, D3DCLEAR_TARGET, kWhite, 1.0f, 0);
  m_device->Clear(1, &left, D3DCLEAR_TARGET, kRed, 1.0f, 0);
  IDirect3DTexture9* scene = nullptr;
  ASSERT_EQ(m_device->CreateTexture(kWidth, kHeight, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &scene, nullptr), D3D_OK);
  IDirect3DSurface9* sceneSurface = nullptr;
  scene->GetSurfaceLevel(0, &sceneSurface);
  IDirect3DSurface9* back = nullptr;
  m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
  ASSERT_EQ(m_device->StretchRect(back, nullptr, sceneSurface, nullptr, D3DTEXF_NONE), D3D_OK);
  IDirect3DTexture9* mutation = nullptr;
  ASSERT_EQ(m_device->CreateTexture(kWidth, kHeight, 1, D3DUSAGE_RENDERTARGET, D3DFMT_R32F, D3DPOOL_DEFAULT, &mutation,
                                    nullptr),
            D3D_OK);
  IDirect3DSurface9* mutationSurface = nullptr;
  mutation->GetSurfaceLevel(0, &mutationSurface);
  m_device->SetRenderTarget(0, mutationSurface);
  m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
  m_device->SetRenderTarget(0, back);
  m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);

  // The full-screen quad of the post-process pass, with additive blending.
  const float quad[6][4] = {{-1, 1, 0, 0}, {1, 1, 1, 0}, {1, -1, 1, 1}, {1, -1, 1, 1}, {-1, -1, 0, 1}, {-1, 1, 0, 0}};
  const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_POSITION, 0},
                                        {0, 8, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                        D3DDECL_END()};
  IDirect3DVertexDeclaration9* declaration = nullptr;
  m_device->CreateVertexDeclaration(elements, &declaration);
  IDirect3DVertexBuffer9* buffer = nullptr;
  m_device->CreateVertexBuffer(sizeof quad, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &buffer, nullptr);
  void* data = nullptr;
  buffer->Lock(0, 0, &data, 0);
  std::memcpy(data, quad, sizeof quad);
  buffer->Unlock();
  m_device->SetVertexDeclaration(declaration);
  m_device->SetStreamSource(0, buffer, 0, 16);
  m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  m_device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
  m_device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
  effect->SetTexture("diffuse_texture", scene);
  effect->SetTexture("mutation_texture", mutation);
  RunPasses(effect, 2);
  std::vector<std::uint32_t> pixels = ReadBackBuffer();
  EXPECT_EQ(Pixel(pixels, 5, 5), kRed);
  EXPECT_EQ(Pixel(pixels, 31, 47), kRed);
  EXPECT_EQ(Pixel(pixels, 33, 0), kWhite);
  EXPECT_EQ(Pixel(pixels, 63, 47), kWhite);

  effect->Release();
  buffer->Release();
  declaration->Release();
  mutationSurface->Release();
  mutation->Release();
  sceneSurface->Release();
  scene->Release();
  back->Release();
}

}  // namespace
