#pragma once
// Reads DDS files: block-compressed (DXT1 to DXT5) and uncompressed colour formats,
// with mip levels and cube maps. The bytes come from data files and are checked
// before use: a file that is short, too large or of an unknown format is refused.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "compat/d3d9/D3D9Types.h"

namespace plat::d3dx9 {

struct DdsImage {
  D3DFORMAT format = D3DFMT_UNKNOWN;
  unsigned width = 0;
  unsigned height = 0;
  unsigned levels = 0;
  bool cube = false;
  // Pointers into the file's bytes, face by face, level by level within a face.
  struct Level {
    unsigned width;
    unsigned height;
    const std::uint8_t* data;
    std::size_t size;
  };
  std::vector<Level> images;
};

bool IsDds(const void* data, std::size_t size);
// False (and a reason) for a file it can not read.
bool ReadDds(const void* data, std::size_t size, DdsImage* image, std::string* reason);

// The DDS file of an image (top-level header plus the given level data, no cube), as
// our tools and tests write it.
std::vector<std::uint8_t> WriteDds(D3DFORMAT format, unsigned width, unsigned height,
                                   const std::vector<std::vector<std::uint8_t>>& levels);

}  // namespace plat::d3dx9
