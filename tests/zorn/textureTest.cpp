#include "zorn/texture.h"

#include <gtest/gtest.h>

#include "foundation/Debug.h"
#include "tests/zorn/ZornTestSupport.h"
#include "zorn/color_format.h"
#include "zorn/surface.h"

namespace {

using zorn::color_format;
using zorn::texture_kind;

TEST(ColorFormatTest, ConversionsFollowTheTableAndReportWhatIsOutsideTheirColumn) {
  struct Case {
    color_format format;
    D3DFORMAT d3d;
    bool renderTarget;
    bool back;
  };
  const Case cases[] = {
      {color_format::x8r8g8b8, D3DFMT_X8R8G8B8, true, true},
      {color_format::x8b8g8r8, D3DFMT_X8B8G8R8, true, true},
      {color_format::a8r8g8b8, D3DFMT_A8R8G8B8, true, true},
      {color_format::a8b8g8r8, D3DFMT_A8B8G8R8, true, true},
      {color_format::g16r16f, D3DFMT_G16R16F, true, true},
      {color_format::r32f, D3DFMT_R32F, true, true},
      {color_format::d24s8, D3DFMT_D24S8, true, true},
      {color_format::d24fs8, D3DFMT_D24FS8, false, false},
      {color_format::a16b16g16r16f, D3DFMT_A16B16G16R16F, false, true},
      {color_format::a32b32g32r32f, D3DFMT_A32B32G32R32F, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.format));
    cDebugOutputCapture capture;
    EXPECT_EQ(zorn::color_format_to_d3d(c.format), c.d3d);
    EXPECT_EQ(zorn::render_target_format_to_d3d(c.format), c.renderTarget ? c.d3d : D3DFMT_UNKNOWN);
    EXPECT_EQ(zorn::d3d_to_color_format(c.d3d), c.back ? c.format : static_cast<color_format>(0));
    EXPECT_EQ(capture.Contains("can't convert unknown render-target format (zorn->d3d)"),
              !c.renderTarget);
    EXPECT_EQ(capture.Contains("can't convert unknown format (d3d->zorn)"), !c.back);
  }
  cDebugOutputCapture capture;
  EXPECT_EQ(zorn::color_format_to_d3d(static_cast<color_format>(3)), D3DFMT_UNKNOWN);
  EXPECT_TRUE(capture.Contains("can't convert unknown format (zorn->d3d)"));
  EXPECT_EQ(zorn::d3d_to_color_format(D3DFMT_DXT1), static_cast<color_format>(0));
}

TEST(HresultNameTest, NamesTheTwentyEightCodesAndNothingElse) {
  struct Case {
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
  for (uint32_t code = 0x88760000u; code < 0x88761000u; ++code)
    if (zorn::hresult_name(static_cast<HRESULT>(code)).ToUTF8().rfind("unknown", 0) != 0) ++named;
  EXPECT_EQ(named, 27) << "with D3DOK_NOAUTOGEN outside the range, 28 in all";
}

class TextureTest : public ::testing::Test {
 protected:
  zorntest::ScratchFolder m_folder;
};

TEST_F(TextureTest, WithoutDeviceBothFactoriesGiveTexturesWithoutDirect3DObjectQuietly) {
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
  boost::shared_ptr<zorn::texture> plain =
      zorn::create_texture_from_file(u"images/./a.png", texture_kind::plain);
  ASSERT_NE(plain->d3d_texture(), nullptr);
  EXPECT_EQ(plain->d3d_cube_texture(), nullptr);
  EXPECT_EQ(plain->width(), 8u);
  EXPECT_EQ(plain->height(), 4u);
  EXPECT_EQ(plain->file_name(), cString(u"images/./a.png"));

  boost::shared_ptr<zorn::texture> cube =
      zorn::create_texture_from_file(u"images/a.png", texture_kind::cube);
  EXPECT_EQ(cube->d3d_texture(), nullptr);
  EXPECT_NE(cube->d3d_cube_texture(), nullptr);
  EXPECT_FALSE(cube->level_surface());
  EXPECT_EQ(capture.CountAsserts(), 0) << capture.GetText();
}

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

TEST_F(TextureTest, TexturesRefuseLocksAndStayMarkedLocked) {
  zorntest::NullDevice device;
  boost::shared_ptr<zorn::texture> made =
      zorn::create_texture(4, 4, color_format::a8r8g8b8, texture_kind::plain);
  cDebugOutputCapture capture;
  EXPECT_EQ(made->lock(0), nullptr);
  EXPECT_TRUE(capture.Contains("texture::lock_impl: no locking textures on pc (yet?)"));
  EXPECT_TRUE(made->is_locked());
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
  d3d->AddRef();
  made.reset();
  EXPECT_EQ(plat::d3d9::ReferenceCount(d3d), 1u) << "only the reference of this test is left";
  d3d->Release();
}

}  // namespace
