/*
 * Answers size questions about Direct3D pixel formats and turns the colour formats it can decode
 * into 32-bit ARGB words. Pitch, row count and image size all derive from DescribeFormat, so a
 * format added there is measured at once. Decoding has two separate paths, one for 4x4 blocks and
 * one for uncompressed rows, and a format can be measurable without being decodable. The only
 * state is a pair of constant lookup tables; providing large enough buffers is the caller's duty.
 */
#include "compat/d3d9/Formats.h"

#include <cstring>

namespace plat::d3d9 {

// Assumes the format is known and lets the default case withdraw that. An unlisted format
// therefore has bytesPerUnit 0, and its pitch and image size come out as 0 rather than as an
// error.
FormatInfo DescribeFormat(D3DFORMAT format) {
  FormatInfo info;
  info.known = true;
  switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_A8B8G8R8:
    case D3DFMT_A2B10G10R10:
    case D3DFMT_A2R10G10B10:
      info.bytesPerUnit = 4;
      info.hasAlpha = true;
      break;
    case D3DFMT_X8R8G8B8:
    case D3DFMT_X8B8G8R8:
    case D3DFMT_G16R16:
    case D3DFMT_G16R16F:
    case D3DFMT_R32F:
      info.bytesPerUnit = 4;
      break;
    case D3DFMT_R8G8B8:
      info.bytesPerUnit = 3;
      break;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_R16F:
      info.bytesPerUnit = 2;
      break;
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_A8L8:
      info.bytesPerUnit = 2;
      info.hasAlpha = true;
      break;
    case D3DFMT_A8:
      info.bytesPerUnit = 1;
      info.hasAlpha = true;
      break;
    case D3DFMT_L8:
      info.bytesPerUnit = 1;
      break;
    case D3DFMT_A16B16G16R16F:
    case D3DFMT_G32R32F:
      info.bytesPerUnit = 8;
      info.hasAlpha = format == D3DFMT_A16B16G16R16F;
      break;
    case D3DFMT_A32B32G32R32F:
      info.bytesPerUnit = 16;
      info.hasAlpha = true;
      break;
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_D24FS8:
    case D3DFMT_D32:
      info.bytesPerUnit = 4;
      info.depthStencil = true;
      break;
    case D3DFMT_D16:
      info.bytesPerUnit = 2;
      info.depthStencil = true;
      break;
    case D3DFMT_DXT1:
      info.compressed = true;
      info.bytesPerUnit = 8;
      info.hasAlpha = true;
      break;
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5:
      info.compressed = true;
      info.bytesPerUnit = 16;
      info.hasAlpha = true;
      break;
    default:
      info.known = false;
      break;
  }
  return info;
}

// Rows have no padding, and a partly filled block counts as a whole one: a DXT1 row 5 pixels wide
// has (5 + 3) / 4 = 2 blocks, so 16 bytes.
std::size_t RowPitch(D3DFORMAT format, unsigned width) {
  FormatInfo info = DescribeFormat(format);
  if (info.compressed) return std::size_t((width + 3) / 4) * info.bytesPerUnit;
  return std::size_t(width) * info.bytesPerUnit;
}

unsigned RowCount(D3DFORMAT format, unsigned height) {
  return DescribeFormat(format).compressed ? (height + 3) / 4 : height;
}

std::size_t ImageBytes(D3DFORMAT format, unsigned width, unsigned height) {
  return RowPitch(format, width) * RowCount(format, height);
}

namespace {

// Widens each channel by copying its top bits into the freed low bits, so 0 stays 0 and 31 becomes
// 248 | 7 = 255. Alpha is left 0 for the caller to fill.
std::uint32_t Expand565(std::uint16_t c) {
  unsigned r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
  r = (r << 3) | (r >> 2);
  g = (g << 2) | (g >> 4);
  b = (b << 3) | (b >> 2);
  return (r << 16) | (g << 8) | b;
}

// Blends the three colour channels and drops alpha. The weights must add up to div, or a result
// could spill into the next channel. Division truncates: 255 and 0 with weights 2 and 1 over 3
// give 170.
std::uint32_t Mix(std::uint32_t a, std::uint32_t b, unsigned wa, unsigned wb, unsigned div) {
  std::uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    unsigned ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
    out |= ((ca * wa + cb * wb) / div) << shift;
  }
  return out;
}

std::uint16_t Read16(const std::uint8_t* p) { return std::uint16_t(p[0] | (p[1] << 8)); }

// Colour part of a block: two 565 end points and 2-bit indices. DXT1 blocks whose
// first end point is not above the second have three colours and transparent black.
void DecodeColours(const std::uint8_t* block, bool dxt1, std::uint32_t out[16]) {
  std::uint16_t c0 = Read16(block), c1 = Read16(block + 2);
  std::uint32_t colours[4];
  colours[0] = 0xFF000000u | Expand565(c0);
  colours[1] = 0xFF000000u | Expand565(c1);
  // The order of the end points picks the mode for DXT1 only; the other formats carry alpha
  // separately and use four colours whatever the order.
  if (!dxt1 || c0 > c1) {
    colours[2] = 0xFF000000u | Mix(colours[0], colours[1], 2, 1, 3);
    colours[3] = 0xFF000000u | Mix(colours[0], colours[1], 1, 2, 3);
  } else {
    colours[2] = 0xFF000000u | Mix(colours[0], colours[1], 1, 1, 2);
    colours[3] = 0;
  }
  for (int row = 0; row < 4; ++row) {
    // One byte per row, with the leftmost pixel in the lowest two bits: 0xE4 selects colours 0, 1,
    // 2, 3 from left to right.
    std::uint8_t bits = block[4 + row];
    for (int col = 0; col < 4; ++col) out[row * 4 + col] = colours[(bits >> (col * 2)) & 3];
  }
}

}  // namespace

void DecodeDxtBlock(D3DFORMAT format, const std::uint8_t* block, std::uint32_t out[16]) {
  if (format == D3DFMT_DXT1) {
    DecodeColours(block, true, out);
    return;
  }
  // The 16-byte blocks keep alpha in the first 8 bytes and colours in the last 8. Colours are
  // decoded first because they set every pixel opaque; alpha is then replaced.
  DecodeColours(block + 8, false, out);
  if (format == D3DFMT_DXT2 || format == D3DFMT_DXT3) {
    for (int i = 0; i < 16; ++i) {
      // Two pixels share a byte, low nibble first. Multiplying by 17 spreads 0..15 over 0..255, so
      // 8 becomes 136.
      unsigned a = (block[i / 2] >> ((i & 1) * 4)) & 0xF;
      out[i] = (out[i] & 0x00FFFFFFu) | ((a * 17u) << 24);
    }
    return;
  }
  unsigned a0 = block[0], a1 = block[1];
  unsigned alphas[8] = {a0, a1};
  // The order of the end points chooses the ramp. 210 and 0 give six steps between them, from 180
  // down to 30; 0 and 250 give four, 50, 100, 150 and 200, followed by fixed 0 and 255.
  if (a0 > a1) {
    for (int i = 1; i < 7; ++i) alphas[i + 1] = ((7 - i) * a0 + i * a1) / 7;
  } else {
    for (int i = 1; i < 5; ++i) alphas[i + 1] = ((5 - i) * a0 + i * a1) / 5;
    alphas[6] = 0;
    alphas[7] = 255;
  }
  // Sixteen 3-bit indices fill 48 bits and cross byte borders (pixel 5 uses bits 15 to 17), so the
  // six bytes are joined into one number first.
  std::uint64_t bits = 0;
  for (int i = 0; i < 6; ++i) bits |= std::uint64_t(block[2 + i]) << (8 * i);
  for (int i = 0; i < 16; ++i) {
    unsigned a = alphas[(bits >> (3 * i)) & 7];
    out[i] = (out[i] & 0x00FFFFFFu) | (a << 24);
  }
}

// Expects blocks packed without row padding. Even a 1x1 image reads one whole block. Pixels past
// the right or bottom edge are decoded but not written: an image 6 wide takes two columns from its
// second block.
void DecodeDxtImage(D3DFORMAT format, const std::uint8_t* data, unsigned width, unsigned height,
                    std::uint32_t* out) {
  unsigned blockBytes = DescribeFormat(format).bytesPerUnit;
  unsigned blocksWide = (width + 3) / 4, blocksHigh = (height + 3) / 4;
  std::uint32_t pixels[16];
  for (unsigned by = 0; by < blocksHigh; ++by) {
    for (unsigned bx = 0; bx < blocksWide; ++bx) {
      DecodeDxtBlock(format, data + (std::size_t(by) * blocksWide + bx) * blockBytes, pixels);
      for (unsigned y = 0; y < 4; ++y) {
        unsigned py = by * 4 + y;
        if (py >= height) break;
        for (unsigned x = 0; x < 4; ++x) {
          unsigned px = bx * 4 + x;
          if (px < width) out[std::size_t(py) * width + px] = pixels[y * 4 + x];
        }
      }
    }
  }
}

namespace {

// A channel of `bits` bits widened to eight, rounded: a table for each width the 16-bit
// formats use.
template <unsigned bits>
struct Widened {
  std::uint32_t values[1u << bits];
  // Rounds to nearest, unlike the bit copying in Expand565: the 5-bit value 3 becomes (765 + 15) /
  // 31 = 25 here and 24 there.
  Widened() {
    const unsigned top = (1u << bits) - 1;
    for (unsigned value = 0; value <= top; ++value) values[value] = (value * 255u + top / 2) / top;
  }
};

}  // namespace

// Formats without a case return false and leave argb untouched, among them some that
// DescribeFormat knows, such as the float and depth formats. The tables are built once, on the
// first call.
bool RowToArgb(D3DFORMAT format, const std::uint8_t* p, std::size_t count, std::uint32_t* argb) {
  static const Widened<5> five;
  static const Widened<4> four;
  switch (format) {
    case D3DFMT_A8R8G8B8:
      std::memcpy(argb, p, count * 4);
      return true;
    case D3DFMT_X8R8G8B8:
      std::memcpy(argb, p, count * 4);
      for (std::size_t i = 0; i < count; ++i) argb[i] |= 0xFF000000u;
      return true;
    case D3DFMT_A8B8G8R8:
      for (std::size_t i = 0; i < count; ++i, p += 4) {
        argb[i] = (std::uint32_t(p[3]) << 24) | (std::uint32_t(p[0]) << 16) |
                  (std::uint32_t(p[1]) << 8) | p[2];
      }
      return true;
    case D3DFMT_X8B8G8R8:
      for (std::size_t i = 0; i < count; ++i, p += 4)
        argb[i] = 0xFF000000u | (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
      return true;
    case D3DFMT_R8G8B8:
      for (std::size_t i = 0; i < count; ++i, p += 3)
        argb[i] = 0xFF000000u | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
      return true;
    case D3DFMT_R5G6B5:
      for (std::size_t i = 0; i < count; ++i, p += 2) argb[i] = 0xFF000000u | Expand565(Read16(p));
      return true;
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5: {
      const bool alpha = format == D3DFMT_A1R5G5B5;
      for (std::size_t i = 0; i < count; ++i, p += 2) {
        const std::uint16_t w = Read16(p);
        const std::uint32_t a = !alpha || (w >> 15) != 0 ? 255u : 0u;
        argb[i] = (a << 24) | (five.values[(w >> 10) & 31] << 16) |
                  (five.values[(w >> 5) & 31] << 8) | five.values[w & 31];
      }
      return true;
    }
    case D3DFMT_X4R4G4B4:
    case D3DFMT_A4R4G4B4: {
      const bool alpha = format == D3DFMT_A4R4G4B4;
      for (std::size_t i = 0; i < count; ++i, p += 2) {
        const std::uint16_t w = Read16(p);
        const std::uint32_t a = alpha ? four.values[(w >> 12) & 15] : 255u;
        argb[i] = (a << 24) | (four.values[(w >> 8) & 15] << 16) |
                  (four.values[(w >> 4) & 15] << 8) | four.values[w & 15];
      }
      return true;
    }
    case D3DFMT_L8:
      // Multiplying by 0x010101 copies the grey into red, green and blue: 0x80 becomes 0x808080.
      for (std::size_t i = 0; i < count; ++i)
        argb[i] = 0xFF000000u | (std::uint32_t(p[i]) * 0x010101u);
      return true;
    case D3DFMT_A8L8:
      for (std::size_t i = 0; i < count; ++i, p += 2)
        argb[i] = (std::uint32_t(p[1]) << 24) | (std::uint32_t(p[0]) * 0x010101u);
      return true;
    case D3DFMT_A8:
      for (std::size_t i = 0; i < count; ++i) argb[i] = std::uint32_t(p[i]) << 24;
      return true;
    default:
      return false;
  }
}

bool PixelToArgb(D3DFORMAT format, const std::uint8_t* p, std::uint32_t* argb) {
  return RowToArgb(format, p, 1, argb);
}

}  // namespace plat::d3d9
