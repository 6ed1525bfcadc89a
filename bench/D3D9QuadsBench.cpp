// Draws frames of 2,000 textured, alpha-blended quads at 1366x768 through the
// Direct3D-9-shaped device, the way the sprite batcher does (camera, vertex format,
// ring of locked sections, one draw per run of quads sharing a texture), and prints
// the frames per second. Runs headless on SDL's offscreen driver when there is no display.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/BenchDevice.h"
#include "compat/d3d9/D3D9.h"
#include "compat/d3dx9/D3DX9.h"

namespace {

using bench::kHeight;
using bench::kWidth;
constexpr int kQuads = 2000;
constexpr int kTextures = 4;
constexpr UINT kSectionVertices = 1024;  // the batcher's ring: four sections
constexpr UINT kRingVertices = kSectionVertices * 4;

// The members must keep the order and sizes that kFvf declares: position, diffuse colour, one pair
// of texture coordinates. sizeof(Vertex), 24 bytes, is also the stream's stride.
struct Vertex {
  float x, y, z;
  D3DCOLOR colour;
  float u, v;
};
constexpr DWORD kFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// Fills a 64x64 texture whose alpha rises from left to right, so the blending has partly
// transparent pixels to work on. The seed shifts red and sets blue, and the caller owns the
// returned reference.
IDirect3DTexture9* MakeTexture(IDirect3DDevice9* device, unsigned seed) {
  IDirect3DTexture9* texture = nullptr;
  if (FAILED(
          device->CreateTexture(64, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr)))
    return nullptr;
  D3DLOCKED_RECT locked{};
  texture->LockRect(0, &locked, nullptr, 0);
  for (UINT y = 0; y < 64; ++y) {
    // Rows are stepped by Pitch in bytes, because the driver may make a row longer than its 256
    // bytes of pixels.
    auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(locked.pBits) +
                                                 y * locked.Pitch);
    for (UINT x = 0; x < 64; ++x) {
      // Alpha runs from 0 at x = 0 through 128 at x = 32 to 252 at x = 63.
      unsigned alpha = (x * 4) & 0xFF;
      row[x] = (alpha << 24) | (((x + seed * 60) & 0xFF) << 16) | (((y * 4) & 0xFF) << 8) |
               ((seed * 80) & 0xFF);
    }
  }
  texture->UnlockRect(0);
  return texture;
}

}  // namespace

int main(int argc, char** argv) {
  int frames = argc > 1 ? std::atoi(argv[1]) : 200;
  // atoi gives 0 for text that is not a number, so such an argument draws one frame.
  if (frames < 1) frames = 1;
  bench::BenchDevice bench;
  // The depth-stencil surface is asked for because drawFrame clears depth and stencil, which needs
  // one.
  if (!bench.Open("d3d9 quads", true)) return 1;
  IDirect3DDevice9* device = bench.device;
  IDirect3DTexture9* textures[kTextures];
  for (int i = 0; i < kTextures; ++i) textures[i] = MakeTexture(device, unsigned(i));
  IDirect3DVertexBuffer9* ring = nullptr;
  device->CreateVertexBuffer(kRingVertices * sizeof(Vertex), D3DUSAGE_WRITEONLY, kFvf,
                             D3DPOOL_MANAGED, &ring, nullptr);

  const float w = float(kWidth), h = float(kHeight);
  // The camera looks at the middle of the screen, so the orthographic view spans 0 to 1366 across
  // and 0 to 768 upwards, one unit to a pixel.
  D3DXVECTOR3 eye{w / 2, h / 2, -10.0f}, at{w / 2, h / 2, 0.0f}, up{0.0f, 1.0f, 0.0f};
  D3DXMATRIX view, projection;
  D3DXMatrixLookAtLH(&view, &eye, &at, &up);
  D3DXMatrixOrthoLH(&projection, w, h, -50.0f, 50.0f);

  // Quad positions and sizes, fixed for every frame.
  struct Quad {
    float x, y, size;
  };
  std::vector<Quad> quads(kQuads);
  // A fixed start value gives the same layout on each run; the unsigned arithmetic wraps by
  // definition.
  unsigned random = 12345;
  for (Quad& q : quads) {
    random = random * 1103515245u + 12345u;
    // x is at most 1301 and a size stays below 64, so a quad never crosses the right edge; y is
    // bounded the same way.
    q.x = float((random >> 8) % (kWidth - 64));
    random = random * 1103515245u + 12345u;
    q.y = float((random >> 8) % (kHeight - 64));
    q.size = 32.0f + float((random >> 4) % 32);
  }

  // Kept outside the lambda so the ring carries on between frames. A frame makes 12 runs, three
  // turns of the four sections.
  UINT ringPosition = 0;
  auto drawFrame = [&]() {
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000u,
                  1.0f, 0);
    device->BeginScene();
    // With the depth test off, later quads simply blend over earlier ones, so draw order decides
    // the picture.
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    device->SetTransform(D3DTS_VIEW, &view);
    device->SetTransform(D3DTS_PROJECTION, &projection);
    device->SetFVF(kFvf);
    device->SetStreamSource(0, ring, 0, sizeof(Vertex));
    // Runs of up to 170 quads (1,020 vertices) share a texture, as the batcher's runs do.
    const int perRun = int(kSectionVertices / 6);
    int drawn = 0;
    float depth = 10.0f;
    while (drawn < kQuads) {
      // Eleven runs take 170 quads and the twelfth the remaining 130.
      int count = std::min(perRun, kQuads - drawn);
      void* data = nullptr;
      // Lock takes bytes, while DrawPrimitive below takes the same position in vertices.
      ring->Lock(ringPosition * sizeof(Vertex), kSectionVertices * sizeof(Vertex), &data, 0);
      auto* v = static_cast<Vertex*>(data);
      for (int i = 0; i < count; ++i) {
        const Quad& q = quads[std::size_t(drawn + i)];
        // Direct3D 9 puts pixel centres at whole coordinates, so the half-pixel shift lines texels
        // up with pixels. y is flipped because the view's y points up: q.y = 100 gives y0 = 668.5.
        float x0 = q.x - 0.5f, y0 = h - (q.y - 0.5f), x1 = x0 + q.size, y1 = y0 - q.size;
        Vertex p0{x0, y0, depth, 0xFFFFFFFFu, 0, 0}, p1{x0, y1, depth, 0xFFFFFFFFu, 0, 1};
        Vertex p2{x1, y1, depth, 0xFFFFFFFFu, 1, 1}, p3{x1, y0, depth, 0xFFFFFFFFu, 1, 0};
        Vertex six[6] = {p0, p1, p2, p0, p2, p3};
        std::memcpy(v + i * 6, six, sizeof six);
        // Depth falls from 10 to about 8 over a frame, well inside the projection's range.
        depth -= 0.001f;
      }
      ring->Unlock();
      // drawn / perRun is the run's number, so the textures take turns and each serves three runs
      // a frame.
      device->SetTexture(0, textures[(drawn / perRun) % kTextures]);
      device->DrawPrimitive(D3DPT_TRIANGLELIST, ringPosition, UINT(count * 2));
      device->SetTexture(0, nullptr);
      // Moves to the next section, so a run does not overwrite the vertices just drawn; after 3072
      // it returns to 0.
      ringPosition = (ringPosition + kSectionVertices) % kRingVertices;
      drawn += count;
    }
    device->EndScene();
    device->Present(nullptr, nullptr, nullptr, nullptr);
  };

  // Five untimed frames let first-use costs pass before the clock starts.
  for (int i = 0; i < 5; ++i) drawFrame();
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < frames; ++i) drawFrame();
  // Present can return before the drawing is finished, so the read-back waits for it and the time
  // covers the whole work.
  bench::FinishByReadBack(device);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf(
      "d3d9_quads: %d textured blended quads at %ux%u: %.1f frames per second (%d frames in %.2f "
      "s)\n",
      kQuads, kWidth, kHeight, frames / seconds, frames, seconds);

  // The ring and textures are released here, before bench's destructor releases the device they
  // came from.
  ring->Release();
  for (IDirect3DTexture9* texture : textures) texture->Release();
  return 0;
}
