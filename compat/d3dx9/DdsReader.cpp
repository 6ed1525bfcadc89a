/*
 * Turns the bytes of a DDS file into a DdsImage, and builds such bytes from pixel data. ReadDds
 * checks the signature and header, has FormatOf map the pixel-format fields to a D3DFORMAT, then
 * walks the faces and levels, recording where each one lies. No pixels are copied: the recorded
 * levels point into the caller's buffer, which must outlive the DdsImage. WriteDds lays out the
 * same header fields in reverse and appends the levels it is given.
 */
#include "compat/d3dx9/DdsReader.h"

#include <algorithm>
#include <cstring>

#include "compat/d3d9/Formats.h"

namespace plat::d3dx9 {

namespace {

constexpr std::size_t kHeaderSize = 4 + 124;
constexpr unsigned kMaxSize = 8192;
constexpr std::uint32_t kMipMapCount = 0x20000;
constexpr std::uint32_t kAlphaPixels = 0x1;
constexpr std::uint32_t kAlpha = 0x2;
constexpr std::uint32_t kFourCC = 0x4;
constexpr std::uint32_t kRgb = 0x40;
// Equal to kMipMapCount, but no clash: this bit is tested in the pixel format's flags, the other
// in the header's flags.
constexpr std::uint32_t kLuminance = 0x20000;
constexpr std::uint32_t kCubeMap = 0x200;
constexpr std::uint32_t kAllFaces = 0xFC00;

// Assembles the value byte by byte, so neither the alignment of p nor the host's byte order
// matters. The caller must have four readable bytes at p: 7C 00 00 00 gives 124.
std::uint32_t Read32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
         (std::uint32_t(p[3]) << 24);
}

// Overwrites four bytes in place and does not grow the vector, so out must already reach offset +
// 4.
void Write32(std::vector<std::uint8_t>& out, std::size_t offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[offset + i] = std::uint8_t(value >> (8 * i));
}

struct PixelFormat {
  std::uint32_t flags, fourCC, bits, red, green, blue, alpha;
};

D3DFORMAT FormatOf(const PixelFormat& pf) {
  // A fourCC takes precedence over the masks. The float formats have no letter code: their field
  // holds the D3DFORMAT number itself, which is why one cast serves all these cases.
  if (pf.flags & kFourCC) {
    switch (pf.fourCC) {
      case D3DFMT_DXT1:
      case D3DFMT_DXT2:
      case D3DFMT_DXT3:
      case D3DFMT_DXT4:
      case D3DFMT_DXT5:
      case D3DFMT_R16F:
      case D3DFMT_G16R16F:
      case D3DFMT_A16B16G16R16F:
      case D3DFMT_R32F:
      case D3DFMT_G32R32F:
      case D3DFMT_A32B32G32R32F:
        return D3DFORMAT(pf.fourCC);
      default:
        return D3DFMT_UNKNOWN;
    }
  }
  bool alpha = (pf.flags & kAlphaPixels) != 0;
  if (pf.flags & kRgb) {
    if (pf.bits == 32 && pf.red == 0xFF0000 && pf.green == 0xFF00 && pf.blue == 0xFF) {
      // Without the alpha flag, or with some other alpha mask, the top byte counts as unused and
      // the X format is chosen. The 16-bit formats with alpha below follow the same pattern.
      return alpha && pf.alpha == 0xFF000000u ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    }
    if (pf.bits == 32 && pf.red == 0xFF && pf.green == 0xFF00 && pf.blue == 0xFF0000) {
      return alpha && pf.alpha == 0xFF000000u ? D3DFMT_A8B8G8R8 : D3DFMT_X8B8G8R8;
    }
    if (pf.bits == 24 && pf.red == 0xFF0000 && pf.green == 0xFF00 && pf.blue == 0xFF)
      return D3DFMT_R8G8B8;
    if (pf.bits == 16 && pf.red == 0xF800 && pf.green == 0x7E0 && pf.blue == 0x1F)
      return D3DFMT_R5G6B5;
    if (pf.bits == 16 && pf.red == 0x7C00 && pf.green == 0x3E0 && pf.blue == 0x1F) {
      return alpha && pf.alpha == 0x8000 ? D3DFMT_A1R5G5B5 : D3DFMT_X1R5G5B5;
    }
    if (pf.bits == 16 && pf.red == 0xF00 && pf.green == 0xF0 && pf.blue == 0xF) {
      return alpha && pf.alpha == 0xF000 ? D3DFMT_A4R4G4B4 : D3DFMT_X4R4G4B4;
    }
    return D3DFMT_UNKNOWN;
  }
  if (pf.flags & kLuminance) {
    if (pf.bits == 8) return D3DFMT_L8;
    if (pf.bits == 16 && alpha) return D3DFMT_A8L8;
    return D3DFMT_UNKNOWN;
  }
  if ((pf.flags & kAlpha) && pf.bits == 8) return D3DFMT_A8;
  return D3DFMT_UNKNOWN;
}

}  // namespace

bool IsDds(const void* data, std::size_t size) {
  return data != nullptr && size >= 4 && std::memcmp(data, "DDS ", 4) == 0;
}

bool ReadDds(const void* data, std::size_t size, DdsImage* image, std::string* reason) {
  auto fail = [&](const char* why) {
    if (reason != nullptr) *reason = why;
    return false;
  };
  if (!IsDds(data, size)) return fail("not a DDS file");
  // With the whole header known to be present, the fixed-offset reads below need no checks of
  // their own.
  if (size < kHeaderSize) return fail("DDS header is short");
  const std::uint8_t* bytes = static_cast<const std::uint8_t*>(data);
  // Offsets from here on skip the four signature bytes, so header + 8 is byte 12 of the file,
  // where WriteDds puts the height.
  const std::uint8_t* header = bytes + 4;
  if (Read32(header) != 124 || Read32(header + 72) != 32) return fail("DDS header sizes are wrong");
  std::uint32_t flags = Read32(header + 4);
  unsigned height = Read32(header + 8);
  unsigned width = Read32(header + 12);
  unsigned mips = (flags & kMipMapCount) ? Read32(header + 24) : 1;
  PixelFormat pf{Read32(header + 76), Read32(header + 80), Read32(header + 84), Read32(header + 88),
                 Read32(header + 92), Read32(header + 96), Read32(header + 100)};
  std::uint32_t caps2 = Read32(header + 108);
  if (width == 0 || height == 0 || width > kMaxSize || height > kMaxSize)
    return fail("DDS image size is invalid");
  D3DFORMAT format = FormatOf(pf);
  if (format == D3DFMT_UNKNOWN) return fail("DDS pixel format is not supported");
  bool cube = (caps2 & kCubeMap) != 0;
  // A cube must have all six face bits set and square faces, since the loop below reads six equal
  // chains one after another.
  if (cube && ((caps2 & kAllFaces) != kAllFaces || width != height))
    return fail("DDS cube map is incomplete");
  // Counts the levels down to 1x1, halving each side but never below 1. For 256x64 the width needs
  // eight halvings, so the chain is 9 levels.
  unsigned chain = 1;
  for (unsigned w = width, h = height; w > 1 || h > 1;
       w = std::max(1u, w / 2), h = std::max(1u, h / 2))
    ++chain;
  if (mips == 0) mips = 1;
  // A file may claim more levels than its size allows; the surplus is ignored.
  mips = std::min(mips, chain);

  // The failures above leave the image untouched. A truncated file fails later, with the image
  // partly filled, so use it only when the result is true.
  image->format = format;
  image->width = width;
  image->height = height;
  image->levels = mips;
  image->cube = cube;
  image->images.clear();
  std::size_t offset = kHeaderSize;
  unsigned faces = cube ? 6 : 1;
  for (unsigned face = 0; face < faces; ++face) {
    unsigned w = width, h = height;
    for (unsigned level = 0; level < mips; ++level) {
      std::size_t bytesNeeded = plat::d3d9::ImageBytes(format, w, h);
      // The offset never passes size, as each step is checked before it is added, so this
      // subtraction can not wrap. Comparing offset + bytesNeeded with size would lose that
      // guarantee.
      if (bytesNeeded > size - offset) return fail("DDS file is truncated");
      image->images.push_back(DdsImage::Level{w, h, bytes + offset, bytesNeeded});
      offset += bytesNeeded;
      w = std::max(1u, w / 2);
      h = std::max(1u, h / 2);
    }
  }
  return true;
}

// The level bytes are appended as given, without a check against format or size. They must come
// largest first, each as long as ImageBytes gives for its dimensions, or ReadDds will find the
// wrong boundaries.
std::vector<std::uint8_t> WriteDds(D3DFORMAT format, unsigned width, unsigned height,
                                   const std::vector<std::vector<std::uint8_t>>& levels) {
  std::vector<std::uint8_t> out(kHeaderSize, 0);
  std::memcpy(out.data(), "DDS ", 4);
  Write32(out, 4, 124);
  // The level-count flag is set only for two or more levels; without it ReadDds assumes one level.
  Write32(out, 8, 0x1 | 0x2 | 0x4 | 0x1000 | (levels.size() > 1 ? kMipMapCount : 0));
  Write32(out, 12, height);
  Write32(out, 16, width);
  Write32(out, 28, std::uint32_t(levels.size()));
  Write32(out, 76, 32);
  plat::d3d9::FormatInfo info = plat::d3d9::DescribeFormat(format);
  if (info.compressed) {
    Write32(out, 80, kFourCC);
    Write32(out, 84, format);
  } else if (format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8) {
    Write32(out, 80, kRgb | (format == D3DFMT_A8R8G8B8 ? kAlphaPixels : 0));
    Write32(out, 88, 32);
    Write32(out, 92, 0xFF0000);
    Write32(out, 96, 0xFF00);
    Write32(out, 100, 0xFF);
    // X8R8G8B8 gets neither the alpha flag nor a mask, so FormatOf reads it back as the X format.
    Write32(out, 104, format == D3DFMT_A8R8G8B8 ? 0xFF000000u : 0);
  } else if (format == D3DFMT_R5G6B5) {
    Write32(out, 80, kRgb);
    Write32(out, 88, 16);
    Write32(out, 92, 0xF800);
    Write32(out, 96, 0x7E0);
    Write32(out, 100, 0x1F);
  } else if (format == D3DFMT_L8) {
    Write32(out, 80, kLuminance);
    Write32(out, 88, 8);
    Write32(out, 92, 0xFF);
  } else if (format == D3DFMT_A8) {
    Write32(out, 80, kAlpha);
    Write32(out, 88, 8);
    Write32(out, 104, 0xFF);
  } else {
    Write32(out, 80, kFourCC);
    Write32(out, 84, format);
  }
  Write32(out, 108, 0x1000);
  for (const auto& level : levels) out.insert(out.end(), level.begin(), level.end());
  return out;
}

}  // namespace plat::d3dx9
