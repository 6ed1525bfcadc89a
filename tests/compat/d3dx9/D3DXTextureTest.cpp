// Texture loading from memory: every image format to its expected pixels, format
// choice, colour key, mip levels and cube maps. Fixtures are made here: PNG, BMP, TGA
// and JPEG by stb_image_write, DDS by our own writer.

#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "compat/d3d9/Formats.h"
#include "compat/d3dx9/D3DX9.h"
#include "compat/d3dx9/DdsReader.h"
#include "compat/d3dx9/ImageLimits.h"
#include "tests/compat/CountedRef.h"
#include "tests/compat/d3dx9/NullDeviceFixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using testing_compat::CountedRef;

// Callback for stb_image_write, which hands over the encoded file in one or more pieces. It
// appends to the Bytes behind context, so the pieces stay in order.
void Append(void* context, void* data, int size) {
  auto* out = static_cast<Bytes*>(context);
  out->insert(out->end(), static_cast<std::uint8_t*>(data),
              static_cast<std::uint8_t*>(data) + size);
}

enum class Kind { Png, Bmp, Tga, Jpg };

// Encodes RGBA pixels (one 0xAARRGGBB value each) as an image file.
Bytes Encode(Kind kind, int width, int height, const std::vector<std::uint32_t>& argb,
             int components) {
  // stb_image_write takes bytes in the order R, G, B and then A, whatever the byte order of the
  // machine, so each value is split by shifts: 0x80102030 becomes 10 20 30 80. With three
  // components the alpha is dropped.
  std::vector<std::uint8_t> raw;
  for (std::uint32_t p : argb) {
    raw.push_back(std::uint8_t(p >> 16));
    raw.push_back(std::uint8_t(p >> 8));
    raw.push_back(std::uint8_t(p));
    if (components == 4) raw.push_back(std::uint8_t(p >> 24));
  }
  Bytes out;
  switch (kind) {
    case Kind::Png:
      stbi_write_png_to_func(Append, &out, width, height, components, raw.data(),
                             width * components);
      break;
    case Kind::Bmp:
      stbi_write_bmp_to_func(Append, &out, width, height, components, raw.data());
      break;
    case Kind::Tga:
      stbi_write_tga_to_func(Append, &out, width, height, components, raw.data());
      break;
    case Kind::Jpg:
      // Quality 100 keeps the loss small enough for the narrow tolerance of the JPEG test.
      stbi_write_jpg_to_func(Append, &out, width, height, components, raw.data(), 100);
      break;
  }
  return out;
}

Bytes Dds(D3DFORMAT format, unsigned width, unsigned height, const std::vector<Bytes>& levels) {
  return plat::d3dx9::WriteDds(format, width, height, levels);
}

// A DDS cube of one level whose six faces hold those bytes, in the order of the faces.
Bytes CubeDds(D3DFORMAT format, unsigned edge, const std::vector<Bytes>& faces) {
  // The header is written for a flat image with the first face as its data. The other faces are
  // appended behind it, and the header is then patched to declare a cube. faces must not be empty.
  Bytes file = Dds(format, edge, edge, {faces[0]});
  for (std::size_t face = 1; face < faces.size(); ++face)
    file.insert(file.end(), faces[face].begin(), faces[face].end());
  // 0x200 marks a cube map and 0xFC00 sets the six bits that say each face is present.
  const std::uint32_t caps2 = 0x200 | 0xFC00;
  // The caps2 field lies 108 bytes into the DDS header, which follows the four-byte magic number.
  std::memcpy(&file[4 + 108], &caps2, 4);
  return file;
}

// Copies the values as they lie in memory. On a little-endian machine 0xAARRGGBB is stored as B,
// G, R, A, which is the layout of D3DFMT_A8R8G8B8.
Bytes ArgbBytes(const std::vector<std::uint32_t>& pixels) {
  Bytes bytes(pixels.size() * 4);
  std::memcpy(bytes.data(), pixels.data(), bytes.size());
  return bytes;
}

class D3DXTextureTest : public testing_d3dx9::NullDeviceFixture {
 protected:
  // The bytes of a level as the texture holds them.
  Bytes LevelBytes(IDirect3DTexture9* texture, UINT level) {
    D3DSURFACE_DESC desc{};
    texture->GetLevelDesc(level, &desc);
    D3DLOCKED_RECT locked{};
    // A failed lock gives an empty vector, so a comparison with real bytes fails instead of
    // reading through a null pointer.
    if (texture->LockRect(level, &locked, nullptr, D3DLOCK_READONLY) != D3D_OK) return {};
    // In the DXT formats a row of memory is a row of 4x4 blocks, and a partial block takes a whole
    // row: a height of 19 gives (19 + 3) / 4 = 5 rows.
    std::size_t rows =
        (desc.Format == D3DFMT_DXT1 || desc.Format == D3DFMT_DXT3 || desc.Format == D3DFMT_DXT5)
            ? (desc.Height + 3) / 4
            : desc.Height;
    const auto* bits = static_cast<const std::uint8_t*>(locked.pBits);
    // Whole rows of Pitch bytes are copied, padding included. Comparing the result with tightly
    // packed bytes therefore also demands a pitch without padding.
    Bytes bytes(bits, bits + rows * std::size_t(locked.Pitch));
    texture->UnlockRect(level);
    return bytes;
  }

  // The first `count` bytes of a face's top level.
  Bytes FaceBytes(IDirect3DCubeTexture9* cube, D3DCUBEMAP_FACES face, std::size_t count) {
    // count is not checked against the size of the face, so the caller must keep it within the
    // locked level. The bytes are read in one run, which gives packed rows only where the pitch
    // has no padding.
    D3DLOCKED_RECT locked{};
    if (cube->LockRect(face, 0, &locked, nullptr, D3DLOCK_READONLY) != D3D_OK) return {};
    const auto* bits = static_cast<const std::uint8_t*>(locked.pBits);
    Bytes bytes(bits, bits + count);
    cube->UnlockRect(face, 0);
    return bytes;
  }

  // Only meaningful for formats of 32 bits a pixel, since it regroups the bytes of LevelBytes in
  // fours. After a failed lock the result is empty, so check the size before indexing if that can
  // happen.
  std::vector<std::uint32_t> Pixels(IDirect3DTexture9* texture, UINT level = 0) {
    Bytes bytes = LevelBytes(texture, level);
    std::vector<std::uint32_t> pixels(bytes.size() / 4);
    std::memcpy(pixels.data(), bytes.data(), pixels.size() * 4);
    return pixels;
  }

  // Runs the full loader with the file's own size and no filter. The default key of 0 turns colour
  // keying off. On failure the returned reference is empty, and a caller who needs the reason
  // passes result.
  CountedRef<IDirect3DTexture9> Load(const Bytes& file, UINT levels = D3DX_DEFAULT,
                                     D3DFORMAT format = D3DFMT_UNKNOWN, D3DCOLOR key = 0,
                                     D3DXIMAGE_INFO* info = nullptr, HRESULT* result = nullptr) {
    CountedRef<IDirect3DTexture9> texture;
    HRESULT hr = D3DXCreateTextureFromFileInMemoryEx(
        m_device, file.data(), UINT(file.size()), D3DX_DEFAULT, D3DX_DEFAULT, levels, 0, format,
        D3DPOOL_MANAGED, D3DX_FILTER_NONE, D3DX_FILTER_NONE, key, info, nullptr, texture.out());
    if (result != nullptr) *result = hr;
    return texture;
  }
};

// Eight pixels for a 4x2 image. Partial and zero alpha are among them, so a loader that drops or
// forces alpha shows up.
const std::vector<std::uint32_t> kPattern = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu,
                                             0x80102030u, 0x00000000u, 0xFF405060u, 0xC0FFFF00u};

TEST_F(D3DXTextureTest, EachImageFormatLoadsToItsPixels) {
  struct Case {
    Kind kind;
    int components;
    D3DXIMAGE_FILEFORMAT fileFormat;
  } cases[] = {
      {Kind::Png, 4, D3DXIFF_PNG}, {Kind::Tga, 4, D3DXIFF_TGA}, {Kind::Bmp, 3, D3DXIFF_BMP}};
  for (const Case& c : cases) {
    Bytes file = Encode(c.kind, 4, 2, kPattern, c.components);
    D3DXIMAGE_INFO info{};
    CountedRef<IDirect3DTexture9> texture = Load(file, 1, D3DFMT_UNKNOWN, 0, &info);
    ASSERT_TRUE(texture) << int(c.kind);
    EXPECT_EQ(info.Width, 4u);
    EXPECT_EQ(info.Height, 2u);
    EXPECT_EQ(info.ImageFileFormat, c.fileFormat);
    D3DSURFACE_DESC desc{};
    texture->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
    std::vector<std::uint32_t> pixels = Pixels(texture.get());
    ASSERT_EQ(pixels.size(), kPattern.size());
    for (std::size_t i = 0; i < kPattern.size(); ++i) {
      // A file without alpha must load as opaque: 0x80102030 comes back as 0xFF102030, and the
      // all-zero pixel as 0xFF000000.
      std::uint32_t expected = c.components == 4 ? kPattern[i] : (kPattern[i] | 0xFF000000u);
      EXPECT_EQ(pixels[i], expected) << "kind " << int(c.kind) << " pixel " << i;
    }
  }
}

TEST_F(D3DXTextureTest, JpegLoadsCloseToItsColours) {
  // One flat colour leaves no edges for the compression to blur, so a small tolerance per channel
  // is enough.
  std::vector<std::uint32_t> solid(16 * 16, 0xFF3080C0u);
  Bytes file = Encode(Kind::Jpg, 16, 16, solid, 3);
  D3DXIMAGE_INFO info{};
  CountedRef<IDirect3DTexture9> texture = Load(file, 1, D3DFMT_UNKNOWN, 0, &info);
  ASSERT_TRUE(texture);
  EXPECT_EQ(info.ImageFileFormat, D3DXIFF_JPG);
  for (std::uint32_t pixel : Pixels(texture.get())) {
    // The shifts 0, 8 and 16 cover blue, green and red; alpha is not compared.
    for (int shift = 0; shift < 24; shift += 8) {
      EXPECT_NEAR(int((pixel >> shift) & 0xFF), int((0xFF3080C0u >> shift) & 0xFF), 4);
    }
  }
}

TEST_F(D3DXTextureTest, UncompressedDdsKeepsItsFormatAndLevels) {
  std::vector<std::uint32_t> top = {0xFF102030u, 0x80405060u, 0xFF708090u, 0x00A0B0C0u};
  // Averaging the top level would give a red of (0x10 + 0x40 + 0x70 + 0xA0) / 4 = 0x58. The second
  // level here has 0x12, so a level made by the loader can't pass for the one in the file.
  Bytes file = Dds(D3DFMT_A8R8G8B8, 2, 2, {ArgbBytes(top), ArgbBytes({0xFF123456u})});
  D3DXIMAGE_INFO info{};
  CountedRef<IDirect3DTexture9> texture = Load(file, D3DX_DEFAULT, D3DFMT_UNKNOWN, 0, &info);
  ASSERT_TRUE(texture);
  EXPECT_EQ(info.ImageFileFormat, D3DXIFF_DDS);
  EXPECT_EQ(info.MipLevels, 2u);
  EXPECT_EQ(texture->GetLevelCount(), 2u);
  EXPECT_EQ(Pixels(texture.get(), 0), top);
  EXPECT_EQ(Pixels(texture.get(), 1),
            std::vector<std::uint32_t>{0xFF123456u});  // the file's level, not a new one
  // Two little-endian 16-bit pixels: 0xF800 is full red and 0x001F full blue.
  Bytes wide = Dds(D3DFMT_R5G6B5, 2, 1, {Bytes{0x00, 0xF8, 0x1F, 0x00}});
  texture = Load(wide, 1);
  ASSERT_TRUE(texture);
  D3DSURFACE_DESC desc{};
  texture->GetLevelDesc(0, &desc);
  EXPECT_EQ(desc.Format, D3DFMT_R5G6B5);
  EXPECT_EQ(LevelBytes(texture.get(), 0), (Bytes{0x00, 0xF8, 0x1F, 0x00}));
  // Asked for A8R8G8B8, it converts.
  texture = Load(wide, 1, D3DFMT_A8R8G8B8);
  ASSERT_TRUE(texture);
  // The full five-bit value 31 must widen to 0xFF, not to 0xF8, and a format without alpha becomes
  // opaque.
  EXPECT_EQ(Pixels(texture.get()), (std::vector<std::uint32_t>{0xFFFF0000u, 0xFF0000FFu}));
}

TEST_F(D3DXTextureTest, CompressedDdsStaysCompressedUnlessAskedOtherwise) {
  // A DXT1 block red over blue (rows 1-3), a DXT5 block with opaque alpha, a DXT3 block.
  const Bytes dxt1 = {0x00, 0xF8, 0x1F, 0x00, 0x00, 0x55, 0x55, 0x55};
  // The first eight bytes are 4-bit alphas, all 15 and so opaque. The colour half is the DXT1
  // block again: end colours 0xF800 and 0x001F, then one byte of 2-bit indices per row, where 0x00
  // picks red four times and 0x55 picks blue four times.
  const Bytes dxt3 = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                      0x00, 0xF8, 0x1F, 0x00, 0x00, 0x55, 0x55, 0x55};
  // Both alpha end points are 0xFF and the 48 index bits are zero, so each pixel takes the first
  // end point, 255.
  const Bytes dxt5 = {0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0x00, 0xF8, 0x1F, 0x00, 0x00, 0x55, 0x55, 0x55};
  struct Case {
    D3DFORMAT format;
    // Refers to the arrays above rather than copying them, so they have to outlive the table.
    const Bytes& block;
  } cases[] = {{D3DFMT_DXT1, dxt1}, {D3DFMT_DXT3, dxt3}, {D3DFMT_DXT5, dxt5}};
  for (const Case& c : cases) {
    Bytes file = Dds(c.format, 4, 4, {c.block});
    CountedRef<IDirect3DTexture9> texture;
    ASSERT_EQ(
        D3DXCreateTextureFromFileInMemory(m_device, file.data(), UINT(file.size()), texture.out()),
        D3D_OK);
    D3DSURFACE_DESC desc{};
    texture->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Format, c.format);
    EXPECT_EQ(texture->GetLevelCount(), 1u);  // the levels the file has
    // Equal bytes show that the block was passed through and not decoded and compressed again.
    EXPECT_EQ(LevelBytes(texture.get(), 0), c.block);

    // The particle path: A8R8G8B8 with a full chain.
    texture = Load(file, 0, D3DFMT_A8R8G8B8);
    ASSERT_TRUE(texture);
    // 4x4, 2x2 and 1x1 make three levels, although the file holds one.
    EXPECT_EQ(texture->GetLevelCount(), 3u);
    std::vector<std::uint32_t> pixels = Pixels(texture.get());
    // Pixel 0 is in the red first row and pixel 15 in the blue last row, so this also checks the
    // order of the rows inside the block.
    EXPECT_EQ(pixels[0], 0xFFFF0000u) << c.format;
    EXPECT_EQ(pixels[15], 0xFF0000FFu) << c.format;
  }
}

TEST_F(D3DXTextureTest, ColourKeyTurnsMatchingPixelsTransparentBlack) {
  // The third pixel differs from the key by one step of blue and must survive: the match is exact.
  // The PNG is written without alpha, so its pixels load with alpha 0xFF and can equal a key whose
  // alpha is 0xFF.
  std::vector<std::uint32_t> pixels = {0xFFFF00FFu, 0xFF00FF00u, 0xFFFF00FEu, 0xFFFF00FFu};
  Bytes file = Encode(Kind::Png, 2, 2, pixels, 3);
  CountedRef<IDirect3DTexture9> texture = Load(file, 1, D3DFMT_UNKNOWN, 0xFFFF00FFu);
  ASSERT_TRUE(texture);
  EXPECT_EQ(Pixels(texture.get()), (std::vector<std::uint32_t>{0u, 0xFF00FF00u, 0xFFFF00FEu, 0u}));
  texture = Load(file, 1, D3DFMT_UNKNOWN, 0);
  // A key of 0 means no key, so the pixel that was cleared above is kept.
  EXPECT_EQ(Pixels(texture.get())[0], 0xFFFF00FFu);
}

TEST_F(D3DXTextureTest, MipLevelsAreMadeByAveraging) {
  std::vector<std::uint32_t> pixels(16);
  // The width is even, so i % 2 gives white and black columns. Each 2x2 group then has two of
  // each: 510 / 4 = 127.5, which rounds to 0x80, while alpha stays 0xFF. The next level averages
  // equal pixels and keeps the value.
  for (int i = 0; i < 16; ++i) pixels[i] = (i % 2 == 0) ? 0xFFFFFFFFu : 0xFF000000u;
  Bytes file = Encode(Kind::Png, 4, 4, pixels, 4);
  CountedRef<IDirect3DTexture9> texture = Load(file, D3DX_DEFAULT);
  ASSERT_TRUE(texture);
  ASSERT_EQ(texture->GetLevelCount(), 3u);
  EXPECT_EQ(Pixels(texture.get(), 1), std::vector<std::uint32_t>(4, 0xFF808080u));
  EXPECT_EQ(Pixels(texture.get(), 2), std::vector<std::uint32_t>{0xFF808080u});
  // An explicit count cuts the chain short: 4x4 and 2x2, without the 1x1 level.
  texture = Load(file, 2);
  EXPECT_EQ(texture->GetLevelCount(), 2u);
}

TEST_F(D3DXTextureTest, RefusesWhatItCanNotRead) {
  // The 64 bytes are exactly 4 * 4 pixels of four bytes, so taking away a single byte already
  // makes the file too short.
  Bytes good = Dds(D3DFMT_A8R8G8B8, 4, 4, {Bytes(64, 0x11)});
  Bytes truncated(good.begin(), good.end() - 1);
  // The height is a little-endian field at offset 12. Setting its two low bytes declares 65535
  // rows over data for four.
  Bytes huge = good;
  huge[12] = 0xFF;  // height 255 + ...
  huge[13] = 0xFF;
  Bytes badFormat = good;
  badFormat[80] = 0x04;  // four-character code
  // The flags at offset 80 now say that the format is named by the code at offset 84, and this
  // code names no format the loader accepts.
  std::memcpy(&badFormat[84], "ABCD", 4);
  Bytes garbage(100, 0x5A);
  for (const Bytes* file : {&truncated, &huge, &badFormat, &garbage}) {
    HRESULT result = D3D_OK;
    CountedRef<IDirect3DTexture9> texture = Load(*file, 1, D3DFMT_UNKNOWN, 0, nullptr, &result);
    EXPECT_FALSE(texture);
    EXPECT_EQ(result, D3DXERR_INVALIDDATA);
  }
  CountedRef<IDirect3DTexture9> texture;
  // An empty buffer is an error of the caller, not of the data, so it has its own result code even
  // though the pointer is good.
  EXPECT_EQ(D3DXCreateTextureFromFileInMemory(m_device, good.data(), 0, texture.out()),
            D3DERR_INVALIDCALL);
  std::string reason;
  plat::d3dx9::DdsImage image;
  // The loader returns only a result code. Calling the reader directly shows that the refusal is
  // for the right reason.
  EXPECT_FALSE(plat::d3dx9::ReadDds(truncated.data(), truncated.size(), &image, &reason));
  EXPECT_EQ(reason, "DDS file is truncated");
}

TEST_F(D3DXTextureTest, CubeMapsComeFromDdsCubesOrRepeatAFlatImage) {
  std::vector<Bytes> faces;
  // Each face gets its own blue value, for example 0xFF000003 for face 3, so swapped or repeated
  // faces can't pass.
  for (std::uint32_t face = 0; face < 6; ++face) faces.push_back(ArgbBytes({0xFF000000u | face}));
  Bytes file = CubeDds(D3DFMT_A8R8G8B8, 1, faces);
  CountedRef<IDirect3DCubeTexture9> cube;
  ASSERT_EQ(
      D3DXCreateCubeTextureFromFileInMemory(m_device, file.data(), UINT(file.size()), cube.out()),
      D3D_OK);
  for (UINT face = 0; face < 6; ++face)
    EXPECT_EQ(FaceBytes(cube.get(), D3DCUBEMAP_FACES(face), 4), faces[face]);

  // A flat PNG has no faces of its own. The check below looks at the last face, which is only
  // filled if the image was repeated all the way.
  Bytes flat = Encode(Kind::Png, 2, 2, {0xFF112233u, 0xFF112233u, 0xFF112233u, 0xFF112233u}, 4);
  ASSERT_EQ(
      D3DXCreateCubeTextureFromFileInMemory(m_device, flat.data(), UINT(flat.size()), cube.out()),
      D3D_OK);
  EXPECT_EQ(FaceBytes(cube.get(), D3DCUBEMAP_FACE_NEGATIVE_Z, 4), ArgbBytes({0xFF112233u}));
}

TEST_F(D3DXTextureTest, OneByteDdsFormatsConvertEveryPixelOfEveryLevel) {
  struct Case {
    D3DFORMAT format;
    // An alpha-only format has black as its colour, while a luminance is copied to red, green and
    // blue and is opaque.
    std::uint32_t argbOf0x40;
  } cases[] = {{D3DFMT_A8, 0x40000000u}, {D3DFMT_L8, 0xFF404040u}};
  for (const Case& c : cases) {
    // Conversion to A8R8G8B8 (asked for here) reads each level pixel by pixel up to its
    // last byte.
    Bytes file = Dds(c.format, 4, 2, {Bytes(8, 0x40), Bytes(2, 0x40)});
    CountedRef<IDirect3DTexture9> texture = Load(file, 2, D3DFMT_A8R8G8B8);
    ASSERT_TRUE(texture) << c.format;
    for (UINT level = 0; level < 2; ++level) {
      std::vector<std::uint32_t> pixels = Pixels(texture.get(), level);
      // 4x2 is eight pixels, and the next level, 2x1, is two.
      ASSERT_EQ(pixels.size(), level == 0 ? 8u : 2u);
      for (std::uint32_t pixel : pixels) EXPECT_EQ(pixel, c.argbOf0x40) << c.format;
    }
  }
}

// Reads two digits at a time and stops at the end of the string. A single digit left over is
// ignored. p[0] is tested before p[1], so nothing is read past the terminator.
Bytes FromHex(const char* hex) {
  Bytes out;
  for (const char* p = hex; p[0] != 0 && p[1] != 0; p += 2)
    out.push_back(std::uint8_t(std::stoul(std::string(p, 2), nullptr, 16)));
  return out;
}

TEST_F(D3DXTextureTest, ShortBodiesAreRefusedBeforeTheyCostAnything) {
  // A 19-byte TGA header that declares 2562x4608 32-bit pixels and holds one byte.
  Bytes bomb = FromHex("00000200560500402900f200020a00122008ff");
  Bytes tga = Encode(Kind::Tga, 4, 2, kPattern, 4);  // run-length encoded
  // The last pixel takes four bytes, so cutting three leaves it incomplete while the header and
  // the other pixels stay whole.
  Bytes shortTga(tga.begin(), tga.end() - 3);
  // An uncompressed TGA whose last pixel is missing.
  Bytes raw = FromHex("000002000000000000000000020002002008");
  // The 18-byte header declares 2x2 pixels of 32 bits, and three of the four are supplied.
  raw.resize(raw.size() + 3 * 4, 0x7F);
  // The odd multiplier gives 1024 different colours, which compress badly. Half of the PNG or JPEG
  // therefore really lacks pixels, and not just the end of the file.
  std::vector<std::uint32_t> noise(32 * 32);
  for (std::size_t i = 0; i < noise.size(); ++i)
    noise[i] = 0xFF000000u | std::uint32_t(i * 2654435761u);
  Bytes png = Encode(Kind::Png, 32, 32, noise, 4);
  Bytes shortPng(png.begin(), png.begin() + std::ptrdiff_t(png.size() / 2));
  Bytes jpg = Encode(Kind::Jpg, 32, 32, noise, 3);
  Bytes shortJpg(jpg.begin(), jpg.begin() + std::ptrdiff_t(jpg.size() / 2));
  // Takes the two-byte end marker and a little of the data before it, a much smaller cut than the
  // half file above.
  Bytes jpgWithoutEnd(jpg.begin(), jpg.end() - 8);
  Bytes bmp = Encode(Kind::Bmp, 32, 32, noise, 3);
  // A row is 32 * 3 = 96 bytes and needs no padding, so the ten bytes are missing from real
  // pixels.
  Bytes shortBmp(bmp.begin(), bmp.end() - 10);
  for (const Bytes* file :
       {&bomb, &shortTga, &raw, &shortPng, &shortJpg, &jpgWithoutEnd, &shortBmp}) {
    HRESULT result = D3D_OK;
    EXPECT_FALSE(Load(*file, 1, D3DFMT_UNKNOWN, 0, nullptr, &result)) << file->size();
    EXPECT_EQ(result, D3DXERR_INVALIDDATA);
    // The same bytes go through the short entry point and the cube loader as well, which must
    // refuse them with the same code.
    CountedRef<IDirect3DTexture9> mipped;
    EXPECT_EQ(
        D3DXCreateTextureFromFileInMemory(m_device, file->data(), UINT(file->size()), mipped.out()),
        D3DXERR_INVALIDDATA);
    CountedRef<IDirect3DCubeTexture9> cube;
    EXPECT_EQ(D3DXCreateCubeTextureFromFileInMemory(m_device, file->data(), UINT(file->size()),
                                                    cube.out()),
              D3DXERR_INVALIDDATA);
    EXPECT_FALSE(cube);
  }
  // The complete files load.
  raw.resize(raw.size() + 4, 0x7F);
  // Each is the whole form of a file cut above. Without this loop a loader that refused everything
  // would pass.
  for (const Bytes* file : {&tga, &raw, &png, &jpg, &bmp}) {
    CountedRef<IDirect3DTexture9> texture = Load(*file, 1);
    EXPECT_TRUE(texture) << file->size();
  }
}

// Headers of a few dozen bytes that declare far more than the file holds are refused, with
// the report, before the decoder reserves or fills anything for them.
TEST_F(D3DXTextureTest, HeadersThatDeclareMoreThanTheFileHoldsAreRefusedBeforeDecoding) {
  // A header followed by zeros up to a kilobyte: too short for its pixels, long enough for
  // them not to be refused by the bytes-per-pixel bound alone.
  auto kilobyte = [](Bytes header) {
    // Would also cut a header longer than 1024 bytes, so it is only for short ones.
    header.resize(1024, 0);
    return header;
  };
  // The sizes are far apart on purpose: 1538 x 4095 pixels of three bytes need about 18.9 million
  // bytes, and the padded file has 1024. report is the text expected on stderr.
  const struct {
    const char* what;
    Bytes file;
    const char* report;
  } cases[] = {
      // 512x2 pixels whose data chunk declares 603,979,797 bytes.
      {"PNG chunk past the end",
       FromHex("89504e470d0a1a0a0000000d494844520000020000000002080600000072b60d2424000015"
               "49444154789c63f8cfae426082"),
       "a PNG file is shorter than its header declares"},
      {"BMP header of 1538x4095 24-bit pixels",
       kilobyte(FromHex("424d3600000000000000360000002800000002060000ff0f000001001800"
                        "000000000000000000000000000000000000000000000000")),
       "a BMP file is shorter than its header declares"},
      {"BMP core header of 2048x2048 24-bit pixels",
       kilobyte(FromHex("424d1a000000000000001a0000000c0000000008000801001800")),
       "a BMP file is shorter than its header declares"},
      // One byte short of a whole header: 2562x4608 32-bit pixels.
      {"TGA header cut short", FromHex("00000200560500402900f200020a001220"),
       "an image file is shorter than its header declares"},
      {"PNM header of 2048x2048 pixels", FromHex("50360a3230343820323034380a3235350a"),
       "an image file is shorter than its header declares"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ::testing::internal::CaptureStderr();
    HRESULT result = D3D_OK;
    CountedRef<IDirect3DTexture9> texture = Load(c.file, 1, D3DFMT_UNKNOWN, 0, nullptr, &result);
    // The capture has to start before the load and end before the checks, so that it holds the
    // loader's report and the failure messages of the checks still reach the real stderr.
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(texture.get(), nullptr);
    EXPECT_EQ(result, D3DXERR_INVALIDDATA);
    // Searches for the text instead of comparing the whole, so a prefix or other output around the
    // report doesn't matter.
    EXPECT_NE(errors.find(c.report), std::string::npos) << errors;
  }
}

// The largest images a game ships are loaded whole under the default budget: a plane as
// large as the device takes on each side, and a sky box of 2048 pixels a face. Each keeps
// its last block, so nothing of it was cut.
TEST_F(D3DXTextureTest, ThePlanesAndSkyBoxesOfARealGameFitTheDefaultBudget) {
  const Bytes block = {0x00, 0xF8, 0x1F, 0x00, 0x00, 0x55, 0x55, 0x55};  // DXT1, 4x4 pixels
  struct Case {
    unsigned width, height, faces;
  } cases[] = {{8192, 4096, 1}, {8192, 8192, 1}, {2048, 2048, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "x" +
                 std::to_string(c.faces));
    // DXT1 takes eight bytes per 4x4 block: 8192x4096 is 2048 * 1024 * 8 = 16,777,216 bytes.
    const std::size_t faceBytes = std::size_t(c.width / 4) * (c.height / 4) * block.size();
    Bytes face(faceBytes, 0);
    for (std::size_t at = 0; at < faceBytes; at += block.size())
      std::memcpy(&face[at], block.data(), block.size());
    Bytes level;
    if (c.faces == 1) {
      Bytes file = Dds(D3DFMT_DXT1, c.width, c.height, {face});
      CountedRef<IDirect3DTexture9> texture;
      ASSERT_EQ(D3DXCreateTextureFromFileInMemory(m_device, file.data(), UINT(file.size()),
                                                  texture.out()),
                D3D_OK);
      level = LevelBytes(texture.get(), 0);
    } else {
      Bytes file = CubeDds(D3DFMT_DXT1, c.width, std::vector<Bytes>(c.faces, face));
      CountedRef<IDirect3DCubeTexture9> cube;
      ASSERT_EQ(D3DXCreateCubeTextureFromFileInMemory(m_device, file.data(), UINT(file.size()),
                                                      cube.out()),
                D3D_OK);
      // This face is the last in the file, so its last block is also the end of the file's data.
      level = FaceBytes(cube.get(), D3DCUBEMAP_FACE_NEGATIVE_Z, faceBytes);
    }
    // Has to stop the test here: a failed lock gives an empty vector, and level.end() - 8 below
    // would then point before its start.
    ASSERT_EQ(level.size(), faceBytes);
    EXPECT_TRUE(std::equal(block.begin(), block.end(), level.end() - 8));
  }
}

TEST_F(D3DXTextureTest, DeclaredSizeIsCheckedAgainstThePixelBudget) {
  // The budget stays in force beyond a single load, so it must be put back before the test ends.
  // The checks in between are EXPECTs, which don't leave the test early, so the reset below is
  // reached even when one fails.
  plat::d3dx9::SetImagePixelBudget(96);
  // 8 * 8 = 64 pixels are within the 96; the 16 * 8 = 128 of the next two files are over it, once
  // as a PNG and once as a DDS.
  Bytes fits = Encode(Kind::Png, 8, 8, std::vector<std::uint32_t>(64, 0xFF102030u), 4);
  Bytes over = Encode(Kind::Png, 16, 8, std::vector<std::uint32_t>(128, 0xFF102030u), 4);
  Bytes dds = Dds(D3DFMT_A8R8G8B8, 16, 8, {Bytes(16 * 8 * 4, 0x11)});
  CountedRef<IDirect3DTexture9> texture = Load(fits, 1);
  EXPECT_TRUE(texture);
  EXPECT_FALSE(Load(over, 1));
  EXPECT_FALSE(Load(dds, 1));
  // A cube counts six faces of its edge: 4x4 (96 pixels) fits, 8x8 does not.
  Bytes small = Encode(Kind::Png, 4, 4, std::vector<std::uint32_t>(16, 0xFF102030u), 4);
  CountedRef<IDirect3DCubeTexture9> cube;
  // Six faces of 16 pixels are exactly 96, so the limit itself is still allowed. The 8x8 image
  // that fitted as a flat texture would need 6 * 64 = 384.
  EXPECT_EQ(
      D3DXCreateCubeTextureFromFileInMemory(m_device, small.data(), UINT(small.size()), cube.out()),
      D3D_OK);
  EXPECT_EQ(
      D3DXCreateCubeTextureFromFileInMemory(m_device, fits.data(), UINT(fits.size()), cube.out()),
      D3DXERR_INVALIDDATA);
  // A budget of 0 restores the default instead of forbidding every image.
  plat::d3dx9::SetImagePixelBudget(0);
  EXPECT_EQ(plat::d3dx9::ImagePixelBudget(), plat::d3dx9::kDefaultImagePixelBudget);
  // The same file now loads, which shows that only the budget had kept it out.
  texture = Load(over, 1);
  EXPECT_TRUE(texture);
}

}  // namespace

namespace {

// A DDS file of one level in any uncompressed format the reader knows, by its pixel masks.
Bytes AnyDds(D3DFORMAT format, unsigned width, unsigned height, const Bytes& level) {
  // WriteDds produces the file, and for a format in the table its pixel format is then
  // overwritten. Other formats keep the header as WriteDds made it.
  Bytes file = plat::d3dx9::WriteDds(format, width, height, {level});
  struct Masks {
    D3DFORMAT format;
    // flags says how to read the masks: 0x40 is RGB, 0x20000 luminance, and an added 1 means that
    // the alpha mask counts.
    std::uint32_t flags, bits, red, green, blue, alpha;
  } const masks[] = {
      {D3DFMT_A8B8G8R8, 0x41, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000u},
      {D3DFMT_X8B8G8R8, 0x40, 32, 0xFF, 0xFF00, 0xFF0000, 0},
      {D3DFMT_R8G8B8, 0x40, 24, 0xFF0000, 0xFF00, 0xFF, 0},
      {D3DFMT_A1R5G5B5, 0x41, 16, 0x7C00, 0x3E0, 0x1F, 0x8000},
      {D3DFMT_X1R5G5B5, 0x40, 16, 0x7C00, 0x3E0, 0x1F, 0},
      {D3DFMT_A4R4G4B4, 0x41, 16, 0xF00, 0xF0, 0xF, 0xF000},
      {D3DFMT_X4R4G4B4, 0x40, 16, 0xF00, 0xF0, 0xF, 0},
      {D3DFMT_A8L8, 0x20001, 16, 0xFF, 0, 0, 0xFF00},
  };
  for (const Masks& m : masks) {
    if (m.format != format) continue;
    // These are seven consecutive header fields from offset 80 on, so their order matters. The 0
    // is the four-character code, which a format described by masks doesn't use.
    const std::uint32_t fields[] = {m.flags, 0, m.bits, m.red, m.green, m.blue, m.alpha};
    for (std::size_t i = 0; i < std::size(fields); ++i)
      std::memcpy(&file[80 + 4 * i], &fields[i], 4);
  }
  return file;
}

// What the texture of a file must hold, read the plain way: each pixel of the top level
// converted on its own (PixelToArgb, or the block decoder), sampled to the size asked for,
// pixels equal to the colour key made transparent black, each further level the rounded
// average of 2 x 2 pixels (the last row or column repeated). An image that needs none of
// that keeps its own bytes.
struct ExpectedTexture {
  // The format of the whole texture; levels starts with the largest and holds tightly packed
  // bytes.
  D3DFORMAT format;
  std::vector<Bytes> levels;
};

// A slow second implementation to hold the loader against. The steps run in a fixed order: decode
// the top level, sample it, apply the key, then average down. Changing the order changes the
// expected bytes.
ExpectedTexture ReadPlainly(D3DFORMAT source, unsigned width, unsigned height, const Bytes& raw,
                            unsigned askedWidth, unsigned askedHeight, UINT mips, D3DFORMAT asked,
                            D3DCOLOR key) {
  const plat::d3d9::FormatInfo info = plat::d3d9::DescribeFormat(source);
  const unsigned w = askedWidth == D3DX_DEFAULT ? width : askedWidth;
  const unsigned h = askedHeight == D3DX_DEFAULT ? height : askedHeight;
  // Counts the levels down to 1x1, where a side that has reached 1 stays there: 37x19, 18x9, 9x4,
  // 4x2, 2x1 and 1x1 make six.
  unsigned chain = 1;
  for (unsigned cw = w, ch = h; cw > 1 || ch > 1;
       cw = std::max(1u, cw / 2), ch = std::max(1u, ch / 2))
    ++chain;
  // A request for more levels than the chain has is cut to the chain.
  unsigned levels = (mips == 0 || mips == D3DX_DEFAULT) ? chain : std::min<unsigned>(mips, chain);
  const D3DFORMAT target = asked == D3DFMT_UNKNOWN ? source : asked;
  // A compressed image that keeps its format has just the level from the file, whatever mips asks
  // for.
  if (info.compressed && target == source) levels = 1;
  // A key doesn't force a compressed image to be decoded: in its own format it keeps its bytes and
  // the key has no effect. An uncompressed image with a key goes on to the conversion below, even
  // if no pixel matches.
  if (target == source && w == width && h == height && levels == 1 && (key == 0 || info.compressed))
    return {source, {raw}};
  std::vector<std::uint32_t> top(std::size_t(width) * height);
  if (info.compressed) {
    plat::d3d9::DecodeDxtImage(source, raw.data(), width, height, top.data());
  } else {
    for (std::size_t i = 0; i < top.size(); ++i)
      EXPECT_TRUE(plat::d3d9::PixelToArgb(source, &raw[i * info.bytesPerUnit], &top[i]));
  }
  std::vector<std::uint32_t> pixels(std::size_t(w) * h);
  for (unsigned y = 0; y < h; ++y) {
    // Takes the nearest source pixel, rounding down. From 37 columns to 16, x = 15 reads column 15
    // * 37 / 16 = 34. At an unchanged size each pixel reads itself.
    for (unsigned x = 0; x < w; ++x)
      pixels[std::size_t(y) * w + x] = top[std::size_t(y * height / h) * width + x * width / w];
  }
  // The key is compared after conversion to ARGB, alpha included, and before the levels are made,
  // so cleared pixels count as zeros in the averages.
  for (std::uint32_t& pixel : pixels) {
    if (key != 0 && pixel == key) pixel = 0;
  }
  // Whatever was converted ends in 32 bits. An R5G6B5 file that needs more levels, for example,
  // becomes A8R8G8B8 even when no format was asked for; only X8R8G8B8 keeps its name.
  ExpectedTexture expected{target == D3DFMT_X8R8G8B8 ? D3DFMT_X8R8G8B8 : D3DFMT_A8R8G8B8, {}};
  unsigned lw = w, lh = h;
  for (unsigned level = 0; level < levels; ++level) {
    if (level > 0) {
      const unsigned nw = std::max(1u, lw / 2), nh = std::max(1u, lh / 2);
      std::vector<std::uint32_t> next(std::size_t(nw) * nh);
      for (unsigned y = 0; y < nh; ++y) {
        for (unsigned x = 0; x < nw; ++x) {
          // The clamp matters only where a side is already 1, and then the single column or row is
          // read twice. With an odd side above 1 the last column is left out: 9 columns become 4,
          // which read columns 0 to 7.
          const unsigned xs[2] = {std::min(2 * x, lw - 1), std::min(2 * x + 1, lw - 1)};
          const unsigned ys[2] = {std::min(2 * y, lh - 1), std::min(2 * y + 1, lh - 1)};
          std::uint32_t out = 0;
          // Each channel, alpha too, is summed on its own so that no carry runs into the next.
          // Adding 2 before the division rounds halves up: (510 + 2) / 4 = 128.
          for (int shift = 0; shift < 32; shift += 8) {
            unsigned sum = 0;
            for (unsigned yy : ys)
              for (unsigned xx : xs) sum += (pixels[std::size_t(yy) * lw + xx] >> shift) & 0xFF;
            out |= std::uint32_t((sum + 2) / 4) << shift;
          }
          next[std::size_t(y) * nw + x] = out;
        }
      }
      // Each level is averaged from the one before, already rounded, and not from the top, so the
      // pixels and their size must move on together.
      pixels.swap(next);
      lw = nw;
      lh = nh;
    }
    expected.levels.push_back(ArgbBytes(pixels));
  }
  return expected;
}

}  // namespace

// Every format a file may hold, with and without a colour key (one that some pixels
// match), at its size or another, with one level or many, in its own format or converted:
// the texture holds what the plain reading of each pixel gives, byte for byte.
TEST_F(D3DXTextureTest, ConversionAndColourKeyGiveThePlainReadingOfEveryPixel) {
  // Both sides are odd and no multiple of 4. That gives partial DXT blocks, R8G8B8 rows of 111
  // bytes and odd sides further down the chain.
  const unsigned width = 37, height = 19;
  const D3DFORMAT formats[] = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_A8B8G8R8, D3DFMT_X8B8G8R8,
                               D3DFMT_R8G8B8,   D3DFMT_R5G6B5,   D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5,
                               D3DFMT_X4R4G4B4, D3DFMT_A4R4G4B4, D3DFMT_L8,       D3DFMT_A8L8,
                               D3DFMT_A8,       D3DFMT_DXT1,     D3DFMT_DXT3,     D3DFMT_DXT5,
                               D3DFMT_UNKNOWN /* a PNG */};
  // In turn: the image as it is, a full chain, a conversion, three levels as X8R8G8B8, and another
  // size with mips 0, which also means a full chain.
  const struct {
    unsigned width, height;
    UINT mips;
    D3DFORMAT format;
  } requests[] = {{D3DX_DEFAULT, D3DX_DEFAULT, 1, D3DFMT_UNKNOWN},
                  {D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, D3DFMT_UNKNOWN},
                  {D3DX_DEFAULT, D3DX_DEFAULT, 1, D3DFMT_A8R8G8B8},
                  {D3DX_DEFAULT, D3DX_DEFAULT, 3, D3DFMT_X8R8G8B8},
                  {16, 8, 0, D3DFMT_A8R8G8B8}};
  for (D3DFORMAT format : formats) {
    const bool png = format == D3DFMT_UNKNOWN;
    const D3DFORMAT source = png ? D3DFMT_A8R8G8B8 : format;
    const std::size_t bytes = plat::d3d9::ImageBytes(source, width, height);
    Bytes raw(bytes);
    // A fixed formula, so a failure comes back the same on the next run. The shifted index keeps
    // the pattern from simply repeating every 256 bytes.
    for (std::size_t i = 0; i < bytes; ++i) raw[i] = std::uint8_t((i * 37 + 11) ^ (i >> 3));
    Bytes file;
    if (png) {
      std::vector<std::uint32_t> argb(std::size_t(width) * height);
      std::memcpy(argb.data(), raw.data(), bytes);
      // Plants pixels that equal one of the keys below: two neighbours in the first row and one in
      // the third, as 100 = 2 * 37 + 26. raw is then rebuilt, because the expected texture is
      // computed from it and must have the same pixels as the file.
      argb[7] = argb[8] = argb[100] = 0xFFFF00FFu;
      raw = ArgbBytes(argb);
      file = Encode(Kind::Png, int(width), int(height), argb, 4);
    } else {
      file = AnyDds(format, width, height, raw);
    }
    // The converted colour of pixel 5 serves as a key, so that some pixel matches in each
    // uncompressed format. For the DXT formats it stays 0, which repeats the case without a key.
    std::uint32_t fifth = 0;
    if (!plat::d3d9::DescribeFormat(source).compressed)
      plat::d3d9::PixelToArgb(source, &raw[5 * plat::d3d9::DescribeFormat(source).bytesPerUnit],
                              &fifth);
    for (D3DCOLOR key : {D3DCOLOR(0), D3DCOLOR(0xFFFF00FFu), D3DCOLOR(0xFF000000u), fifth}) {
      for (const auto& request : requests) {
        SCOPED_TRACE(testing::Message()
                     << "format " << format << " key " << std::hex << key << std::dec << " size "
                     << request.width << " mips " << request.mips << " as " << request.format);
        const ExpectedTexture expected =
            ReadPlainly(source, width, height, raw, request.width, request.height, request.mips,
                        request.format, key);
        CountedRef<IDirect3DTexture9> texture;
        ASSERT_EQ(D3D_OK,
                  D3DXCreateTextureFromFileInMemoryEx(
                      m_device, file.data(), UINT(file.size()), request.width, request.height,
                      request.mips, 0, request.format, D3DPOOL_MANAGED, D3DX_FILTER_NONE,
                      D3DX_FILTER_NONE, key, nullptr, nullptr, texture.out()));
        // Must stop the test on a difference, because the loop below indexes expected.levels by
        // the texture's own level count.
        ASSERT_EQ(expected.levels.size(), texture->GetLevelCount());
        D3DSURFACE_DESC desc{};
        texture->GetLevelDesc(0, &desc);
        EXPECT_EQ(expected.format, desc.Format);
        // The vectors are compared with their lengths, so the number of rows and the pitch of each
        // level are checked along with the pixels.
        for (UINT level = 0; level < texture->GetLevelCount(); ++level)
          ASSERT_EQ(expected.levels[level], LevelBytes(texture.get(), level)) << "level " << level;
      }
    }
  }
}
