/*
 * Checks zorn::device by the Direct3D calls it makes: a null device records each call as text, and
 * the tests compare those strings or count them. Rendering mistakes are looked for in captured
 * debug output instead. The fixture publishes a resolution, creates the null device and then
 * builds a fresh zorn::device on it for each test. Tests clear the call log just before the step
 * they examine, so earlier setup doesn't count. Loss and reset must run in order: release, reset
 * the Direct3D device, rebuild.
 */
#include "zorn/device.h"

#include <gtest/gtest.h>

#include "foundation/Debug.h"
#include "tests/compat/CountedRef.h"
#include "tests/zorn/ZornTestSupport.h"
#include "zorn/environment.h"
#include "zorn/geometry.h"
#include "zorn/postprocess.h"
#include "zorn/shader.h"
#include "zorn/surface.h"
#include "zorn/texture.h"
#include "zorn/vertex_buffer.h"

namespace {

using testing_compat::CountedRef;
using zorn::color_format;

class DeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Cleared before construction, so the log that the construction test reads starts with what
    // zorn::device itself does.
    m_device.ClearCalls();
    m_made.reset(new zorn::device());
  }
  void TearDown() override {
    // Members are destroyed after TearDown, so m_device still exists while the device and the
    // shader effects release what they hold on it.
    m_made.reset();
    zorn::resource_holder::release_all();  // the cached shaders' effects
  }
  // Loses and resets the device as the graphics object does.
  void LoseAndReset() {
    // Direct3D 9 refuses a reset while default-pool resources are alive, so they have to go first.
    m_made->on_device_lost();
    // A copy, because Reset may write into the structure it is given.
    D3DPRESENT_PARAMETERS parameters = zorn::present_parameters();
    ASSERT_EQ(m_device->Reset(&parameters), D3D_OK);
    m_made->on_device_reset();
  }
  // Gives the concrete type, which has the size, format and texture. The result is empty when the
  // id has no target.
  boost::shared_ptr<zorn::render_target> Target(int id) {
    return boost::dynamic_pointer_cast<zorn::render_target>(m_made->render_target(id));
  }
  // Builds a geometry with one position element in stream 0, at 16 bytes per vertex: 6 vertices
  // take 96 bytes. update_ comes last, once the element and its stream are in place.
  boost::shared_ptr<zorn::geometry_impl> Triangles(int vertices) {
    boost::shared_ptr<zorn::geometry_impl> geometry = zorn::create_geometry();
    geometry->add_element(zorn::stream_type::position, 0, 0);
    geometry->set_stream(0, zorn::create_vertex_buffer(0, 1, uint32_t(16 * vertices)), 16);
    geometry->update_();
    return geometry;
  }

  zorntest::ScratchFolder m_folder;
  zorntest::PublishedFacts m_facts{13};  // 1280 x 720
  // The same size as the published resolution, so targets 0 and 4 agree here. The loss test
  // changes both to 1366 x 768.
  zorntest::NullDevice m_device{1280, 720};
  boost::shared_ptr<zorn::device> m_made;
};

TEST_F(DeviceTest, ConstructionMakesTheTargetsAndTheEnvironment) {
  // The arguments are width, height, levels, usage, format and pool: one-level render targets in
  // R32F (114) from the default pool (0). The first is the fixed-size shadow map, the second
  // follows the resolution.
  EXPECT_EQ(m_device.Calls("CreateTexture"),
            (std::vector<std::string>{"CreateTexture(1024,1024,1,0x1,114,0)",
                                      "CreateTexture(1280,720,1,0x1,114,0)"}));
  EXPECT_EQ(m_device.Calls("CreateDepthStencilSurface"),
            std::vector<std::string>{"CreateDepthStencilSurface(1024,1024,75)"});
  // State 23 is the depth comparison and 4 is less-or-equal.
  EXPECT_EQ(m_device.Calls("SetRenderState"), std::vector<std::string>{"SetRenderState(23,4)"});
  EXPECT_NE(zorn::get_shadow_depthstencil(), nullptr);
  // Id 1 stands for the current target, which is the back buffer until another is set.
  EXPECT_EQ(m_made->render_target(0), m_made->render_target(1));
  EXPECT_EQ(Target(0)->width(), 1280u);
  EXPECT_FALSE(Target(0)->texture());
  EXPECT_EQ(Target(2)->width(), 1024u);
  EXPECT_EQ(Target(2)->format(), color_format::r32f);
  EXPECT_EQ(Target(4)->width(), 1280u);
  EXPECT_EQ(Target(4)->height(), 720u);
  EXPECT_EQ(Target(4)->format(), color_format::r32f);
  ASSERT_TRUE(m_made->current_environment());
  EXPECT_EQ(m_made->current_environment()->global_ambient(),
            orin::math::vector4f(0.1f, 0.1f, 0.1f, 0.1f));
  // Equal handles show that loading by path returns the shader already held, not a second copy of
  // it.
  EXPECT_EQ(zorn::get_shader(u"Assets/Shaders/Shared/shadowmap_skinned.fx"),
            zorn::skinned_shadow_effect());
  EXPECT_EQ(zorn::get_shader(u"Assets/Shaders/Shared/shadowmap.fx"), zorn::rigid_shadow_effect());
  EXPECT_EQ(zorn::get_shader(u"Assets/Shaders/Shared/null_postprocess.fx"),
            zorn::postprocess::null_effect());
}

TEST_F(DeviceTest, UnknownIdReportsOnceAndGivesAnEmptyHandle) {
  cDebugOutputCapture capture;
  EXPECT_FALSE(m_made->render_target(3));
  EXPECT_TRUE(capture.Contains("zorn::device::render_target: render target 3 doesn't exist"));
  EXPECT_FALSE(m_made->render_target(3));
  // The second lookup fails just as the first did, but adds no report.
  EXPECT_EQ(capture.CountAsserts(), 1);
}

TEST_F(DeviceTest, CurrentTargetFollowsSetRenderTargetUntilTheNextReset) {
  boost::shared_ptr<zorn::abstract_render_target> shadow = m_made->render_target(2);
  m_device.ClearCalls();
  m_made->set_render_target(shadow);
  EXPECT_EQ(m_made->render_target(1), shadow);
  EXPECT_EQ(m_device.Calls("SetRenderTarget").size(), 1u);
  m_made->set_render_target(boost::shared_ptr<zorn::abstract_render_target>());
  EXPECT_EQ(m_made->render_target(1), shadow) << "an empty handle leaves id 1 alone";
  // The empty handle is still passed on to Direct3D as null, although the device's own record
  // keeps the shadow map.
  EXPECT_EQ(m_device.Calls("SetRenderTarget").back(), "SetRenderTarget(0,null)");
  shadow.reset();  // a held render target would keep the device from being reset
  LoseAndReset();
  EXPECT_EQ(m_made->render_target(1), m_made->render_target(0));
}

TEST_F(DeviceTest, DepthStencilTargetsAreRefusedAsColourAndDemandedAsDepth) {
  boost::shared_ptr<zorn::render_target> depth =
      zorn::create_render_target(64, 64, color_format::d24s8);
  cDebugOutputCapture capture;
  m_made->set_render_target(depth);
  EXPECT_TRUE(capture.Contains("ASSERT FAILED: rt->format() != zorn::color_format::d24s8"));
  // Without this, text from the colour check would still be in the capture when the depth check is
  // read.
  capture.Clear();
  m_made->set_depthstencil(m_made->render_target(2));
  EXPECT_TRUE(capture.Contains(
      "zorn::device::set_depthstencil: unsupported format! (not a depth-stencil format)"));
  capture.Clear();
  m_device.ClearCalls();
  m_made->set_depthstencil(depth);
  EXPECT_EQ(capture.CountAsserts(), 0) << capture.GetText();
  m_made->set_depthstencil(boost::shared_ptr<zorn::abstract_render_target>());
  EXPECT_EQ(m_device.Calls("SetDepthStencilSurface").back(), "SetDepthStencilSurface(null)");
}

TEST_F(DeviceTest, DrawCountsPrimitivesOfTheBoundGeometry) {
  struct Case {
    int kind;
    int count;
    const char* call;
  };
  // Type 4 is a triangle list and type 2 a line list; the last number is the primitive count. Six
  // vertices make 6 / 3 = 2 triangles or 6 / 2 = 3 lines, and five make one triangle because the
  // remainder is dropped.
  const Case cases[] = {
      {0, 6, "DrawPrimitive(4,0,2)"},
      {0, 5, "DrawPrimitive(4,0,1)"},
      {1, 6, "DrawPrimitive(2,0,3)"},
  };
  for (const Case& c : cases) {
    boost::shared_ptr<zorn::geometry_impl> geometry = Triangles(6);
    geometry->set_primitive_kind(c.kind);
    m_made->set_geometry(geometry);
    m_device.ClearCalls();
    EXPECT_TRUE(m_made->draw(0, c.count));
    EXPECT_EQ(m_device.Calls("DrawPrimitive"), std::vector<std::string>{c.call});
  }
}

TEST_F(DeviceTest, BeforeAnyGeometryDrawsTriangles) {
  m_device->SetFVF(D3DFVF_XYZ);
  CountedRef<IDirect3DVertexBuffer9> buffer;
  ASSERT_EQ(m_device->CreateVertexBuffer(36, 0, D3DFVF_XYZ, D3DPOOL_MANAGED, buffer.out(), nullptr),
            D3D_OK);
  // Bound directly on Direct3D, so zorn::device has no geometry to take a primitive kind from. The
  // 36 bytes hold three 12-byte positions, one triangle.
  m_device->SetStreamSource(0, buffer.get(), 0, 12);
  m_device.ClearCalls();
  EXPECT_TRUE(m_made->draw(0, 3));
  EXPECT_EQ(m_device.Calls("DrawPrimitive"), std::vector<std::string>{"DrawPrimitive(4,0,1)"});
  // Unbinds the buffer before the local reference to it ends.
  m_device->SetStreamSource(0, nullptr, 0, 0);
}

TEST_F(DeviceTest, GeometryStreamsAreBoundInElementOrderAndEmptySlotsAreSkipped) {
  boost::shared_ptr<zorn::geometry_impl> geometry = zorn::create_geometry();
  geometry->add_element(zorn::stream_type::position, 0, 0);
  geometry->add_element(zorn::stream_type::normal, 0, 2);
  // Reads from slot 1, which is never given a buffer; this is the one report expected below.
  // Position uses slot 0 and normal slot 2.
  geometry->add_element(zorn::stream_type::texture_coordinates, 0, 1);
  geometry->set_stream(0, zorn::create_vertex_buffer(0, 1, 64), 16);
  geometry->set_stream(2, zorn::create_vertex_buffer(0, 1, 64), 32);
  geometry->update_();
  m_device.ClearCalls();
  cDebugOutputCapture capture;
  m_made->set_geometry(geometry);
  EXPECT_TRUE(capture.Contains("zorn::device::set_geometry:  I implore you - do not do this."));
  EXPECT_EQ(capture.CountAsserts(), 1);
  const std::vector<std::string> streams = m_device.Calls("SetStreamSource");
  ASSERT_EQ(streams.size(), 2u);
  // rfind with position 0 can match only at the start, which makes it a prefix test. The buffer
  // pointer in the middle of the text varies, so each call is checked by its beginning and by its
  // offset and stride at the end.
  EXPECT_EQ(streams[0].rfind("SetStreamSource(0,", 0), 0u);
  EXPECT_NE(streams[0].find(",0,16)"), std::string::npos);
  EXPECT_EQ(streams[1].rfind("SetStreamSource(1,", 0), 0u) << "normal is the second element";
  EXPECT_NE(streams[1].find(",0,32)"), std::string::npos);
  EXPECT_EQ(m_device.Calls("SetVertexDeclaration").size(), 1u);
}

TEST_F(DeviceTest, CopyStretchesTheTargetOntoTheTexturesLevel) {
  boost::shared_ptr<zorn::texture> copy =
      zorn::create_texture(1280, 720, color_format::a8r8g8b8, zorn::texture_kind::plain);
  m_device.ClearCalls();
  cDebugOutputCapture capture;
  m_made->copy_render_target_to_texture(m_made->render_target(0), copy);
  EXPECT_EQ(capture.CountAsserts(), 0) << capture.GetText();
  ASSERT_EQ(m_device.Calls("StretchRect").size(), 1u);
  EXPECT_NE(m_device.Calls("StretchRect")[0].find(",0)"), std::string::npos) << "no filter";
  boost::shared_ptr<zorn::texture> depth =
      zorn::create_texture(64, 64, color_format::d24s8, zorn::texture_kind::plain);
  // The refused copy reports twice, first the reason and then the failure of the copy as a whole.
  m_made->copy_render_target_to_texture(m_made->render_target(0), depth);
  EXPECT_TRUE(capture.Contains(
      "zorn::device::copy_render_target_to_texture: can't copy texture to depth-stencil"));
  EXPECT_TRUE(capture.Contains("zorn::device::copy_render_target_to_texture: couldn't~~!"));
}

TEST_F(DeviceTest, EndOfSceneDropsTheFramesEffects) {
  zorn::postprocess::effects.push_back(
      boost::shared_ptr<zorntest::BlankEffect>(new zorntest::BlankEffect()));
  ASSERT_TRUE(m_made->begin_scene());
  m_made->end_scene();
  EXPECT_TRUE(zorn::postprocess::effects.empty());
  // EndScene has to come last, so whatever end_scene does on the device happens before it.
  EXPECT_EQ(m_device.Calls().back(), "EndScene()");
}

TEST_F(DeviceTest, LossEmptiesTheTableSoTheDeviceCanResetAndResolutionChangesRebuildTarget4) {
  m_made->on_device_lost();
  EXPECT_EQ(zorn::get_shadow_depthstencil(), nullptr);
  {
    cDebugOutputCapture capture;
    EXPECT_FALSE(m_made->render_target(0));
    EXPECT_FALSE(m_made->render_target(2));
  }
  // Recorded before on_device_reset, which sizes target 4 from these facts and not from the back
  // buffer.
  m_facts.facts().RecordResolution(18);
  D3DPRESENT_PARAMETERS parameters = zorn::present_parameters();
  parameters.BackBufferWidth = 1366;
  parameters.BackBufferHeight = 768;
  ASSERT_EQ(m_device->Reset(&parameters), D3D_OK) << "nothing of the default pool is held";
  m_made->on_device_reset();
  EXPECT_EQ(Target(0)->width(), 1366u);
  EXPECT_EQ(Target(4)->width(), 1366u);
  EXPECT_EQ(Target(4)->height(), 768u);
  // The shadow map keeps its fixed size through the change of resolution.
  EXPECT_EQ(Target(2)->width(), 1024u);
  EXPECT_NE(zorn::get_shadow_depthstencil(), nullptr);
  // A second loss with the same facts: target 4 is rebuilt at the recorded 1366 again.
  LoseAndReset();
  EXPECT_EQ(Target(4)->width(), 1366u);
}

}  // namespace
