// Textures filled on another thread reach OpenGL over the frames before their draw, a run
// of rows a frame; whatever part of them the frames took, the draw shows every pixel.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "compat/d3d9/Formats.h"
#include "tests/compat/d3d9/GLDeviceFixture.h"

namespace {

using testing_compat::CountedRef;
using testing_d3d9::GLDeviceFixture;
using testing_d3d9::Near;

constexpr D3DCOLOR kWhite = 0xFFFFFFFFu;

// A texture's bytes as its lock shows them, and the pixels a draw of it shows.
struct Contents {
  D3DFORMAT format = D3DFMT_A8R8G8B8;
  std::vector<std::uint8_t> rows;  // row pitch bytes each (rows of blocks when compressed)
  std::size_t pitch = 0;
  std::vector<std::uint32_t> pixels;
};

// Every pixel of its own colour: a row taken from the wrong place shows.
Contents Pattern(UINT width, UINT height, std::uint32_t seed) {
  Contents contents;
  contents.pitch = std::size_t(width) * 4;
  contents.pixels.resize(std::size_t(width) * height);
  for (UINT y = 0; y < height; ++y) {
    for (UINT x = 0; x < width; ++x) {
      contents.pixels[std::size_t(y) * width + x] = 0xFF000000u | ((x * 4 + seed) & 0xFF) << 16 |
                                                    ((y * 5) & 0xFF) << 8 | ((x + y + seed) & 0xFF);
    }
  }
  contents.rows.resize(contents.pixels.size() * 4);
  std::memcpy(contents.rows.data(), contents.pixels.data(), contents.rows.size());
  return contents;
}

// DXT1 blocks, each of one colour of its own.
Contents BlockPattern(UINT width, UINT height) {
  Contents contents;
  contents.format = D3DFMT_DXT1;
  const UINT blocksWide = width / 4, blocksHigh = height / 4;
  contents.pitch = std::size_t(blocksWide) * 8;
  contents.rows.resize(contents.pitch * blocksHigh);
  for (UINT by = 0; by < blocksHigh; ++by) {
    for (UINT bx = 0; bx < blocksWide; ++bx) {
      const std::uint16_t colour = std::uint16_t((bx * 2) << 11 | (by * 5) << 5 | ((bx + by) & 31));
      std::uint8_t* block = &contents.rows[by * contents.pitch + bx * 8];
      block[0] = block[2] = std::uint8_t(colour & 0xFF);
      block[1] = block[3] = std::uint8_t(colour >> 8);
      std::memset(block + 4, 0, 4);  // every texel the first colour
    }
  }
  contents.pixels.resize(std::size_t(width) * height);
  plat::d3d9::DecodeDxtImage(D3DFMT_DXT1, contents.rows.data(), width, height,
                             contents.pixels.data());
  return contents;
}

class GLTextureUploadTest : public GLDeviceFixture {
 protected:
  CountedRef<IDirect3DTexture9> MakeTexture(D3DFORMAT format) {
    CountedRef<IDirect3DTexture9> texture;
    EXPECT_EQ(m_device->CreateTexture(kWidth, kHeight, 1, 0, format, D3DPOOL_MANAGED, texture.out(),
                                      nullptr),
              D3D_OK);
    return texture;
  }

  // Fills the texture on a thread of its own, as the loading worker fills what it loads.
  static void FillOnAnotherThread(IDirect3DTexture9* texture, const Contents& contents) {
    std::thread worker([&] {
      D3DLOCKED_RECT locked{};
      ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
      ASSERT_EQ(std::size_t(locked.Pitch), contents.pitch);
      std::memcpy(locked.pBits, contents.rows.data(), contents.rows.size());
      ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
    });
    worker.join();
  }

  void Present() { EXPECT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK); }

  // Draws the texture over the whole back buffer, a texel a pixel, and reads it back.
  std::vector<std::uint32_t> DrawAndRead(IDirect3DTexture9* texture) {
    Begin2DScene(0xFF000000u);
    m_device->SetTexture(0, texture);
    DrawRect(-0.5f, -0.5f, kWidth - 0.5f, kHeight - 0.5f, kWhite);
    m_device->SetTexture(0, nullptr);
    m_device->EndScene();
    return ReadBackBuffer();
  }

  // The number of pixels that differ from the contents' (at most four shown).
  int Differences(const std::vector<std::uint32_t>& drawn, const Contents& contents) {
    int differences = 0;
    EXPECT_EQ(drawn.size(), contents.pixels.size());
    for (std::size_t i = 0; i < drawn.size() && i < contents.pixels.size(); ++i) {
      if (Near(drawn[i] | 0xFF000000u, contents.pixels[i] | 0xFF000000u, 4)) continue;
      if (++differences <= 4) {
        ADD_FAILURE() << "pixel (" << i % kWidth << ", " << i / kWidth << ") is " << std::hex
                      << drawn[i] << ", not " << contents.pixels[i];
      }
    }
    return differences;
  }

  std::size_t PendingBytes() { return plat::d3d9::GetPendingUploads(m_device).bytes; }
};

TEST_F(GLTextureUploadTest, ATextureDrawsWhateverPartOfItTheFramesUploaded) {
  struct Case {
    const char* name;
    Contents contents;
    std::size_t budget;  // three frames to upload it all
  };
  const Case cases[] = {
      {"pixels", Pattern(kWidth, kHeight, 0), kWidth * 4 * 16},
      {"blocks", BlockPattern(kWidth, kHeight), (kWidth / 4) * 8 * 4},
  };
  for (const Case& test : cases) {
    plat::d3d9::SetUploadBudget(m_device, test.budget);
    const std::size_t whole = test.contents.rows.size();
    for (int frames = 0; frames <= 3; ++frames) {
      SCOPED_TRACE(testing::Message() << test.name << ", frames before the draw: " << frames);
      CountedRef<IDirect3DTexture9> texture = MakeTexture(test.contents.format);
      ASSERT_TRUE(texture);
      FillOnAnotherThread(texture.get(), test.contents);
      EXPECT_EQ(PendingBytes(), whole);
      for (int frame = 0; frame < frames; ++frame) Present();
      EXPECT_EQ(PendingBytes(), whole - std::min<std::size_t>(whole, test.budget * frames));
      EXPECT_EQ(Differences(DrawAndRead(texture.get()), test.contents), 0);
      EXPECT_EQ(PendingBytes(), 0u);
    }
  }
}

// Filled again once uploaded: a frame takes the first rows anew and the draw the rest.
TEST_F(GLTextureUploadTest, ATextureFilledAgainDrawsItsNewContents) {
  plat::d3d9::SetUploadBudget(m_device, kWidth * 4 * 16);
  const Contents first = Pattern(kWidth, kHeight, 0);
  const Contents second = Pattern(kWidth, kHeight, 77);
  CountedRef<IDirect3DTexture9> texture = MakeTexture(D3DFMT_A8R8G8B8);
  FillOnAnotherThread(texture.get(), first);
  for (int frame = 0; frame < 3; ++frame) Present();
  EXPECT_EQ(PendingBytes(), 0u);
  EXPECT_EQ(Differences(DrawAndRead(texture.get()), first), 0);
  FillOnAnotherThread(texture.get(), second);
  Present();
  EXPECT_EQ(Differences(DrawAndRead(texture.get()), second), 0);
}

// The device lost half way: nothing is uploaded while it is lost, and after the reset the
// rest follows and the texture draws whole.
TEST_F(GLTextureUploadTest, ATextureHalfUploadedWhenTheDeviceIsLostDrawsWholeAfterTheReset) {
  plat::d3d9::SetUploadBudget(m_device, kWidth * 4 * 16);
  const Contents contents = Pattern(kWidth, kHeight, 5);
  CountedRef<IDirect3DTexture9> texture = MakeTexture(D3DFMT_A8R8G8B8);
  FillOnAnotherThread(texture.get(), contents);
  Present();
  const std::size_t left = PendingBytes();
  ASSERT_EQ(plat::d3d9::LoseDevice(m_device, 1), D3D_OK);
  EXPECT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
  EXPECT_EQ(PendingBytes(), left);
  EXPECT_EQ(m_device->TestCooperativeLevel(), D3DERR_DEVICELOST);
  EXPECT_EQ(m_device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  ASSERT_EQ(ResetWith(m_parameters), D3D_OK);
  Present();
  EXPECT_LT(PendingBytes(), left);
  EXPECT_EQ(Differences(DrawAndRead(texture.get()), contents), 0);
}

}  // namespace
