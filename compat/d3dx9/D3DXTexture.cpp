// Texture loading from image files in memory: DDS through our own reader, PNG, JPEG,
// BMP and TGA through stb_image; format conversion, colour key and mip levels.

#include <stb_image.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "compat/d3d9/Formats.h"
#include "compat/d3dx9/D3DX9.h"
#include "compat/d3dx9/DdsReader.h"
#include "compat/d3dx9/ImageLimits.h"

namespace plat::d3dx9 {

namespace {
std::atomic<std::uint64_t> g_pixelBudget{kDefaultImagePixelBudget};
}  // namespace

void SetImagePixelBudget(std::uint64_t pixels) {
  g_pixelBudget = pixels == 0 ? kDefaultImagePixelBudget : pixels;
}

std::uint64_t ImagePixelBudget() { return g_pixelBudget; }

}  // namespace plat::d3dx9

namespace {

using plat::d3d9::DescribeFormat;
using plat::d3d9::FormatInfo;

using plat::d3dx9::kMaxImageSide;
constexpr unsigned kMaxSize = kMaxImageSide;

// Bytes from malloc, ours or the image decoder's (which it frees through its own call):
// the decoder's pixels become a level without a copy, and a level about to be written
// whole is not cleared first.
class ByteBlock {
 public:
  ByteBlock() = default;
  static ByteBlock Allocate(std::size_t size) {
    ByteBlock block;
    block.m_bytes.reset(static_cast<std::uint8_t*>(std::malloc(std::max<std::size_t>(size, 1))));
    if (!block.m_bytes) throw std::bad_alloc();
    block.m_size = size;
    return block;
  }
  static ByteBlock Copy(const std::uint8_t* bytes, std::size_t size) {
    ByteBlock block = Allocate(size);
    if (size > 0) std::memcpy(block.data(), bytes, size);
    return block;
  }
  static ByteBlock Adopt(std::uint8_t* bytes, std::size_t size, void (*release)(void*)) {
    ByteBlock block;
    block.m_bytes = Owned(bytes, release);
    block.m_size = size;
    return block;
  }
  std::uint8_t* data() { return m_bytes.get(); }
  const std::uint8_t* data() const { return m_bytes.get(); }
  std::size_t size() const { return m_size; }
  // The pixels of an A8R8G8B8 level (malloc's blocks are aligned for them).
  std::uint32_t* Pixels() { return reinterpret_cast<std::uint32_t*>(data()); }
  const std::uint32_t* Pixels() const { return reinterpret_cast<const std::uint32_t*>(data()); }

 private:
  using Owned = std::unique_ptr<std::uint8_t, void (*)(void*)>;
  Owned m_bytes{nullptr, &std::free};
  std::size_t m_size = 0;
};

// A decoded file: every face and level in one format.
struct SourceImage {
  D3DFORMAT format = D3DFMT_UNKNOWN;
  unsigned width = 0;
  unsigned height = 0;
  unsigned levels = 1;
  unsigned faces = 1;
  D3DXIMAGE_FILEFORMAT fileFormat = D3DXIFF_BMP;
  // The colour key was applied as the file was decoded.
  bool keyed = false;
  struct Level {
    unsigned width, height;
    ByteBlock bytes;
  };
  std::vector<Level> images;  // face by face, level by level
};

D3DXIMAGE_FILEFORMAT GuessFileFormat(const std::uint8_t* p, std::size_t size) {
  if (size >= 8 && std::memcmp(p, "\x89PNG", 4) == 0) return D3DXIFF_PNG;
  if (size >= 2 && p[0] == 0xFF && p[1] == 0xD8) return D3DXIFF_JPG;
  if (size >= 2 && p[0] == 'B' && p[1] == 'M') return D3DXIFF_BMP;
  return D3DXIFF_TGA;
}

// Whether an image of this size (faces counted) fits the limits; reports one that does not.
bool WithinBudget(unsigned width, unsigned height, unsigned faces) {
  std::uint64_t pixels = std::uint64_t(width) * height * faces;
  if (width > 0 && height > 0 && width <= kMaxSize && height <= kMaxSize &&
      pixels <= plat::d3dx9::ImagePixelBudget())
    return true;
  std::fprintf(stderr,
               "compat/d3dx9: an image of %ux%u pixels (%u face(s)) is over the limits (%u per "
               "side, %llu pixels); not loaded\n",
               width, height, faces, kMaxSize,
               static_cast<unsigned long long>(plat::d3dx9::ImagePixelBudget()));
  return false;
}

void ReportTruncated(const char* kind) {
  std::fprintf(stderr, "compat/d3dx9: %s file is shorter than its header declares; not loaded\n",
               kind);
}

// A TGA file's pixel data must be all there, uncompressed or run-length encoded, before
// it is decoded (the decoder would fill a short body with zeros). Files that are no TGA
// (other image types the decoder knows) pass.
bool TgaBodyComplete(const std::uint8_t* p, std::size_t size) {
  if (size < 18) return true;
  unsigned mapType = p[1], type = p[2];
  bool indexed = type == 1 || type == 9, rle = type >= 9;
  if (mapType > 1 ||
      !(type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11))
    return true;
  unsigned mapStart = p[3] | (p[4] << 8), mapLength = p[5] | (p[6] << 8), mapBits = p[7];
  unsigned width = p[12] | (p[13] << 8), height = p[14] | (p[15] << 8), bits = p[16];
  std::uint64_t offset = 18 + std::uint64_t(p[0]);
  if (indexed) offset += mapStart + std::uint64_t(mapLength) * ((mapBits + 7) / 8);
  std::uint64_t bytesPerPixel = (bits + 7) / 8;
  std::uint64_t pixels = std::uint64_t(width) * height;
  if (bytesPerPixel == 0 || offset > size) return bytesPerPixel == 0;
  if (!rle) return offset + pixels * bytesPerPixel <= size;
  for (std::uint64_t done = 0; done < pixels;) {
    if (offset >= size) return false;
    unsigned packet = p[offset++];
    unsigned count = (packet & 0x7F) + 1;
    offset += (packet & 0x80) != 0 ? bytesPerPixel : count * bytesPerPixel;
    if (offset > size) return false;
    done += count;
  }
  return true;
}

// A BMP file's pixel rows must all be there before it is decoded: the decoder would fill
// a short body with zeros, so a header of a few dozen bytes could stand for millions of
// pixels. Files that are no BMP the decoder reads (unknown header sizes, run-length
// encoded bodies, which it refuses itself) pass.
bool BmpBodyComplete(const std::uint8_t* p, std::size_t size) {
  auto le16 = [p](std::size_t at) { return unsigned(p[at] | (p[at + 1] << 8)); };
  auto le32 = [p](std::size_t at) {
    return std::uint32_t(p[at]) | (std::uint32_t(p[at + 1]) << 8) |
           (std::uint32_t(p[at + 2]) << 16) | (std::uint32_t(p[at + 3]) << 24);
  };
  if (size < 18 || p[0] != 'B' || p[1] != 'M') return true;
  const std::uint32_t header = le32(14);
  std::uint64_t width = 0, height = 0;
  unsigned bits = 0;
  if (header == 12) {
    if (size < 26) return false;
    width = le16(18);
    height = le16(20);
    bits = le16(24);
  } else if (header == 40 || header == 56 || header == 108 || header == 124) {
    if (size < 30) return false;
    width = std::uint64_t(std::llabs(std::int64_t(std::int32_t(le32(18)))));
    height = std::uint64_t(std::llabs(std::int64_t(std::int32_t(le32(22)))));
    bits = le16(28);
  } else {
    return true;
  }
  // Sizes over the limits and depths the decoder does not know are refused elsewhere.
  if (width > kMaxSize || height > kMaxSize || bits > 32) return true;
  const std::uint64_t stride = (width * bits + 31) / 32 * 4;
  const std::uint64_t start = std::max<std::uint64_t>(le32(10), 14 + std::uint64_t(header));
  return start + stride * height <= size;
}

// Every chunk of a PNG file must lie inside the file: the decoder sets aside the memory a
// data chunk declares before it reads it, so a header of a few bytes could ask for a
// gigabyte. Stops at the end chunk; what is no PNG passes.
bool PngChunksInside(const std::uint8_t* p, std::size_t size) {
  if (size < 8 || std::memcmp(p, "\x89PNG", 4) != 0) return true;
  std::uint64_t offset = 8;
  while (offset + 8 <= size) {
    const std::uint64_t length = (std::uint64_t(p[offset]) << 24) | (p[offset + 1] << 16) |
                                 (p[offset + 2] << 8) | p[offset + 3];
    if (offset + 12 + length > size) return false;
    if (std::memcmp(p + offset + 4, "IEND", 4) == 0) return true;
    offset += 12 + length;
  }
  return true;
}

// Reads the file for the decoder and notes whether the decoder asked for bytes past
// its end: a body shorter than the header says, which the decoder would pad with zeros.
struct FileReader {
  const std::uint8_t* bytes;
  std::size_t size;
  std::size_t position = 0;
  bool pastEnd = false;

  static int Read(void* user, char* out, int wanted) {
    auto* reader = static_cast<FileReader*>(user);
    std::size_t left = reader->size - reader->position;
    std::size_t count = std::min<std::size_t>(left, std::size_t(std::max(wanted, 0)));
    if (count == 0 && wanted > 0) reader->pastEnd = true;
    std::memcpy(out, reader->bytes + reader->position, count);
    reader->position += count;
    return int(count);
  }
  static void Skip(void* user, int count) {
    auto* reader = static_cast<FileReader*>(user);
    if (count < 0) {
      reader->position -=
          std::min<std::size_t>(reader->position, std::size_t(-std::int64_t(count)));
    } else {
      reader->position = std::min(reader->size, reader->position + std::size_t(count));
    }
  }
  static int AtEnd(void* user) {
    auto* reader = static_cast<FileReader*>(user);
    return reader->position >= reader->size ? 1 : 0;
  }
};

// The most pixels one byte of any format the decoder reads can stand for: deflate's
// best ratio (1,032 to 1) with eight 1-bit pixels to a byte. A file declaring more pixels
// than its length allows at that rate is short whatever its format, and is refused
// before the decoder fills the missing body with zeros.
constexpr std::uint64_t kMostPixelsPerByte = 1032 * 8;

// The decoder reads its input through a buffer of this many bytes; in a file no larger,
// its probes for the other formats can run past the end without the file being short.
constexpr std::size_t kDecoderBuffer = 128;

// stb gives R, G, B, A bytes; A8R8G8B8 keeps B, G, R, A in memory: swapped in place, with
// the colour key applied in the same pass.
void ToArgbInPlace(std::uint8_t* bytes, std::size_t pixels, D3DCOLOR colourKey) {
  for (std::size_t i = 0; i < pixels; ++i) {
    std::uint32_t rgba;
    std::memcpy(&rgba, bytes + i * 4, 4);
    std::uint32_t argb = (rgba & 0xFF00FF00u) | ((rgba & 0xFFu) << 16) | ((rgba >> 16) & 0xFFu);
    if (argb == colourKey && colourKey != 0) argb = 0;
    std::memcpy(bytes + i * 4, &argb, 4);
  }
}

// Reads the file; the colour key (0 for none) is applied to the pixels of a file the
// decoder reads into A8R8G8B8 (SourceImage::keyed), where it costs nothing.
bool Decode(const void* data, UINT size, D3DCOLOR colourKey, SourceImage* out) {
  if (data == nullptr || size == 0) return false;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  if (plat::d3dx9::IsDds(data, size)) {
    plat::d3dx9::DdsImage dds;
    if (!plat::d3dx9::ReadDds(data, size, &dds, nullptr)) return false;
    if (!WithinBudget(dds.width, dds.height, dds.cube ? 6 : 1)) return false;
    out->format = dds.format;
    out->width = dds.width;
    out->height = dds.height;
    out->levels = dds.levels;
    out->faces = dds.cube ? 6 : 1;
    out->fileFormat = D3DXIFF_DDS;
    for (const auto& level : dds.images)
      out->images.push_back({level.width, level.height, ByteBlock::Copy(level.data, level.size)});
    return true;
  }
  if (size > 0x7FFFFFFFu) return false;
  int w = 0, h = 0, components = 0;
  if (!stbi_info_from_memory(bytes, int(size), &w, &h, &components)) return false;
  if (w <= 0 || h <= 0 || !WithinBudget(unsigned(w), unsigned(h), 1)) return false;
  if (std::uint64_t(w) * std::uint64_t(h) > std::uint64_t(size) * kMostPixelsPerByte) {
    ReportTruncated("an image");
    return false;
  }
  D3DXIMAGE_FILEFORMAT fileFormat = GuessFileFormat(bytes, size);
  if (fileFormat == D3DXIFF_TGA && !TgaBodyComplete(bytes, size)) {
    ReportTruncated("a TGA");
    return false;
  }
  if (fileFormat == D3DXIFF_PNG && !PngChunksInside(bytes, size)) {
    ReportTruncated("a PNG");
    return false;
  }
  if (fileFormat == D3DXIFF_BMP && !BmpBodyComplete(bytes, size)) {
    ReportTruncated("a BMP");
    return false;
  }
  static const stbi_io_callbacks kCallbacks = {FileReader::Read, FileReader::Skip,
                                               FileReader::AtEnd};
  FileReader reader{bytes, size};
  stbi_uc* pixels = stbi_load_from_callbacks(&kCallbacks, &reader, &w, &h, &components, 4);
  if (pixels == nullptr) return false;
  if (reader.pastEnd && size > kDecoderBuffer) {
    stbi_image_free(pixels);
    ReportTruncated("an image");
    return false;
  }
  out->format = D3DFMT_A8R8G8B8;
  out->width = unsigned(w);
  out->height = unsigned(h);
  out->fileFormat = fileFormat;
  const std::size_t count = std::size_t(w) * std::size_t(h);
  ByteBlock level = ByteBlock::Adopt(pixels, count * 4, &stbi_image_free);
  ToArgbInPlace(level.data(), count, colourKey);
  out->keyed = colourKey != 0;
  out->images.push_back({out->width, out->height, std::move(level)});
  return true;
}

// One image converted to A8R8G8B8 pixels a row at a time, pixels equal to the colour key
// (0 for none) made transparent black; false for a format with no conversion. An image in
// A8R8G8B8 already is taken as it is.
bool ToArgb(D3DFORMAT format, SourceImage::Level& level, D3DCOLOR colourKey, ByteBlock* out) {
  const std::size_t width = level.width, count = width * level.height;
  const FormatInfo info = DescribeFormat(format);
  if (format == D3DFMT_A8R8G8B8) {
    *out = std::move(level.bytes);
  } else {
    *out = ByteBlock::Allocate(count * 4);
    if (info.compressed) {
      plat::d3d9::DecodeDxtImage(format, level.bytes.data(), level.width, level.height,
                                 out->Pixels());
    } else {
      const std::size_t pitch = width * info.bytesPerUnit;
      for (unsigned row = 0; row < level.height; ++row) {
        if (!plat::d3d9::RowToArgb(format, level.bytes.data() + row * pitch, width,
                                   out->Pixels() + row * width))
          return false;
      }
    }
  }
  if (colourKey != 0) {
    std::uint32_t* pixels = out->Pixels();
    for (std::size_t i = 0; i < count; ++i) {
      if (pixels[i] == colourKey) pixels[i] = 0;
    }
  }
  return true;
}

// The next smaller level by averaging 2x2 blocks (edges repeat the last row or column),
// each channel rounded. Two channels at a time: the sums of four bytes fit 16 bits.
ByteBlock HalveArgb(const ByteBlock& level, unsigned width, unsigned height, unsigned* outWidth,
                    unsigned* outHeight) {
  const unsigned w = std::max(1u, width / 2), h = std::max(1u, height / 2);
  ByteBlock out = ByteBlock::Allocate(std::size_t(w) * h * 4);
  const std::uint32_t* pixels = level.Pixels();
  std::uint32_t* next = out.Pixels();
  for (unsigned y = 0; y < h; ++y) {
    const std::uint32_t* row0 = pixels + std::size_t(std::min(y * 2, height - 1)) * width;
    const std::uint32_t* row1 = pixels + std::size_t(std::min(y * 2 + 1, height - 1)) * width;
    for (unsigned x = 0; x < w; ++x) {
      const unsigned x0 = std::min(x * 2, width - 1), x1 = std::min(x * 2 + 1, width - 1);
      const std::uint32_t p[4] = {row0[x0], row0[x1], row1[x0], row1[x1]};
      std::uint32_t low = 0x00020002u, high = 0x00020002u;
      for (std::uint32_t value : p) {
        low += value & 0x00FF00FFu;
        high += (value >> 8) & 0x00FF00FFu;
      }
      next[std::size_t(y) * w + x] =
          ((low >> 2) & 0x00FF00FFu) | (((high >> 2) & 0x00FF00FFu) << 8);
    }
  }
  *outWidth = w;
  *outHeight = h;
  return out;
}

ByteBlock ResizeNearest(const ByteBlock& level, unsigned width, unsigned height, unsigned newWidth,
                        unsigned newHeight) {
  ByteBlock out = ByteBlock::Allocate(std::size_t(newWidth) * newHeight * 4);
  const std::uint32_t* pixels = level.Pixels();
  std::uint32_t* resized = out.Pixels();
  for (unsigned y = 0; y < newHeight; ++y) {
    const std::uint32_t* row = pixels + std::size_t(std::uint64_t(y) * height / newHeight) * width;
    for (unsigned x = 0; x < newWidth; ++x)
      resized[std::size_t(y) * newWidth + x] = row[std::uint64_t(x) * width / newWidth];
  }
  return out;
}

unsigned FullChain(unsigned width, unsigned height) {
  unsigned levels = 1;
  while (width > 1 || height > 1) {
    width = std::max(1u, width / 2);
    height = std::max(1u, height / 2);
    ++levels;
  }
  return levels;
}

unsigned RequestedSize(UINT asked, unsigned fromFile) {
  if (asked == 0 || asked == D3DX_DEFAULT || asked == D3DX_DEFAULT_NONPOW2 ||
      asked == D3DX_FROM_FILE)
    return fromFile;
  return std::min<unsigned>(asked, kMaxSize);
}

// Turns the decoded file into the images of the texture to create: the format, size
// and levels asked for, with the colour key applied.
bool Prepare(SourceImage& source, UINT width, UINT height, UINT mipLevels, D3DFORMAT format,
             D3DCOLOR colourKey, SourceImage* result) {
  unsigned w = RequestedSize(width, source.width), h = RequestedSize(height, source.height);
  unsigned chain = FullChain(w, h);
  unsigned levels = (mipLevels == 0 || mipLevels == D3DX_DEFAULT) ? chain
                    : mipLevels == D3DX_FROM_FILE                 ? std::min(source.levels, chain)
                                                  : std::min<unsigned>(mipLevels, chain);
  D3DFORMAT target = format == D3DFMT_UNKNOWN ? source.format : format;
  bool compressed = DescribeFormat(source.format).compressed;
  // Block-compressed images stay compressed, with the levels the file has.
  if (compressed && target == source.format) levels = std::min(levels, source.levels);
  // A key the decoder applied is not applied again.
  if (source.keyed) colourKey = 0;
  bool keep = target == source.format && w == source.width && h == source.height &&
              levels <= source.levels && (colourKey == 0 || compressed);
  result->format = target;
  result->width = w;
  result->height = h;
  result->levels = levels;
  result->faces = source.faces;
  result->fileFormat = source.fileFormat;
  result->images.clear();
  if (keep) {
    for (unsigned face = 0; face < source.faces; ++face) {
      for (unsigned level = 0; level < levels; ++level) {
        result->images.push_back(std::move(source.images[face * source.levels + level]));
      }
    }
    return true;
  }
  // Everything else goes through A8R8G8B8 (or X8R8G8B8 when asked for).
  if (target != D3DFMT_X8R8G8B8) target = D3DFMT_A8R8G8B8;
  result->format = target;
  for (unsigned face = 0; face < source.faces; ++face) {
    ByteBlock pixels;
    if (!ToArgb(source.format, source.images[face * source.levels], colourKey, &pixels))
      return false;
    if (w != source.width || h != source.height)
      pixels = ResizeNearest(pixels, source.width, source.height, w, h);
    unsigned lw = w, lh = h;
    for (unsigned level = 0; level < levels; ++level) {
      if (level > 0) pixels = HalveArgb(result->images.back().bytes, lw, lh, &lw, &lh);
      result->images.push_back({lw, lh, std::move(pixels)});
    }
  }
  return true;
}

// Copies one prepared image into a locked level, row by row.
void CopyRows(const SourceImage::Level& level, D3DFORMAT format, const D3DLOCKED_RECT& locked) {
  std::size_t rowBytes = plat::d3d9::RowPitch(format, level.width);
  unsigned rows = plat::d3d9::RowCount(format, level.height);
  auto* destination = static_cast<std::uint8_t*>(locked.pBits);
  for (unsigned row = 0; row < rows; ++row) {
    std::memcpy(destination + std::size_t(row) * locked.Pitch, level.bytes.data() + row * rowBytes,
                rowBytes);
  }
}

}  // namespace

HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice9* device, LPCVOID data, UINT dataSize,
                                            UINT width, UINT height, UINT mipLevels, DWORD usage,
                                            D3DFORMAT format, D3DPOOL pool, DWORD, DWORD,
                                            D3DCOLOR colourKey, D3DXIMAGE_INFO* sourceInfo, void*,
                                            IDirect3DTexture9** texture) {
  if (texture != nullptr) *texture = nullptr;
  if (device == nullptr || texture == nullptr || data == nullptr || dataSize == 0)
    return D3DERR_INVALIDCALL;
  SourceImage source;
  if (!Decode(data, dataSize, colourKey, &source)) return D3DXERR_INVALIDDATA;
  if (sourceInfo != nullptr) {
    *sourceInfo = D3DXIMAGE_INFO{source.width,
                                 source.height,
                                 1,
                                 source.levels,
                                 source.format,
                                 source.faces == 6 ? D3DRTYPE_CUBETEXTURE : D3DRTYPE_TEXTURE,
                                 source.fileFormat};
  }
  SourceImage prepared;
  source.faces = 1;  // a cube map read as a 2D texture keeps its first face
  if (!Prepare(source, width, height, mipLevels, format, colourKey, &prepared))
    return D3DXERR_INVALIDDATA;
  IDirect3DTexture9* created = nullptr;
  HRESULT result = device->CreateTexture(prepared.width, prepared.height, prepared.levels, usage,
                                         prepared.format, pool, &created, nullptr);
  if (FAILED(result)) return result;
  for (unsigned level = 0; level < prepared.levels; ++level) {
    D3DLOCKED_RECT locked{};
    if (FAILED(created->LockRect(level, &locked, nullptr, 0))) {
      created->Release();
      return D3DERR_INVALIDCALL;
    }
    CopyRows(prepared.images[level], prepared.format, locked);
    created->UnlockRect(level);
  }
  *texture = created;
  return D3D_OK;
}

HRESULT D3DXCreateTextureFromFileInMemory(IDirect3DDevice9* device, LPCVOID data, UINT dataSize,
                                          IDirect3DTexture9** texture) {
  return D3DXCreateTextureFromFileInMemoryEx(
      device, data, dataSize, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0, D3DFMT_UNKNOWN,
      D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, texture);
}

HRESULT D3DXCreateCubeTextureFromFileInMemory(IDirect3DDevice9* device, LPCVOID data, UINT dataSize,
                                              IDirect3DCubeTexture9** texture) {
  if (texture != nullptr) *texture = nullptr;
  if (device == nullptr || texture == nullptr || data == nullptr || dataSize == 0)
    return D3DERR_INVALIDCALL;
  SourceImage source;
  if (!Decode(data, dataSize, 0, &source)) return D3DXERR_INVALIDDATA;
  // Six faces of the cube's edge, whatever the file holds.
  unsigned cubeEdge = std::min(source.width, source.height);
  if (!WithinBudget(cubeEdge, cubeEdge, 6)) return D3DXERR_INVALIDDATA;
  if (source.faces == 1) {
    // A flat image goes on all six faces.
    for (int face = 1; face < 6; ++face) {
      for (unsigned level = 0; level < source.levels; ++level) {
        const SourceImage::Level& first = source.images[level];
        source.images.push_back(
            {first.width, first.height, ByteBlock::Copy(first.bytes.data(), first.bytes.size())});
      }
    }
    source.faces = 6;
  }
  unsigned edge = cubeEdge;
  SourceImage prepared;
  if (!Prepare(source, edge, edge, D3DX_DEFAULT, D3DFMT_UNKNOWN, 0, &prepared))
    return D3DXERR_INVALIDDATA;
  IDirect3DCubeTexture9* created = nullptr;
  HRESULT result = device->CreateCubeTexture(edge, prepared.levels, 0, prepared.format,
                                             D3DPOOL_MANAGED, &created, nullptr);
  if (FAILED(result)) return result;
  for (unsigned face = 0; face < 6; ++face) {
    for (unsigned level = 0; level < prepared.levels; ++level) {
      D3DLOCKED_RECT locked{};
      if (FAILED(created->LockRect(D3DCUBEMAP_FACES(face), level, &locked, nullptr, 0))) {
        created->Release();
        return D3DERR_INVALIDCALL;
      }
      CopyRows(prepared.images[face * prepared.levels + level], prepared.format, locked);
      created->UnlockRect(D3DCUBEMAP_FACES(face), level);
    }
  }
  *texture = created;
  return D3D_OK;
}
