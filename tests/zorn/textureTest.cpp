/*
 * Checks how zorn's texture layer maps its formats to Direct3D and back, how it names HRESULT
 * codes, and what its two texture factories ask of a device. One table of formats drives the
 * conversion tests, first on the bare functions and then through real textures and their surfaces.
 * A NullDevice must be alive before a factory is called, or the texture has no Direct3D object; it
 * also records the calls made to it. Failures are mostly seen through captured debug text, since
 * the factories hand back a texture object even when creation fails.
 */
#include "zorn/texture.h"

#include <gtest/gtest.h>

#include <set>

#include "compat/d3d9/Formats.h"
#include "foundation/Debug.h"
#include "tests/compat/CountedRef.h"
#include "tests/zorn/ZornTestSupport.h"
#include "zorn/color_format.h"
#include "zorn/surface.h"

namespace {

using testing_compat::CountedRef;
using zorn::color_format;
using zorn::texture_kind;

// Every format the layer knows, with what its pixels hold: bytes per pixel, and whether
// there is alpha or depth.
struct FormatFacts {
  color_format format;
  unsigned bytes;
  bool alpha;
  bool depth;
};
// Written by hand, so the expected sizes and flags don't come from the conversion under test. Both
// format tests loop over this table alone, so a format missing here goes unchecked. The size is
// that of the whole pixel: four channels of 16 bits make 8 bytes.
const FormatFacts kAllFormats[] = {
    {color_format::x8r8g8b8, 4, false, false},     {color_format::x8b8g8r8, 4, false, false},
    {color_format::a8r8g8b8, 4, true, false},      {color_format::a8b8g8r8, 4, true, false},
    {color_format::g16r16f, 4, false, false},      {color_format::r32f, 4, false, false},
    {color_format::d24s8, 4, false, true},         {color_format::d24fs8, 4, false, true},
    {color_format::a16b16g16r16f, 8, true, false}, {color_format::a32b32g32r32f, 16, true, false},
};
// The two formats the header says have no render-target form.
bool HasRenderTargetForm(color_format format) {
  return format != color_format::d24fs8 && format != color_format::a16b16g16r16f;
}

TEST(ColorFormatTest, FormatsRoundTripThroughDirect3DAndReportWhatHasNoForm) {
  // Outlives the loop, so each format is compared with those before it.
  std::set<D3DFORMAT> seen;
  for (const FormatFacts& facts : kAllFormats) {
    const color_format format = facts.format;
    SCOPED_TRACE(static_cast<int>(format));
    // A fresh capture for each format keeps one format's report from satisfying or spoiling the
    // checks on the next.
    cDebugOutputCapture capture;
    const D3DFORMAT d3d = zorn::color_format_to_d3d(format);
    // The Direct3D format holds the same pixels.
    const plat::d3d9::FormatInfo info = plat::d3d9::DescribeFormat(d3d);
    EXPECT_TRUE(info.known);
    EXPECT_EQ(info.bytesPerUnit, facts.bytes);
    EXPECT_EQ(info.hasAlpha, facts.alpha);
    EXPECT_EQ(info.depthStencil, facts.depth);
    EXPECT_NE(d3d, D3DFMT_UNKNOWN);
    // The insert reports false when an earlier format already gave this Direct3D format, which
    // would make the way back ambiguous.
    EXPECT_TRUE(seen.insert(d3d).second) << "two formats share one Direct3D format";
    // d24fs8 does not convert back; every other format does.
    const bool back = format != color_format::d24fs8;
    EXPECT_EQ(zorn::d3d_to_color_format(d3d), back ? format : static_cast<color_format>(0));
    // Comparing with a bool tests both directions: the report must appear for d24fs8 and must be
    // absent for the others.
    EXPECT_EQ(capture.Contains("can't convert unknown format (d3d->zorn)"), !back);
    // A render target takes the same Direct3D format, where the format has that form.
    EXPECT_EQ(zorn::render_target_format_to_d3d(format),
              HasRenderTargetForm(format) ? d3d : D3DFMT_UNKNOWN);
    // This text differs from the one checked above, so a single capture can serve both checks.
    EXPECT_EQ(capture.Contains("can't convert unknown render-target format (zorn->d3d)"),
              !HasRenderTargetForm(format));
  }
  cDebugOutputCapture capture;
  EXPECT_EQ(zorn::color_format_to_d3d(static_cast<color_format>(3)), D3DFMT_UNKNOWN);
  EXPECT_TRUE(capture.Contains("can't convert unknown format (zorn->d3d)"));
  // DXT1 is a genuine Direct3D format, but no color_format stands for it, so the result is the
  // value 0.
  EXPECT_EQ(zorn::d3d_to_color_format(D3DFMT_DXT1), static_cast<color_format>(0));
}

// What a texture of a format stores reads back as that format through its surface.
TEST(ColorFormatTest, TexturesOfEachFormatReadBackTheirFormatFromTheirSurface) {
  // Declared before the loop, so the device outlives the textures made from it.
  zorntest::NullDevice device;
  for (const FormatFacts& facts : kAllFormats) {
    const color_format format = facts.format;
    if (format == color_format::d24fs8) continue;  // does not convert back
    SCOPED_TRACE(static_cast<int>(format));
    cDebugOutputCapture capture;
    boost::shared_ptr<zorn::texture> plain =
        zorn::create_texture(8, 8, format, texture_kind::plain);
    ASSERT_TRUE(plain && plain->level_surface());
    EXPECT_EQ(plain->level_surface()->format(), format);
    // Asking for a target the format can't have would assert and upset the count below.
    if (HasRenderTargetForm(format)) {
      boost::shared_ptr<zorn::texture> target =
          zorn::create_texture(8, 8, format, texture_kind::render_target);
      ASSERT_TRUE(target && target->level_surface());
      EXPECT_EQ(target->level_surface()->format(), format);
    }
    EXPECT_EQ(capture.CountAsserts(), 0) << capture.GetText();
  }
}

TEST(HresultNameTest, NamesTheTwentyEightCodesAndNothingElse) {
  struct Case {
    // Unsigned, because the failure codes have the top bit set and don't fit a positive 32-bit
    // signed value. Unknown codes are printed signed: 0x8007000E becomes 2147942414 - 4294967296 =
    // -2147024882.
    uint32_t code;
    const char* name;
  };
  const Case cases[] = {
      {0x0876086Fu, "D3DOK_NOAUTOGEN"},
      {0x8876017Cu, "D3DERR_OUTOFVIDEOMEMORY"},
      {0x88760818u, "D3DERR_WRONGTEXTUREFORMAT"},
      {0x8876081Fu, "D3DERR_UNSUPPORTEDFACTORVALUE"},
      {0x88760821u, "D3DERR_CONFLICTINGRENDERSTATE"},
      {0x88760822u, "D3DERR_UNSUPPORTEDTEXTUREFILTER"},
      {0x88760827u, "D3DERR_DRIVERINTERNALERROR"},
      {0x88760866u, "D3DERR_NOTFOUND"},
      {0x88760868u, "D3DERR_DEVICELOST"},
      {0x8876086Cu, "D3DERR_INVALIDCALL"},
      {0x88760B54u, "D3DXERR_CANNOTMODIFYINDEXBUFFER"},
      {0x88760B5Bu, "D3DXERR_DUPLICATENAMEDFRAGMENT"},
      {0x00000000u, "unknown error (0)"},
      {0x8007000Eu, "unknown error (-2147024882)"},  // E_OUTOFMEMORY
      {0x8876021Cu, "unknown error (-2005532132)"},  // D3DERR_WASSTILLDRAWING
      {0x88760820u, "unknown error (-2005530592)"},  // the gap in the first run
      {0x80004005u, "unknown error (-2147467259)"},  // E_FAIL
  };
  for (const Case& c : cases) {
    EXPECT_EQ(zorn::hresult_name(static_cast<HRESULT>(c.code)).ToUTF8(), c.name);
  }
  int named = 0;
  // Scans 4096 codes to catch names the cases above don't expect. Searching backwards from
  // position 0 can match only at the start of the text, so a nonzero result means the code has a
  // name.
  for (uint32_t code = 0x88760000u; code < 0x88761000u; ++code)
    if (zorn::hresult_name(static_cast<HRESULT>(code)).ToUTF8().rfind("unknown", 0) != 0) ++named;
  EXPECT_EQ(named, 27) << "with D3DOK_NOAUTOGEN outside the range, 28 in all";
}

class TextureTest : public ::testing::Test {
 protected:
  // No test refers to it; it works by living as long as the fixture, which googletest builds anew
  // for each test.
  zorntest::ScratchFolder m_folder;
};

TEST_F(TextureTest, WithoutDeviceBothFactoriesGiveTexturesWithoutDirect3DObjectQuietly) {
  // The file exists, so the missing Direct3D object can only come from the missing device.
  zorntest::WriteFile("a.png", zorntest::Png(4, 4));
  cDebugOutputCapture capture;
  boost::shared_ptr<zorn::texture> empty =
      zorn::create_texture(16, 16, color_format::a8r8g8b8, texture_kind::plain);
  boost::shared_ptr<zorn::texture> file =
      zorn::create_texture_from_file(u"a.png", texture_kind::plain);
  ASSERT_TRUE(empty && file);
  EXPECT_EQ(empty->d3d_texture(), nullptr);
  EXPECT_EQ(file->d3d_texture(), nullptr);
  EXPECT_EQ(file->d3d_cube_texture(), nullptr);
  EXPECT_EQ(file->width(), 0u);
  EXPECT_EQ(capture.GetText(), "");
}

// Each expected call lists width, height, levels, usage, format and pool. A depth format decides
// the usage by itself: d24s8 gives the same call as plain and as render target. The plain colour
// texture is the one that goes to the managed pool (1); the others use the default pool (0).
TEST_F(TextureTest, EmptyTexturesTakeUsageAndPoolFromKindAndFormat) {
  zorntest::NullDevice device;
  struct Case {
    color_format format;
    texture_kind kind;
    const char* call;
  };
  const Case cases[] = {
      {color_format::d24s8, texture_kind::plain, "CreateTexture(64,32,1,0x2,75,0)"},
      {color_format::a8r8g8b8, texture_kind::plain, "CreateTexture(64,32,1,0x8,21,1)"},
      {color_format::r32f, texture_kind::render_target, "CreateTexture(64,32,1,0x1,114,0)"},
      {color_format::d24s8, texture_kind::render_target, "CreateTexture(64,32,1,0x2,75,0)"},
  };
  for (const Case& c : cases) {
    // With earlier calls cleared, comparing with a one-element list also proves that each texture
    // is created by exactly one call.
    device.ClearCalls();
    cDebugOutputCapture capture;
    boost::shared_ptr<zorn::texture> made = zorn::create_texture(64, 32, c.format, c.kind);
    EXPECT_EQ(device.Calls("CreateTexture"), std::vector<std::string>{c.call});
    EXPECT_EQ(capture.CountAsserts(), 0) << capture.GetText();
    ASSERT_NE(made->d3d_texture(), nullptr) << c.call;
    EXPECT_EQ(made->width(), 64u);
    EXPECT_EQ(made->height(), 32u);
    EXPECT_EQ(made->format(), c.format);
    EXPECT_EQ(made->level_surface()->d3d_surface() != nullptr, true);
  }
}

// The failed conversion doesn't stop creation: its D3DFMT_UNKNOWN, which is 0, is still passed to
// the device, which refuses it. The caller gets a texture object without a Direct3D texture or a
// level surface.
TEST_F(TextureTest, RenderTargetOfAFormatWithoutRenderTargetFormAsksForFormatZeroAndFails) {
  zorntest::NullDevice device;
  for (color_format format : {color_format::d24fs8, color_format::a16b16g16r16f}) {
    device.ClearCalls();
    cDebugOutputCapture capture;
    boost::shared_ptr<zorn::texture> made =
        zorn::create_texture(32, 16, format, texture_kind::render_target);
    EXPECT_EQ(device.Calls("CreateTexture"),
              std::vector<std::string>{"CreateTexture(32,16,1,0x1,0,0)"});
    EXPECT_TRUE(zorntest::InOrder(
        capture.GetText(),
        {"can't convert unknown render-target format (zorn->d3d)",
         "ASSERT FAILED: SUCCEEDED(result)",
         "texture::create_device: g_pD3DDevice->CreateTexture failed with D3DERR_INVALIDCALL, "
         "whilst creating a 32:16 texture",
         "texture::create_device: yeah, we have a null texture on creation"}))
        << capture.GetText();
    EXPECT_EQ(made->d3d_texture(), nullptr);
    EXPECT_FALSE(made->level_surface());
  }
}

TEST_F(TextureTest, FileTexturesArePlainOrCube) {
  zorntest::NullDevice device;
  zorntest::WriteFile("images/a.png", zorntest::Png(8, 4));
  cDebugOutputCapture capture;
  // The path has a redundant "./" to show that the file is found and that file_name() still
  // returns the path as it was given.
  boost::shared_ptr<zorn::texture> plain =
      zorn::create_texture_from_file(u"images/./a.png", texture_kind::plain);
  ASSERT_NE(plain->d3d_texture(), nullptr);
  EXPECT_EQ(plain->d3d_cube_texture(), nullptr);
  EXPECT_EQ(plain->width(), 8u);
  EXPECT_EQ(plain->height(), 4u);
  EXPECT_EQ(plain->file_name(), cString(u"images/./a.png"));

  // The same image is loaded again, so the kind alone decides which of the two Direct3D pointers
  // is set. A cube texture has no level surface, so callers must test for one.
  boost::shared_ptr<zorn::texture> cube =
      zorn::create_texture_from_file(u"images/a.png", texture_kind::cube);
  EXPECT_EQ(cube->d3d_texture(), nullptr);
  EXPECT_NE(cube->d3d_cube_texture(), nullptr);
  EXPECT_FALSE(cube->level_surface());
  EXPECT_EQ(capture.CountAsserts(), 0) << capture.GetText();
}

// A failed step doesn't end the attempt: the existence check, the opening and the creation from
// memory each run and report in turn. The later messages therefore say the file was found even
// though it wasn't.
TEST_F(TextureTest, MissingFileReportsEachFailingStepInOrder) {
  zorntest::NullDevice device;
  cDebugOutputCapture capture;
  boost::shared_ptr<zorn::texture> made =
      zorn::create_texture_from_file(u"gone/x.png", texture_kind::plain);
  EXPECT_TRUE(zorntest::InOrder(
      capture.GetText(),
      {"xFileExists(name)", "texture::create_device: file gone/x.png not found", "f.xIsOpened()",
       "unable to open file gone/x.png (although we did find it)",
       "texture::create_device: D3DXCreateTextureFromFileInMemory failed with",
       "even though file gone/x.png was found and opened", "ASSERT FAILED: tex"}))
      << capture.GetText();
  EXPECT_EQ(made->d3d_texture(), nullptr);
  EXPECT_FALSE(made->level_surface());
}

// A lock that returns null still marks the texture locked, so unlock() is needed even after a
// refusal. Without it the next lock() stops at the check for an already locked buffer.
TEST_F(TextureTest, TexturesRefuseLocksAndStayMarkedLocked) {
  zorntest::NullDevice device;
  boost::shared_ptr<zorn::texture> made =
      zorn::create_texture(4, 4, color_format::a8r8g8b8, texture_kind::plain);
  cDebugOutputCapture capture;
  EXPECT_EQ(made->lock(0), nullptr);
  EXPECT_TRUE(capture.Contains("texture::lock_impl: no locking textures on pc (yet?)"));
  EXPECT_TRUE(made->is_locked());
  // Drops the first refusal's text, so the next check sees only what the second lock reports.
  capture.Clear();
  EXPECT_EQ(made->lock(0), nullptr);
  EXPECT_TRUE(capture.Contains("Good sir, you're trying to lock an already locked buffer"));
  made->unlock();
  EXPECT_FALSE(made->is_locked());
}

TEST_F(TextureTest, DestroyingTheTextureReleasesItsDirect3DTextureAndSurface) {
  zorntest::NullDevice device;
  boost::shared_ptr<zorn::texture> made =
      zorn::create_texture(4, 4, color_format::r32f, texture_kind::render_target);
  IDirect3DTexture9* d3d = made->d3d_texture();
  ASSERT_NE(d3d, nullptr);
  // Keeps the Direct3D texture alive past the reset, so its count can still be read. The
  // CountedRef below takes over this reference without adding one, or the final count would be 2.
  d3d->AddRef();
  CountedRef<IDirect3DTexture9> own(d3d);
  made.reset();
  EXPECT_EQ(plat::d3d9::ReferenceCount(d3d), 1u) << "only the reference of this test is left";
}

}  // namespace
