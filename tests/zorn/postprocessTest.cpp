/*
 * Runs the post-process pass and the distortion effect on a null device that records its calls as
 * text, and checks the calls, the quad's vertices and the render states instead of pixels. Tests
 * of the pass put effects in the global list, open a scene, clear the record and call
 * render_effects, so that only the pass's own calls are compared. The list outlives a test, so
 * each test that fills it also empties it, by hand or through end_scene. Device loss and reset are
 * played through by calling the zorn device's handlers around the Direct3D Reset.
 */
#include "zorn/postprocess.h"

#include <gtest/gtest.h>

#include <cstring>

#include "foundation/Debug.h"
#include "tests/compat/CountedRef.h"
#include "tests/zorn/ZornTestSupport.h"
#include "zorn/device.h"
#include "zorn/distortion_effect.h"
#include "zorn/shader.h"
#include "zorn/surface.h"
#include "zorn/texture.h"
#include "zorn/vertex_buffer.h"

namespace {

using orin::math::vector2f;
using testing_compat::CountedRef;
namespace postprocess = zorn::postprocess;

// Notes, in the test's log, its name and whether the screen-size float target was the
// render target when it drew.
class NotingEffect : public postprocess::abstract_effect {
 public:
  // The log is borrowed, not owned, so it must outlive the effect, which the global list may hold
  // until it is cleared.
  NotingEffect(const char* name, std::vector<std::string>* log) : m_name(name), m_log(log) {}
  void set_points(const vector2f&, const vector2f&) override {}
  void set_distance(const float&) override {}
  void set_width(const float&) override {}
  void set_strength(const float&) override {}
  void render() override {
    // GetRenderTarget adds a reference to the surface it returns; the CountedRef gives it back
    // when render ends.
    CountedRef<IDirect3DSurface9> current;
    zorn::get_d3d_device()->GetRenderTarget(0, current.out());
    const boost::shared_ptr<zorn::render_target> screen = zorn::render_target_cast(
        zorn::get_device(0)->render_target(zorn::render_target_id::screen));
    // Surfaces are compared by address. The first test keeps a missing render target from counting
    // as a match.
    const bool into_screen_target = current && current.get() == screen->surface()->d3d_surface();
    m_log->push_back(m_name + (into_screen_target ? " into 4" : " elsewhere"));
  }

 private:
  std::string m_name;
  std::vector<std::string>* m_log;
};

class PostprocessTest : public ::testing::Test {
 protected:
  static void SetVideoMemory(uint64_t megabytes) {
    zorntest::PostprocessDevice::SetVideoMemory(megabytes);
  }
  // x, y, u, v of the quad's six vertices.
  std::vector<float> QuadContents() {
    // Gives an empty vector when there is no buffer or the lock fails, so a comparison with the
    // expected floats fails instead of reading through a null pointer.
    const boost::shared_ptr<zorn::vertex_buffer>& quad = postprocess::detail::quad_buffer();
    if (!quad) return {};
    const float* data = static_cast<const float*>(quad->lock(0));
    if (!data) return {};
    // Six vertices of four floats make 24. They are copied out because the locked memory may not
    // be read after unlock.
    std::vector<float> contents(data, data + 24);
    quad->unlock();
    return contents;
  }
  DWORD RenderState(D3DRENDERSTATETYPE state) {
    DWORD value = 0;
    m_device->GetRenderState(state, &value);
    return value;
  }

  // Members are built in this order, so the facts and the null device are in place before the
  // post-process device is made, and they outlast it on destruction.
  zorntest::ScratchFolder m_folder;
  zorntest::PublishedFacts m_facts{13};  // 1280 x 720
  zorntest::NullDevice m_device{1280, 720};
  zorntest::PostprocessDevice m_postprocessDevice;
};

// The cases sit around the limit: 48 is too little and exactly 64 is enough. Support shows in
// three ways: the quad buffer, its declaration, and whether the pass does any work.
TEST_F(PostprocessTest, TheHardwareNeedsSixtyFourMegabytesOfVideoMemory) {
  struct Case {
    uint64_t megabytes;
    bool supported;
  } cases[] = {{0, false}, {48, false}, {64, true}, {512, true}};
  for (const Case& c : cases) {
    SetVideoMemory(c.megabytes);
    // Called again in each turn so that the quad and its declaration follow the memory size just
    // set.
    postprocess::load_null_effect();
    EXPECT_EQ(bool(postprocess::detail::quad_buffer()), c.supported) << c.megabytes;
    EXPECT_EQ(postprocess::detail::quad_declaration() != nullptr, c.supported) << c.megabytes;
    // An unsupported pass touches nothing.
    std::vector<std::string> log;
    postprocess::effects.push_back(boost::shared_ptr<NotingEffect>(new NotingEffect("a", &log)));
    m_device->BeginScene();
    m_device.ClearCalls();
    postprocess::render_effects();
    // A supported pass ends two scenes, the frame's own, which it interrupts, and the one it
    // composes in. The noting effect opens none.
    EXPECT_EQ(m_device.Calls("EndScene").size(), c.supported ? 2u : 0u) << c.megabytes;
    EXPECT_EQ(log.size(), c.supported ? 1u : 0u) << c.megabytes;
    m_device->EndScene();
    postprocess::effects.clear();
  }
}

// A frame that lists no effect is left as it is: no scene copy, no composing (whose first
// drawing a driver may take long to prepare), the target and the blend states untouched.
TEST_F(PostprocessTest, AFrameWithoutEffectsMakesNoPass) {
  // An effect left over from another test would start a pass and make the checks below
  // meaningless.
  ASSERT_TRUE(postprocess::effects.empty());
  m_device->BeginScene();
  m_device.ClearCalls();
  postprocess::render_effects();
  EXPECT_EQ(m_device.Calls().size(), 0u);
  // The copy is made by the first pass that needs it, not at set-up, so none exists yet.
  EXPECT_FALSE(postprocess::detail::scene_copy());
  m_device->EndScene();
}

TEST_F(PostprocessTest, TheQuadCoversTheTargetAndSetQuadRectMovesOnlyPositions) {
  // Two triangles in clip space, where y points up while v points down: the upper-left corner (-1,
  // 1) carries u, v = 0, 0 and the lower-right (1, -1) carries 1, 1.
  EXPECT_EQ(QuadContents(), (std::vector<float>{-1, 1,  0, 0, 1,  1,  1, 0, 1,  -1, 1, 1,
                                                1,  -1, 1, 1, -1, -1, 0, 1, -1, 1,  0, 0}));
  // The first argument goes to the vertices with u, v = 0, 0 and the second to those with 1, 1.
  // With the y values swapped, vertex 0 becomes -1, -1 but keeps 0, 0.
  postprocess::detail::set_quad_rect(vector2f(-1, -1), vector2f(1, 1));
  EXPECT_EQ(QuadContents(), (std::vector<float>{-1, -1, 0, 0, 1,  -1, 1, 0, 1,  1,  1, 1,
                                                1,  1,  1, 1, -1, 1,  0, 1, -1, -1, 0, 0}));
  postprocess::detail::set_quad_rect(vector2f(-1, 1), vector2f(1, -1));
  EXPECT_EQ(QuadContents()[0], -1.0f);
  EXPECT_EQ(QuadContents()[1], 1.0f);
}

// The order matters: the loss handler runs before Reset, as Direct3D 9 refuses a reset while
// default-pool resources are alive, and the reset handler runs after it to build the quad again.
TEST_F(PostprocessTest, ALostDeviceReleasesTheDeclarationAndAResetRebuildsTheQuad) {
  zorn::get_device(0)->on_device_lost();
  EXPECT_EQ(postprocess::detail::quad_declaration(), nullptr);
  // A copy, since Reset takes a pointer through which it may change the parameters.
  D3DPRESENT_PARAMETERS parameters = zorn::present_parameters();
  ASSERT_EQ(m_device->Reset(&parameters), D3D_OK);
  zorn::get_device(0)->on_device_reset();
  EXPECT_NE(postprocess::detail::quad_declaration(), nullptr);
  EXPECT_EQ(QuadContents().size(), 24u);
}

TEST_F(PostprocessTest, ThePassCopiesTheSceneRunsTheEffectsAndComposesTheBackBuffer) {
  std::vector<std::string> log;
  postprocess::effects.push_back(boost::shared_ptr<NotingEffect>(new NotingEffect("a", &log)));
  postprocess::effects.push_back(boost::shared_ptr<NotingEffect>(new NotingEffect("b", &log)));
  // The frame's ordinary alpha blending.
  m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  m_device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  m_device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  m_device->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
  m_device->BeginScene();
  m_device.ClearCalls();

  postprocess::render_effects();

  // Effects run in the order they were listed, each with the screen-size float target bound.
  EXPECT_EQ(log, (std::vector<std::string>{"a into 4", "b into 4"}));
  std::string calls;
  for (const std::string& call : m_device.Calls()) calls += call + "\n";
  // States 27, 19, 20 and 171 are the blend enable, source factor, destination factor and
  // operation. The pass sets 2, 2 (ONE, ONE) and later puts back 5, 6 (SRCALPHA, INVSRCALPHA). The
  // stride of 16 is four floats, and DrawPrimitive(4,0,2) draws two triangles, the quad's six
  // vertices. The last BeginScene reopens the frame's scene for the caller.
  EXPECT_TRUE(zorntest::InOrder(
      calls, {"EndScene()", "SetRenderState(27,1)", "SetRenderState(19,2)", "SetRenderState(20,2)",
              "SetRenderState(171,1)", "CreateTexture(1280,720,1,0x8,21,1)",
              "StretchRect(obj,obj,0)", "SetRenderTarget(0,obj)", "Clear(0,0x1,0x00000000,1,0)",
              "SetRenderTarget(0,obj)", "Clear(0,0x1,0x00000000,1,0)", "SetVertexDeclaration(obj)",
              "SetStreamSource(0,obj,0,16)", "SetIndices(null)", "SetTexture(0,null)",
              "BeginScene()", "DrawPrimitive(4,0,2)", "EndScene()", "BeginScene()",
              // the blend states the pass found
              "SetRenderState(27,1)", "SetRenderState(19,5)", "SetRenderState(20,6)",
              "SetRenderState(171,1)"}))
      << calls;
  // Asks the device as well, since the recorded calls show only that the states were set at some
  // point.
  EXPECT_EQ(RenderState(D3DRS_ALPHABLENDENABLE), DWORD(TRUE));
  EXPECT_EQ(RenderState(D3DRS_SRCBLEND), DWORD(D3DBLEND_SRCALPHA));
  EXPECT_EQ(RenderState(D3DRS_DESTBLEND), DWORD(D3DBLEND_INVSRCALPHA));
  EXPECT_EQ(RenderState(D3DRS_BLENDOP), DWORD(D3DBLENDOP_ADD));
  // The back buffer is the target again.
  CountedRef<IDirect3DSurface9> current;
  m_device->GetRenderTarget(0, current.out());
  CountedRef<IDirect3DSurface9> back;
  m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, back.out());
  EXPECT_EQ(current.get(), back.get());

  // The end of the scene empties the list.
  zorn::get_device(0)->end_scene();
  EXPECT_TRUE(postprocess::effects.empty());
}

// One scene copy per client size, made by the first pass and kept; a loss lets it go,
// and so does the set-up after a reset.
TEST_F(PostprocessTest, TheSceneCopyIsMadeOnceForEachSizeAndGoesWithALoss) {
  std::vector<std::string> log;
  // Runs one whole frame with one effect and returns the creation calls it made, so an empty
  // result means the pass reused what it had. The record is cleared at the start of each run and
  // can still be queried afterwards.
  auto pass = [&] {
    postprocess::effects.push_back(boost::shared_ptr<NotingEffect>(new NotingEffect("a", &log)));
    m_device->BeginScene();
    m_device.ClearCalls();
    postprocess::render_effects();
    m_device->EndScene();
    postprocess::effects.clear();
    return m_device.Calls("Create");
  };
  EXPECT_EQ(pass(), std::vector<std::string>{"CreateTexture(1280,720,1,0x8,21,1)"});
  const boost::shared_ptr<zorn::texture> first = postprocess::detail::scene_copy();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->width(), 1280u);
  EXPECT_TRUE(pass().empty());
  EXPECT_EQ(m_device.Calls("StretchRect").size(), 1u) << "the scene is still copied";
  EXPECT_EQ(postprocess::detail::scene_copy(), first);

  // Only the published facts change; the null device keeps its 1280 x 720. The copy's size
  // therefore follows the facts.
  m_facts.facts().RecordResolution(11);  // 1024 x 768
  EXPECT_EQ(pass(), std::vector<std::string>{"CreateTexture(1024,768,1,0x8,21,1)"});
  // The test still holds the first copy, so its address cannot be reused and the two handles are
  // sure to differ if a new texture was made.
  EXPECT_NE(postprocess::detail::scene_copy(), first);
  EXPECT_TRUE(pass().empty());

  zorn::get_device(0)->on_device_lost();
  EXPECT_FALSE(postprocess::detail::scene_copy());
  D3DPRESENT_PARAMETERS parameters = zorn::present_parameters();
  ASSERT_EQ(m_device->Reset(&parameters), D3D_OK);
  zorn::get_device(0)->on_device_reset();
  // The reset handler does not make a new copy; the next pass does.
  EXPECT_FALSE(postprocess::detail::scene_copy());
  EXPECT_EQ(pass(), std::vector<std::string>{"CreateTexture(1024,768,1,0x8,21,1)"});
}

TEST_F(PostprocessTest, DistortionCornersComeFromVirtualPixelsWithRowZeroAtTheTop) {
  const float w = float(m_facts.facts().GetVirtualWidth());
  const float h = float(m_facts.facts().GetVirtualHeight());
  // A corner maps to x * 2 / w - 1 and 1 - y * 2 / h. For (w / 4, h) that is 0.5 - 1 = -0.5 and 1
  // - 2 = -1. The last case gives the lower corner first and shows that the corners are not
  // sorted.
  struct Case {
    vector2f a, b, first, second;
  } cases[] = {
      {{0, 0}, {w, h}, {-1, 1}, {1, -1}},         // the whole target
      {{w / 2, h / 2}, {w, h}, {0, 0}, {1, -1}},  // the lower-right quarter
      {{0, 0}, {w / 2, h / 2}, {-1, 1}, {0, 0}},  // the upper-left quarter
      {{w / 4, h}, {w, 0}, {-0.5f, -1}, {1, 1}},
  };
  for (const Case& c : cases) {
    postprocess::distortion_effect effect;
    effect.set_points(c.a, c.b);
    EXPECT_EQ(effect.first_corner(), c.first) << c.a.x << "," << c.a.y;
    EXPECT_EQ(effect.second_corner(), c.second) << c.b.x << "," << c.b.y;
  }
}

TEST_F(PostprocessTest, TheFactoryMakesADistortionEffectOnlyByItsExactName) {
  struct Case {
    const char16_t* name;
    // The match is case-sensitive. The second argument does not decide whether an effect is made:
    // "anything" is accepted with the right name.
    bool made;
  } cases[] = {{u"distortion", true}, {u"Distortion", false}, {u"ring", false}, {u"", false}};
  for (const Case& c : cases) {
    boost::shared_ptr<postprocess::abstract_effect> effect =
        postprocess::create_effect(cString(c.name), cString(u"anything"));
    EXPECT_EQ(bool(effect), c.made) << cString(c.name);
    if (!effect) continue;
    const postprocess::distortion_effect* distortion =
        dynamic_cast<const postprocess::distortion_effect*>(effect.get());
    // A new effect has usable defaults: its corners span the whole target until set_points is
    // called.
    ASSERT_NE(distortion, nullptr);
    EXPECT_EQ(distortion->distance(), 0.2f);
    EXPECT_EQ(distortion->width(), 0.5f);
    EXPECT_EQ(distortion->strength(), 1.0f);
    EXPECT_EQ(distortion->first_corner(), vector2f(-1, 1));
    EXPECT_EQ(distortion->second_corner(), vector2f(1, -1));
  }
}

TEST_F(PostprocessTest, DistortionDrawsItsRectangleInASceneOfItsOwn) {
  postprocess::distortion_effect effect;
  const float w = float(m_facts.facts().GetVirtualWidth());
  const float h = float(m_facts.facts().GetVirtualHeight());
  effect.set_points(vector2f(w / 2, h / 2), vector2f(w, h));
  m_device.ClearCalls();
  // Called with no scene open, so the one BeginScene and EndScene recorded are the effect's own.
  effect.render();
  EXPECT_EQ(m_device.Calls("BeginScene").size(), 1u);
  EXPECT_EQ(m_device.Calls("DrawPrimitive"), std::vector<std::string>{"DrawPrimitive(4,0,2)"});
  EXPECT_EQ(m_device.Calls("EndScene").size(), 1u);
  const std::vector<float> quad = QuadContents();
  ASSERT_EQ(quad.size(), 24u);
  // With four floats to a vertex, index 0 is vertex 0, the first corner, and index 8 is vertex 2,
  // the second. The lower-right quarter runs from (0, 0) to (1, -1) in clip space.
  EXPECT_EQ(quad[0], 0.0f);
  EXPECT_EQ(quad[1], 0.0f);
  EXPECT_EQ(quad[8], 1.0f);
  EXPECT_EQ(quad[9], -1.0f);

  // A scene the device refuses: nothing is drawn.
  m_device->BeginScene();
  // A scene is already open here, so the effect's own BeginScene is refused and render has to
  // return without drawing.
  m_device.ClearCalls();
  effect.render();
  EXPECT_TRUE(m_device.Calls("DrawPrimitive").empty());
  m_device->EndScene();
}

}  // namespace
