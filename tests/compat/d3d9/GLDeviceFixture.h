#pragma once
// A hidden window with an OpenGL device for the rendering tests, and helpers that
// draw through the Direct3D-9-shaped interface and read pixels back.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "compat/d3d9/D3D9.h"
#include "compat/window/Window.h"
#include "tests/compat/CountedRef.h"
#include "tests/compat/d3d9/PresentParameters.h"

namespace testing_d3d9 {

using testing_compat::CountedRef;

// A vertex in pixels (pre-transformed), with colour and one texture coordinate.
struct ScreenVertex {
  float x, y, z, rhw;
  D3DCOLOR colour;
  float u, v;
};
constexpr DWORD kScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

inline bool Near(std::uint32_t actual, std::uint32_t expected, int tolerance = 3) {
  for (int shift = 0; shift < 32; shift += 8) {
    int a = int((actual >> shift) & 0xFF), e = int((expected >> shift) & 0xFF);
    if (std::abs(a - e) > tolerance) return false;
  }
  return true;
}

class GLDeviceFixture : public ::testing::Test {
 protected:
  static constexpr UINT kWidth = 64;
  static constexpr UINT kHeight = 48;

  void SetUp() override {
    plat::InstallSdlWindowBackend();
    plat::WindowOptions options;
    options.hidden = true;
    options.depthStencil = WindowHasDepthStencil();
    m_window = plat::CreateWindow("d3d9 test", int(kWidth), int(kHeight), options);
    ASSERT_NE(m_window, nullptr) << plat::LastError();
    plat::d3d9::SetBackend(plat::d3d9::Backend::OpenGL);
    m_d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(m_d3d, nullptr);
    m_parameters = Parameters(kWidth, kHeight);
    ASSERT_EQ(m_d3d->CreateDevice(0, D3DDEVTYPE_HAL, m_window,
                                  D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED,
                                  &m_parameters, &m_device),
              D3D_OK);
    ASSERT_EQ(m_device->CreateVertexBuffer(sizeof(ScreenVertex) * 6 * 64,
                                           D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, kScreenFvf,
                                           D3DPOOL_DEFAULT, m_quads.out(), nullptr),
              D3D_OK);
  }

  // The device and the Direct3D object are plain pointers that the tests hand on; this
  // releases them whether or not the test body got to its end.
  void TearDown() override {
    m_quads.reset();
    if (m_device != nullptr) {
      EXPECT_EQ(m_device->Release(), 0u);
    }
    if (m_d3d != nullptr) m_d3d->Release();
    plat::DestroyWindow(m_window);
    plat::ShutdownWindowLayer();
  }

  // Whether the window's framebuffer is asked for a depth and stencil buffer.
  virtual bool WindowHasDepthStencil() const { return true; }

  D3DPRESENT_PARAMETERS Parameters(UINT width, UINT height) const {
    return testing_d3d9::WindowedPresentParameters(width, height, D3DPRESENT_INTERVAL_IMMEDIATE,
                                                   m_window);
  }

  // Resets the device with other presentation parameters; the fixture's vertex buffer
  // (default pool) is released before and made again after.
  HRESULT ResetWith(D3DPRESENT_PARAMETERS pp) {
    m_quads.reset();
    const HRESULT result = m_device->Reset(&pp);
    m_device->CreateVertexBuffer(sizeof(ScreenVertex) * 6 * 64,
                                 D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, kScreenFvf, D3DPOOL_DEFAULT,
                                 m_quads.out(), nullptr);
    return result;
  }

  // Draws a rectangle in pixels from (x0, y0) to (x1, y1), texture coordinates 0..1.
  void DrawRect(float x0, float y0, float x1, float y1, D3DCOLOR colour, float z = 0.5f) {
    ScreenVertex corners[4] = {{x0, y0, z, 1.0f, colour, 0.0f, 0.0f},
                               {x1, y0, z, 1.0f, colour, 1.0f, 0.0f},
                               {x1, y1, z, 1.0f, colour, 1.0f, 1.0f},
                               {x0, y1, z, 1.0f, colour, 0.0f, 1.0f}};
    DrawTriangles({corners[0], corners[1], corners[2], corners[0], corners[2], corners[3]});
  }

  // Writes 1 into the stencil under a rectangle (no depth test, no colour written).
  void MarkStencil(float x0, float y0, float x1, float y1) {
    m_device->SetRenderState(D3DRS_ZENABLE, FALSE);
    m_device->SetRenderState(D3DRS_STENCILENABLE, TRUE);
    m_device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    m_device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
    m_device->SetRenderState(D3DRS_STENCILREF, 1);
    m_device->SetRenderState(D3DRS_STENCILWRITEMASK, 0xFF);
    m_device->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
    DrawRect(x0, y0, x1, y1, 0xFFFFFFFFu);
    m_device->SetRenderState(D3DRS_COLORWRITEENABLE, 15);
  }

  // Later draws land only where the stencil holds 1, and leave the stencil as it is.
  void TestStencil() {
    m_device->SetRenderState(D3DRS_STENCILENABLE, TRUE);
    m_device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
    m_device->SetRenderState(D3DRS_STENCILREF, 1);
    m_device->SetRenderState(D3DRS_STENCILMASK, 0xFF);
    m_device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    m_device->SetRenderState(D3DRS_STENCILWRITEMASK, 0);
  }

  void DrawTriangles(const std::vector<ScreenVertex>& vertices) {
    void* data = nullptr;
    ASSERT_EQ(
        m_quads->Lock(0, UINT(vertices.size() * sizeof(ScreenVertex)), &data, D3DLOCK_DISCARD),
        D3D_OK);
    std::memcpy(data, vertices.data(), vertices.size() * sizeof(ScreenVertex));
    ASSERT_EQ(m_quads->Unlock(), D3D_OK);
    ASSERT_EQ(m_device->SetFVF(kScreenFvf), D3D_OK);
    ASSERT_EQ(m_device->SetStreamSource(0, m_quads.get(), 0, sizeof(ScreenVertex)), D3D_OK);
    ASSERT_EQ(m_device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, UINT(vertices.size() / 3)), D3D_OK);
  }

  // The pixels of a surface as A8R8G8B8 values, rows top first.
  std::vector<std::uint32_t> ReadSurface(IDirect3DSurface9* surface) {
    D3DSURFACE_DESC desc{};
    surface->GetDesc(&desc);
    std::vector<std::uint32_t> pixels(std::size_t(desc.Width) * desc.Height);
    D3DLOCKED_RECT locked{};
    if (surface->LockRect(&locked, nullptr, D3DLOCK_READONLY) != D3D_OK) return {};
    for (UINT y = 0; y < desc.Height; ++y) {
      std::memcpy(&pixels[std::size_t(y) * desc.Width],
                  static_cast<const std::uint8_t*>(locked.pBits) + y * locked.Pitch,
                  desc.Width * 4);
    }
    surface->UnlockRect();
    return pixels;
  }

  std::vector<std::uint32_t> ReadBackBuffer() {
    CountedRef<IDirect3DSurface9> back;
    if (m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, back.out()) != D3D_OK) return {};
    return ReadSurface(back.get());
  }

  std::uint32_t Pixel(const std::vector<std::uint32_t>& pixels, UINT x, UINT y,
                      UINT width = kWidth) {
    return pixels.at(std::size_t(y) * width + x) | 0xFF000000u;
  }

  // A managed A8R8G8B8 texture filled from rows of pixels.
  CountedRef<IDirect3DTexture9> MakeTexture(UINT width, UINT height,
                                            const std::vector<std::uint32_t>& pixels) {
    CountedRef<IDirect3DTexture9> texture;
    if (m_device->CreateTexture(width, height, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                texture.out(), nullptr) != D3D_OK) {
      return {};
    }
    D3DLOCKED_RECT locked{};
    texture->LockRect(0, &locked, nullptr, 0);
    for (UINT y = 0; y < height; ++y) {
      std::memcpy(static_cast<std::uint8_t*>(locked.pBits) + y * locked.Pitch,
                  &pixels[std::size_t(y) * width], width * 4);
    }
    texture->UnlockRect(0);
    return texture;
  }

  // An A8R8G8B8 render-target texture and its level surface.
  CountedRef<IDirect3DTexture9> MakeTarget(UINT width, UINT height,
                                           CountedRef<IDirect3DSurface9>* surface) {
    CountedRef<IDirect3DTexture9> texture;
    if (m_device->CreateTexture(width, height, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                D3DPOOL_DEFAULT, texture.out(), nullptr) != D3D_OK) {
      return {};
    }
    if (texture->GetSurfaceLevel(0, surface->out()) != D3D_OK) return {};
    return texture;
  }

  // A scene begun as the frame renderer begins one for 2D drawing: cleared, without depth
  // test, culling or lighting, the texture's alpha modulated, point-sampled.
  void Begin2DScene(std::uint32_t clear) {
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_STENCIL, clear, 1.0f, 0);
    m_device->BeginScene();
    m_device->SetRenderState(D3DRS_ZENABLE, FALSE);
    m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    m_device->SetRenderState(D3DRS_LIGHTING, FALSE);
    m_device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    UsePointSampling();
  }

  void UsePointSampling() {
    m_device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    m_device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    m_device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    m_device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
  }

  plat::WindowHandle m_window = nullptr;
  IDirect3D9* m_d3d = nullptr;
  IDirect3DDevice9* m_device = nullptr;
  CountedRef<IDirect3DVertexBuffer9> m_quads;
  D3DPRESENT_PARAMETERS m_parameters{};
};

}  // namespace testing_d3d9
