// The device, its render targets, shaders and the stencil state on the OpenGL backend,
// headless: what they draw is read back.

#include <gtest/gtest.h>

#include <cstring>

#include "tests/compat/CountedRef.h"
#include "tests/compat/d3d9/GLDeviceFixture.h"
#include "tests/zorn/ZornTestSupport.h"
#include "zorn/StencilState.h"
#include "zorn/device.h"
#include "zorn/environment.h"
#include "zorn/geometry.h"
#include "zorn/shader.h"
#include "zorn/surface.h"
#include "zorn/texture.h"
#include "zorn/vertex_buffer.h"

namespace {

using testing_compat::CountedRef;
using testing_d3d9::Near;
using zorn::color_format;

constexpr D3DCOLOR kBlack = 0xFF000000u;
constexpr D3DCOLOR kWhite = 0xFFFFFFFFu;
constexpr D3DCOLOR kGreen = 0xFF00FF00u;
constexpr D3DCOLOR kBlue = 0xFF0000FFu;
constexpr D3DCOLOR kFaintRed = 0x64FF0000u;  // alpha 100: at or below the alpha reference

class DeviceGLTest : public testing_d3d9::GLDeviceFixture {
 protected:
  void SetUp() override {
    GLDeviceFixture::SetUp();
    for (const char* name : {"shadowmap.fx", "shadowmap_skinned.fx", "null_postprocess.fx"}) {
      const char* program = std::strcmp(name, "shadowmap.fx") == 0           ? "rigid_depth"
                            : std::strcmp(name, "shadowmap_skinned.fx") == 0 ? "skinned_depth"
                                                                             : "null_post";
      zorntest::WriteFile(std::string("Assets/Shaders/Shared/") + name,
                          std::string("effect 1\ntechnique level_sm20 program=") + program + "\n");
    }
    zorn::set_d3d_device(m_device);
    zorn::present_parameters() = m_parameters;
    m_made.reset(new zorn::device());
  }
  void TearDown() override {
    m_made.reset();  // releases every device resource, the shaders' effects among them
    zorn::set_d3d_device(nullptr);
    GLDeviceFixture::TearDown();
  }

  boost::shared_ptr<zorn::render_target> Target(int id) {
    return boost::dynamic_pointer_cast<zorn::render_target>(m_made->render_target(id));
  }

  // Loses the device and brings it back as the graphics object's frame does, with the
  // facts of a resolution row and a back buffer of the size given.
  void LoseAndReset(int row, UINT width, UINT height) {
    ASSERT_EQ(plat::d3d9::LoseDevice(m_device, 1), D3D_OK);
    ASSERT_EQ(m_device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    m_made->on_device_lost();
    m_quads.reset();  // this test's own default-pool buffer
    ASSERT_EQ(m_device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    m_facts.facts().RecordResolution(row);
    m_parameters = Parameters(width, height);
    zorn::present_parameters() = m_parameters;
    ASSERT_EQ(m_device->Reset(&m_parameters), D3D_OK);
    m_made->on_device_reset();
    ASSERT_EQ(m_device->CreateVertexBuffer(sizeof(testing_d3d9::ScreenVertex) * 6 * 64,
                                           D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                                           testing_d3d9::kScreenFvf, D3DPOOL_DEFAULT, m_quads.out(),
                                           nullptr),
              D3D_OK);
  }

  // Draws depth z over the whole shadow map with the rigid shadow effect, as the shadow
  // pass does, then reads the map's first texel and the one in its middle.
  std::vector<float> DrawDepthIntoTheShadowMap(float z) {
    boost::shared_ptr<zorn::geometry_impl> quad = zorn::create_geometry();
    boost::shared_ptr<zorn::vertex_buffer> positions = zorn::create_vertex_buffer(0, 1, 6 * 16);
    const float corners[6][4] = {{-1, 1, z, 1}, {1, 1, z, 1},   {1, -1, z, 1},
                                 {1, -1, z, 1}, {-1, -1, z, 1}, {-1, 1, z, 1}};
    void* data = positions->lock(0);
    if (!data) return {};
    std::memcpy(data, corners, sizeof(corners));
    positions->unlock();
    quad->add_element(zorn::stream_type::position, 0, 0);
    quad->set_stream(0, positions, 16);
    quad->update_();

    CountedRef<IDirect3DSurface9> depth;
    m_device->GetDepthStencilSurface(depth.out());
    m_made->set_render_target(m_made->render_target(zorn::render_target_id::shadow_map));
    m_device->SetDepthStencilSurface(zorn::get_shadow_depthstencil());
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kWhite, 1.0f, 0);
    m_device->SetRenderState(D3DRS_ZENABLE, FALSE);
    const boost::shared_ptr<zorn::shader>& effect = zorn::rigid_shadow_effect();
    D3DXMATRIX identity{};
    for (int i = 0; i < 4; ++i) identity.m[i][i] = 1.0f;
    effect->set_matrix(effect->parameter_by_name(zorn::shader_handle(), "wvp_matrix"), &identity);
    m_made->set_geometry(quad);
    EXPECT_EQ(effect->begin(), D3D_OK);
    EXPECT_EQ(effect->begin_pass(0), D3D_OK);
    EXPECT_TRUE(m_made->draw(0, 6));
    effect->end_pass();
    effect->end();
    m_made->set_render_target(m_made->render_target(zorn::render_target_id::back_buffer));
    m_device->SetDepthStencilSurface(depth.get());
    m_device->SetVertexDeclaration(nullptr);
    m_device->SetStreamSource(0, nullptr, 0, 0);

    std::vector<float> texels;
    IDirect3DTexture9* map = Target(zorn::render_target_id::shadow_map)->texture()->d3d_texture();
    D3DLOCKED_RECT locked{};
    if (FAILED(map->LockRect(0, &locked, nullptr, D3DLOCK_READONLY))) return texels;
    const uint8_t* bits = static_cast<const uint8_t*>(locked.pBits);
    texels.push_back(reinterpret_cast<const float*>(bits)[0]);
    texels.push_back(reinterpret_cast<const float*>(bits + 512 * locked.Pitch)[512]);
    map->UnlockRect(0);
    return texels;
  }

  zorntest::ScratchFolder m_folder;
  zorntest::PublishedFacts m_facts{5};  // 640 x 480
  boost::shared_ptr<zorn::device> m_made;
};

TEST_F(DeviceGLTest, TargetsExistAfterEveryResetAndTheScreenTargetFollowsTheResolution) {
  ASSERT_TRUE(Target(0) && Target(1) && Target(2) && Target(4));
  EXPECT_EQ(m_made->render_target(1), m_made->render_target(0));
  EXPECT_EQ(Target(0)->width(), kWidth);
  EXPECT_EQ(Target(2)->width(), 1024u);
  EXPECT_EQ(Target(2)->height(), 1024u);
  EXPECT_EQ(Target(2)->format(), color_format::r32f);
  EXPECT_NE(Target(2)->texture()->d3d_texture(), nullptr);
  EXPECT_EQ(Target(4)->width(), 640u);
  EXPECT_EQ(Target(4)->height(), 480u);
  EXPECT_EQ(Target(4)->format(), color_format::r32f);

  LoseAndReset(11, 96, 72);  // 1024 x 768
  ASSERT_TRUE(Target(0) && Target(1) && Target(2) && Target(4));
  EXPECT_EQ(Target(0)->width(), 96u);
  EXPECT_EQ(Target(2)->width(), 1024u);
  EXPECT_EQ(Target(4)->width(), 1024u);
  EXPECT_EQ(Target(4)->height(), 768u);
  EXPECT_NE(zorn::get_shadow_depthstencil(), nullptr);
  EXPECT_NE(zorn::skinned_shadow_effect()->effect(), nullptr) << "compiled again";
}

TEST_F(DeviceGLTest, DepthDrawnIntoTheShadowMapReadsBackBeforeAndAfterALoss) {
  EXPECT_EQ(DrawDepthIntoTheShadowMap(0.25f), (std::vector<float>{0.25f, 0.25f}));
  LoseAndReset(5, kWidth, kHeight);
  EXPECT_EQ(DrawDepthIntoTheShadowMap(0.75f), (std::vector<float>{0.75f, 0.75f}));
  // The back buffer draws too.
  m_device->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);
  DrawRect(-0.5f, -0.5f, 9.5f, 9.5f, kBlue);
  EXPECT_EQ(Pixel(ReadBackBuffer(), 5, 5), kBlue);
}

TEST_F(DeviceGLTest, StencilRecordsMaskAsSpecified) {
  m_device->SetRenderState(D3DRS_ZENABLE, FALSE);
  // As every frame sets it: the vertex alpha reaches the alpha test.
  m_device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, kBlack, 1.0f,
                  0);
  // Replace, write mask 255, reference 1: writes 1 where alpha is above 127, no colour.
  StencilState writer;
  writer.passOp = stencil_op::Replace;
  writer.writeMask = 255;
  writer.refValue = 1;
  writer.Apply(m_device);
  DrawRect(-0.5f, -0.5f, 31.5f, 47.5f, kGreen);
  DrawRect(31.5f, -0.5f, 63.5f, 47.5f, kFaintRed);
  std::vector<std::uint32_t> pixels = ReadBackBuffer();
  EXPECT_EQ(Pixel(pixels, 10, 10), kBlack);
  EXPECT_EQ(Pixel(pixels, 50, 10), kBlack);

  // Equal, read mask 255, reference 1, write mask 0: colour only where the stencil is 1.
  StencilState reader;
  reader.compareFunc = stencil_func::Equal;
  reader.readMask = 255;
  reader.refValue = 1;
  reader.Apply(m_device);
  DrawRect(-0.5f, -0.5f, 63.5f, 47.5f, kBlue);
  pixels = ReadBackBuffer();
  EXPECT_EQ(Pixel(pixels, 10, 10), kBlue);
  EXPECT_EQ(Pixel(pixels, 50, 10), kBlack);

  // Operation 9 is Keep and function 8 is Always: the stencil keeps its 1s and 0s.
  StencilState unknown;
  unknown.passOp = stencil_op::Enum(9);
  unknown.compareFunc = stencil_func::Enum(8);
  unknown.writeMask = 255;
  unknown.refValue = 2;
  unknown.Apply(m_device);
  DrawRect(-0.5f, -0.5f, 63.5f, 47.5f, kGreen);
  reader.Apply(m_device);
  m_device->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);
  DrawRect(-0.5f, -0.5f, 63.5f, 47.5f, kGreen);
  pixels = ReadBackBuffer();
  EXPECT_EQ(Pixel(pixels, 10, 10), kGreen);
  EXPECT_EQ(Pixel(pixels, 50, 10), kBlack);

  // Switched off: no stencil and no alpha test, whatever the masks; a write mask still
  // keeps the colour out.
  StencilState off;
  off.writeMask = 255;
  off.readMask = 0;
  off.Apply(m_device);
  DrawRect(-0.5f, -0.5f, 63.5f, 47.5f, kWhite);
  EXPECT_EQ(Pixel(ReadBackBuffer(), 50, 10), kBlack);
  off.writeMask = 0;
  off.Apply(m_device);
  DrawRect(-0.5f, -0.5f, 63.5f, 47.5f, kFaintRed);
  pixels = ReadBackBuffer();
  EXPECT_TRUE(Near(Pixel(pixels, 50, 10), 0xFFFF0000u)) << std::hex << Pixel(pixels, 50, 10);
  EXPECT_TRUE(Near(Pixel(pixels, 10, 10), 0xFFFF0000u)) << std::hex << Pixel(pixels, 10, 10);
}

}  // namespace
