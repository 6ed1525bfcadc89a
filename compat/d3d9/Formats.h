#pragma once
// Facts about pixel formats: block size, bytes per block, row pitch, and the
// decoding of the block-compressed formats (DXT1/3/5) into 32-bit A8R8G8B8 pixels.

#include <cstddef>
#include <cstdint>

#include "compat/d3d9/D3D9Types.h"

namespace plat::d3d9 {

struct FormatInfo {
  bool known = false;
  bool compressed = false;    // 4x4 blocks
  unsigned bytesPerUnit = 0;  // per pixel, or per block when compressed
  bool depthStencil = false;
  bool hasAlpha = false;
};

FormatInfo DescribeFormat(D3DFORMAT format);

// Bytes in one row of pixels (or of blocks when compressed).
std::size_t RowPitch(D3DFORMAT format, unsigned width);
// Number of rows of pixels (or of blocks) in an image of this height.
unsigned RowCount(D3DFORMAT format, unsigned height);
std::size_t ImageBytes(D3DFORMAT format, unsigned width, unsigned height);

// Decodes one 4x4 block into 16 A8R8G8B8 pixels (row by row).
void DecodeDxtBlock(D3DFORMAT format, const std::uint8_t* block, std::uint32_t out[16]);
// Decodes a whole image; out holds width*height pixels, rows top first.
void DecodeDxtImage(D3DFORMAT format, const std::uint8_t* data, unsigned width, unsigned height,
                    std::uint32_t* out);

// Converts `count` pixels of an uncompressed colour format, side by side, to A8R8G8B8;
// false for formats it does not know. Reads exactly the pixels' bytes.
bool RowToArgb(D3DFORMAT format, const std::uint8_t* pixels, std::size_t count,
               std::uint32_t* argb);
// One pixel of RowToArgb.
bool PixelToArgb(D3DFORMAT format, const std::uint8_t* pixel, std::uint32_t* argb);

}  // namespace plat::d3d9
