#pragma once
// Shared pieces of the sprite tests: quads of a source size drawn unscaled, textures made
// on the device, and the vertices the batcher wrote, read back from its buffer.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "compat/d3d9/D3D9.h"
#include "render2d/OrinSprite.h"
#include "render2d/SpriteDrawInfo.h"
#include "tests/compat/CountedRef.h"
#include "zorn/PlatformFacts.h"

namespace spritetest {

struct Vertex {
  float x, y, z;
  uint32_t colour;
  float u, v;
};

// A quad showing the whole of a w x h source at (x, y), unscaled.
inline SpriteDrawInfo Quad(float x, float y, float w = 8, float h = 8) {
  SpriteDrawInfo info;
  info.SetSourceRectF(0, 0, w, h);
  info.SetDestRectF(x, y, w, h);
  return info;
}

// A managed A8R8G8B8 texture of rows of pixels (or of one colour).
inline testing_compat::CountedRef<IDirect3DTexture9> MakeTexture(
    IDirect3DDevice9* device, UINT width, UINT height, const std::vector<uint32_t>& pixels = {}) {
  testing_compat::CountedRef<IDirect3DTexture9> texture;
  if (FAILED(device->CreateTexture(width, height, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                   texture.out(), nullptr)))
    return {};
  D3DLOCKED_RECT locked{};
  texture->LockRect(0, &locked, nullptr, 0);
  for (UINT y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch);
    for (UINT x = 0; x < width; ++x)
      row[x] = pixels.empty() ? 0xFFFFFFFFu : pixels[std::size_t(y) * width + x];
  }
  texture->UnlockRect(0);
  return texture;
}

// The vertices a batcher wrote from a start vertex on.
inline std::vector<Vertex> ReadVertices(const cOrinSprite& batcher, UINT start, UINT count) {
  std::vector<Vertex> vertices(count);
  IDirect3DVertexBuffer9* buffer = batcher.GetVertexBuffer();
  void* data = nullptr;
  if (!buffer ||
      FAILED(buffer->Lock(start * sizeof(Vertex), count * sizeof(Vertex), &data, D3DLOCK_READONLY)))
    return {};
  std::memcpy(vertices.data(), data, count * sizeof(Vertex));
  buffer->Unlock();
  return vertices;
}

// Platform facts of any screen size, the virtual screen the same, published while the
// object lives.
class ScreenFacts : public OrinPlatformFacts {
 public:
  ScreenFacts(int width, int height) {
    m_width = m_virtualWidth = int16_t(width);
    m_height = m_virtualHeight = int16_t(height);
    m_previous = xPublishPlatformFacts(this);
  }
  ~ScreenFacts() override { xPublishPlatformFacts(m_previous); }

 private:
  OrinPlatformFacts* m_previous = nullptr;
};

}  // namespace spritetest
