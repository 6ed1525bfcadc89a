// The comparison scene drawn through the Direct3D-9-shaped device: N 32x32 sprites of one
// alpha-blended texture, each with its own position and rotation every frame, at
// 1366x768 with presentation immediate (no vertical sync). Sprites go into a dynamic
// vertex buffer in runs of up to 1,024 (locked without overwriting what earlier draws
// read, discarded when the buffer wraps), one draw per run, as a sprite batcher draws.
// 10 warm-up frames, then FRAMES (200) timed frames; a read-back of one pixel finishes
// the last one. Prints ms per frame, draw calls per frame and the renderer.
//
//   d3d9_sprites_bench [N...]      (default 2000 10000 50000; N and FRAMES also from the
//                                   environment, as the reference scenes take them;
//                                   DEPTH_STENCIL=1 adds the game's depth-stencil surface)

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/BenchDevice.h"
#include "compat/d3d9/D3D9.h"
#include "compat/d3dx9/D3DX9.h"

namespace {

using bench::kHeight;
using bench::kWidth;
constexpr int kWarmUp = 10;
constexpr UINT kRunSprites = 1024;
constexpr UINT kRuns = 8;  // the buffer holds this many runs before it is discarded

struct Vertex {
  float x, y, z;
  D3DCOLOR colour;
  float u, v;
};
constexpr DWORD kFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// The reference scenes' texture: colour from the position, alpha in eight steps.
IDirect3DTexture9* MakeTexture(IDirect3DDevice9* device) {
  IDirect3DTexture9* texture = nullptr;
  if (FAILED(
          device->CreateTexture(32, 32, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr)))
    return nullptr;
  D3DLOCKED_RECT locked{};
  texture->LockRect(0, &locked, nullptr, 0);
  for (UINT y = 0; y < 32; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(locked.pBits) +
                                                 y * locked.Pitch);
    for (UINT x = 0; x < 32; ++x)
      row[x] = (((x + y) % 8 * 32) << 24) | ((x * 8) << 16) | ((y * 8) << 8) | 128u;
  }
  texture->UnlockRect(0);
  return texture;
}

struct Result {
  double msPerFrame;
  double drawsPerFrame;
};

Result Run(IDirect3DDevice9* device, DWORD clearFlags, IDirect3DTexture9* texture,
           IDirect3DVertexBuffer9* buffer, int sprites, int frames) {
  const float w = float(kWidth), h = float(kHeight);
  D3DXVECTOR3 eye{w / 2, h / 2, -10.0f}, at{w / 2, h / 2, 0.0f}, up{0.0f, 1.0f, 0.0f};
  D3DXMATRIX view, projection, world{};
  D3DXMatrixLookAtLH(&view, &eye, &at, &up);
  D3DXMatrixOrthoLH(&projection, w, h, -50.0f, 50.0f);
  world._11 = world._22 = world._33 = world._44 = 1.0f;
  UINT run = 0;
  long long draws = 0;
  auto frame = [&](int index) {
    device->Clear(0, nullptr, clearFlags, 0xFF1A1A1Au, 1.0f, 0);
    device->BeginScene();
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    device->SetTransform(D3DTS_WORLD, &world);
    device->SetTransform(D3DTS_VIEW, &view);
    device->SetTransform(D3DTS_PROJECTION, &projection);
    device->SetFVF(kFvf);
    device->SetStreamSource(0, buffer, 0, sizeof(Vertex));
    device->SetTexture(0, texture);
    const float t = float(index) * 0.01f;
    for (int first = 0; first < sprites; first += int(kRunSprites)) {
      const int count = std::min(int(kRunSprites), sprites - first);
      if (run == kRuns) run = 0;
      const UINT offset = run * kRunSprites * 6 * sizeof(Vertex);
      void* data = nullptr;
      buffer->Lock(offset, UINT(count) * 6 * sizeof(Vertex), &data,
                   run == 0 ? D3DLOCK_DISCARD : D3DLOCK_NOOVERWRITE);
      auto* v = static_cast<Vertex*>(data);
      for (int i = first; i < first + count; ++i) {
        // Screen position (y down) as the reference scenes place their sprites.
        const float cx = float((i * 37 + index) % 1334) + 16.0f, cy = float((i * 91) % 736) + 16.0f;
        const float r = t + float(i), c = std::cos(r) * 16.0f, s = std::sin(r) * 16.0f;
        const float corners[4][4] = {{cx - c + s, cy - s - c, 0, 0},
                                     {cx + c + s, cy + s - c, 1, 0},
                                     {cx + c - s, cy + s + c, 1, 1},
                                     {cx - c - s, cy - s + c, 0, 1}};
        static const int kOrder[6] = {0, 1, 2, 0, 2, 3};
        for (int k : kOrder) {
          // The camera looks at the screen centre with y up: flip y, centre pixels.
          *v++ = Vertex{
              corners[k][0] - 0.5f, h - corners[k][1] + 0.5f, 0.0f, 0xFFFFFFFFu, corners[k][2],
              corners[k][3]};
        }
      }
      buffer->Unlock();
      device->DrawPrimitive(D3DPT_TRIANGLELIST, run * kRunSprites * 6, UINT(count) * 2);
      ++draws;
      ++run;
    }
    device->EndScene();
    device->Present(nullptr, nullptr, nullptr, nullptr);
  };
  for (int i = 0; i < kWarmUp; ++i) frame(i);
  bench::FinishByReadBack(device);
  draws = 0;
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < frames; ++i) frame(kWarmUp + i);
  bench::FinishByReadBack(device);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return Result{seconds * 1000.0 / frames, double(draws) / frames};
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> counts;
  for (int i = 1; i < argc; ++i) counts.push_back(std::max(1, std::atoi(argv[i])));
  if (counts.empty() && std::getenv("N") != nullptr) counts.push_back(std::atoi(std::getenv("N")));
  if (counts.empty()) counts = {2000, 10000, 50000};
  const int frames =
      std::getenv("FRAMES") != nullptr ? std::max(1, std::atoi(std::getenv("FRAMES"))) : 200;
  bench::BenchDevice bench;
  if (!bench.Open("d3d9 sprites", bench::DepthStencilFromEnvironment(false))) return 1;
  IDirect3DDevice9* device = bench.device;
  IDirect3DTexture9* texture = MakeTexture(device);
  IDirect3DVertexBuffer9* buffer = nullptr;
  device->CreateVertexBuffer(kRuns * kRunSprites * 6 * sizeof(Vertex),
                             D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, kFvf, D3DPOOL_DEFAULT, &buffer,
                             nullptr);
  const std::string renderer = plat::d3d9::RendererName(device);
  for (int sprites : counts) {
    Result result = Run(device, bench.FrameClearFlags(), texture, buffer, sprites, frames);
    std::printf("d3d9_sprites N=%d frames=%d depth-stencil=%s ms/frame=%.2f draws/frame=%.1f %s\n",
                sprites, frames, bench.depthStencil ? "yes" : "no", result.msPerFrame,
                result.drawsPerFrame, renderer.c_str());
    std::fflush(stdout);
  }
  buffer->Release();
  texture->Release();
  return 0;
}
