#pragma once
// What the engine's drawing benchmarks share: the bench device installed as the graphics
// layer's device, the platform facts of row 18 (1366 x 768, its own virtual screen), the
// sprite batcher's device objects, the frame's render states as the frame renderer sets
// them, the finishing read-back and a screenshot of the back buffer as a PNG.
//
// The back buffer has no depth-stencil surface, as in the reference scenes, unless
// DEPTH_STENCIL=1 asks for the one the game's device has (BenchDevice.h).

#include <stb_image_write.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/BenchDevice.h"
#include "bench/SourceDir.h"
#include "compat/files/Files.h"
#include "foundation/ArchiveSystem.h"
#include "render2d/OrinSprite.h"
#include "zorn/BitmapCache.h"
#include "zorn/GraphicsGlobals.h"
#include "zorn/PlatformFacts.h"

namespace bench {

using Clock = std::chrono::steady_clock;

inline double Milliseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

inline int FramesFromEnvironment(int fallback) {
  const char* frames = std::getenv("FRAMES");
  return frames != nullptr && std::atoi(frames) > 0 ? std::atoi(frames) : fallback;
}

// The reference scenes' 32 x 32 texture (colour from the position, alpha in eight steps)
// written as a PNG at the path; the path, or empty when it could not be written.
inline std::string WriteReferenceTexture(const std::string& path) {
  std::vector<uint8_t> rgba(32 * 32 * 4);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      uint8_t* p = &rgba[size_t(y * 32 + x) * 4];
      p[0] = uint8_t(x * 8);
      p[1] = uint8_t(y * 8);
      p[2] = 128;
      p[3] = uint8_t((x + y) % 8 * 32);
    }
  }
  return stbi_write_png(path.c_str(), 32, 32, 4, rgba.data(), 32 * 4) ? path : std::string();
}

class EngineScene {
 public:
  // Opens the device, works in the demo folder (fonts and art are found as the game
  // finds them) and makes the batcher's objects. False when something is missing.
  bool Open(const char* title) {
    if (!m_device.Open(title, DepthStencilFromEnvironment(false))) return false;
    m_facts.RecordResolution(18);
    m_previousFacts = xPublishPlatformFacts(&m_facts);
    zorn::set_d3d_device(m_device.device);
    if (!plat::SetCurrentDirectory(std::string(SourceDir()) + "/demo")) {
      std::fprintf(stderr, "no demo folder\n");
      return false;
    }
    cArchiveSystem::Shutdown();
    BitmapCache::GetInstance();
    return xGetSpriteBatcher()->CreateDeviceObjects();
  }
  ~EngineScene() {
    xGetSpriteBatcher()->ReleaseDeviceObjects();
    BitmapCache::GetInstance()->Clear();
    zorn::set_d3d_device(nullptr);
    xPublishPlatformFacts(m_previousFacts);
  }

  IDirect3DDevice9* device() const { return m_device.device; }
  plat::WindowHandle window() const { return m_device.window; }
  IDirect3D9* direct3d() const { return m_device.d3d; }
  bool HasDepthStencil() const { return m_device.depthStencil; }

  // The frame number, clear, scene and the 2D states of the frame renderer, the batcher's
  // frame start and the frame's batch.
  void BeginFrame() {
    m_facts.BeginFrame();
    IDirect3DDevice9* d = m_device.device;
    d->Clear(0, nullptr, m_device.FrameClearFlags(), 0xFF1A1A1Au, 1.0f, 0);
    d->BeginScene();
    d->SetRenderState(D3DRS_ZENABLE, FALSE);
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    d->SetRenderState(D3DRS_LIGHTING, FALSE);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    d->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    d->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    xGetSpriteBatcher()->BeginFrame();
    xGetSpriteBatcher()->BeginBatch();
  }
  void EndFrame() {
    xGetSpriteBatcher()->EndBatch();
    m_device.device->EndScene();
    m_device.device->Present(nullptr, nullptr, nullptr, nullptr);
  }

  // Waits for the device to finish what it was given by reading one pixel back.
  void Finish() {
    IDirect3DSurface9* back = nullptr;
    m_device.device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    D3DLOCKED_RECT locked{};
    RECT one{0, 0, 1, 1};
    back->LockRect(&locked, &one, D3DLOCK_READONLY);
    back->UnlockRect();
    back->Release();
  }

  // The draw calls one frame makes, counted from the device's call record.
  template <class Frame>
  double CountDraws(Frame frame) {
    plat::d3d9::SetCallRecording(m_device.device, true);
    plat::d3d9::ClearRecordedCalls(m_device.device);
    frame();
    int draws = 0;
    for (const std::string& call : plat::d3d9::RecordedCalls(m_device.device))
      draws += call.rfind("DrawPrimitive", 0) == 0 ? 1 : 0;
    plat::d3d9::SetCallRecording(m_device.device, false);
    return draws;
  }

  // The back buffer as it is now (before Present), written as a PNG.
  bool Screenshot(const std::string& path) {
    IDirect3DSurface9* back = nullptr;
    if (FAILED(m_device.device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back))) return false;
    D3DLOCKED_RECT locked{};
    std::vector<uint8_t> rgb(size_t(kWidth) * kHeight * 3);
    if (FAILED(back->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
      back->Release();
      return false;
    }
    for (UINT y = 0; y < kHeight; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(
          static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch);
      for (UINT x = 0; x < kWidth; ++x) {
        uint8_t* out = &rgb[(size_t(y) * kWidth + x) * 3];
        out[0] = uint8_t(row[x] >> 16);
        out[1] = uint8_t(row[x] >> 8);
        out[2] = uint8_t(row[x]);
      }
    }
    back->UnlockRect();
    back->Release();
    return stbi_write_png(path.c_str(), int(kWidth), int(kHeight), 3, rgb.data(),
                          int(kWidth) * 3) != 0;
  }

 private:
  BenchDevice m_device;
  OrinPlatformFacts m_facts;
  OrinPlatformFacts* m_previousFacts = nullptr;
};

}  // namespace bench
