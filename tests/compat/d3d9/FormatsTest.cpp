// Pixel-format facts and the decoding of block-compressed images.

#include "compat/d3d9/Formats.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

using plat::d3d9::DecodeDxtBlock;
using plat::d3d9::DecodeDxtImage;

TEST(FormatsTest, PitchAndSizeCountBlocksForCompressedFormats) {
  struct Case {
    D3DFORMAT format;
    unsigned width, height;
    std::size_t pitch, bytes;
  } cases[] = {
      {D3DFMT_A8R8G8B8, 5, 3, 20, 60},
      {D3DFMT_R5G6B5, 5, 3, 10, 30},
      {D3DFMT_R32F, 1024, 1024, 4096, 4194304},
      {D3DFMT_DXT1, 5, 3, 16, 16},
      {D3DFMT_DXT5, 8, 8, 32, 64},
      {D3DFMT_DXT3, 1, 1, 16, 16},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plat::d3d9::RowPitch(c.format, c.width), c.pitch) << c.format;
    EXPECT_EQ(plat::d3d9::ImageBytes(c.format, c.width, c.height), c.bytes) << c.format;
  }
  EXPECT_TRUE(plat::d3d9::DescribeFormat(D3DFMT_D24S8).depthStencil);
  EXPECT_FALSE(plat::d3d9::DescribeFormat(D3DFORMAT(999)).known);
}

TEST(FormatsTest, Dxt1FourColourBlockInterpolatesTwoThirds) {
  // Colour 0 white, colour 1 black; row 0 uses indices 0,1,2,3.
  const std::uint8_t block[8] = {0xFF, 0xFF, 0x00, 0x00, 0xE4, 0x00, 0x00, 0x00};
  std::uint32_t out[16];
  DecodeDxtBlock(D3DFMT_DXT1, block, out);
  EXPECT_EQ(out[0], 0xFFFFFFFFu);
  EXPECT_EQ(out[1], 0xFF000000u);
  EXPECT_EQ(out[2], 0xFFAAAAAAu);
  EXPECT_EQ(out[3], 0xFF555555u);
  EXPECT_EQ(out[4], 0xFFFFFFFFu);
}

TEST(FormatsTest, Dxt1ThreeColourBlockHasTransparentBlack) {
  // Colour 0 not above colour 1: index 3 is transparent, index 2 the midpoint.
  const std::uint8_t block[8] = {0x00, 0x00, 0xFF, 0xFF, 0xE4, 0x00, 0x00, 0x00};
  std::uint32_t out[16];
  DecodeDxtBlock(D3DFMT_DXT1, block, out);
  EXPECT_EQ(out[0], 0xFF000000u);
  EXPECT_EQ(out[1], 0xFFFFFFFFu);
  EXPECT_EQ(out[2], 0xFF7F7F7Fu);
  EXPECT_EQ(out[3], 0x00000000u);
}

TEST(FormatsTest, Dxt3CarriesFourBitAlphaPerPixel) {
  std::uint8_t block[16] = {0x0F, 0xF0};  // pixel 0 alpha 15, pixel 1 alpha 0, pixel 3 alpha 15
  block[1] = 0xF0;
  block[8] = 0xFF;
  block[9] = 0xFF;  // colour 0 white
  std::uint32_t out[16];
  DecodeDxtBlock(D3DFMT_DXT3, block, out);
  EXPECT_EQ(out[0], 0xFFFFFFFFu);
  EXPECT_EQ(out[1], 0x00FFFFFFu);
  EXPECT_EQ(out[3] >> 24, 0xFFu);
}

TEST(FormatsTest, Dxt5InterpolatesAlphaInBothModes) {
  // Alpha 0 = 255, alpha 1 = 0: eight-value mode; indices 0, 1, 2 on the first pixels.
  std::uint8_t block[16] = {255, 0, 0b10001000, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0};
  std::uint32_t out[16];
  DecodeDxtBlock(D3DFMT_DXT5, block, out);
  EXPECT_EQ(out[0] >> 24, 255u);
  EXPECT_EQ(out[1] >> 24, 0u);
  EXPECT_EQ(out[2] >> 24, 218u);  // (6 * 255 + 1 * 0) / 7
  // Alpha 0 not above alpha 1: six values plus 0 and 255 (indices 6 and 7).
  std::uint8_t six[16] = {0, 100, 0b00111110, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0};
  DecodeDxtBlock(D3DFMT_DXT5, six, out);
  EXPECT_EQ(out[0] >> 24, 0u);
  EXPECT_EQ(out[1] >> 24, 255u);
}

TEST(FormatsTest, ImageDecodingClipsPartialBlocks) {
  // A 5x2 image is two blocks wide; only its pixels are written.
  const std::uint8_t blocks[16] = {0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0,
                                   0x1F, 0x00, 0x1F, 0x00, 0, 0, 0, 0};
  std::uint32_t pixels[10 + 1];
  pixels[10] = 0x12345678u;
  DecodeDxtImage(D3DFMT_DXT1, blocks, 5, 2, pixels);
  EXPECT_EQ(pixels[0], 0xFFFF0000u);
  EXPECT_EQ(pixels[4], 0xFF0000FFu);
  EXPECT_EQ(pixels[9], 0xFF0000FFu);
  EXPECT_EQ(pixels[10], 0x12345678u);
}

TEST(FormatsTest, PixelsConvertToArgb) {
  std::uint32_t argb = 0;
  const std::uint8_t r5g6b5[2] = {0x00, 0xF8};
  ASSERT_TRUE(plat::d3d9::PixelToArgb(D3DFMT_R5G6B5, r5g6b5, &argb));
  EXPECT_EQ(argb, 0xFFFF0000u);
  const std::uint8_t a1[2] = {0x1F, 0x00};  // blue, alpha bit clear
  ASSERT_TRUE(plat::d3d9::PixelToArgb(D3DFMT_A1R5G5B5, a1, &argb));
  EXPECT_EQ(argb, 0x000000FFu);
  const std::uint8_t x8[4] = {1, 2, 3, 0};
  ASSERT_TRUE(plat::d3d9::PixelToArgb(D3DFMT_X8R8G8B8, x8, &argb));
  EXPECT_EQ(argb, 0xFF030201u);
  EXPECT_FALSE(plat::d3d9::PixelToArgb(D3DFMT_DXT1, x8, &argb));
}

// One byte of pixel data placed last before an unreadable page: a conversion that reads
// past the pixel faults in any build, not only under the address sanitizer.
class GuardedByte {
 public:
  GuardedByte() {
    m_page = std::size_t(sysconf(_SC_PAGESIZE));
    void* map =
        mmap(nullptr, m_page * 2, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    m_base = map == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(map);
    if (m_base != nullptr) mprotect(m_base + m_page, m_page, PROT_NONE);
  }
  ~GuardedByte() {
    if (m_base != nullptr) munmap(m_base, m_page * 2);
  }
  std::uint8_t* Byte() { return m_base == nullptr ? nullptr : m_base + m_page - 1; }

 private:
  std::size_t m_page = 0;
  std::uint8_t* m_base = nullptr;
};

TEST(FormatsTest, OneByteFormatsReadOnlyTheirByte) {
  struct Case {
    D3DFORMAT format;
    std::uint32_t argb;  // of the byte 0x5A
  } cases[] = {
      {D3DFMT_A8, 0x5A000000u},
      {D3DFMT_L8, 0xFF5A5A5Au},
  };
  // The table covers every format the layer describes as one byte per pixel.
  unsigned oneByte = 0;
  for (unsigned code = 0; code < 256; ++code) {
    plat::d3d9::FormatInfo info = plat::d3d9::DescribeFormat(D3DFORMAT(code));
    if (!info.known || info.compressed || info.bytesPerUnit != 1) continue;
    ++oneByte;
    bool listed = false;
    for (const Case& c : cases) listed = listed || c.format == D3DFORMAT(code);
    EXPECT_TRUE(listed) << "one-byte format " << code << " has no case";
  }
  EXPECT_EQ(oneByte, std::size(cases));
  GuardedByte guarded;
  ASSERT_NE(guarded.Byte(), nullptr);
  *guarded.Byte() = 0x5A;
  for (const Case& c : cases) {
    std::uint32_t argb = 0;
    ASSERT_TRUE(plat::d3d9::PixelToArgb(c.format, guarded.Byte(), &argb)) << c.format;
    EXPECT_EQ(argb, c.argb) << c.format;
  }
}

}  // namespace
