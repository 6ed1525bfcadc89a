// The sprite batcher on the null device: what it queues, when it draws, how it splits
// runs, where its ring stands and the vertices it writes.

#include "render2d/OrinSprite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "foundation/ApplicationSettings.h"
#include "foundation/Debug.h"
#include "tests/render2d/SpriteTestSupport.h"
#include "tests/zorn/ZornTestSupport.h"

namespace {

using spritetest::Quad;
using spritetest::Vertex;

// Gives each test a batcher with its device objects made, a frame begun, an empty call log and the
// ring at section 0. The expected start vertices therefore count from 0 in each test and move on
// by 1024 for each run drawn.
class OrinSpriteTest : public ::testing::Test {
 protected:
  // The log is cleared last, so that the calls which create textures and buffers and begin the
  // frame don't show up in a test's expectations.
  void SetUp() override {
    // The 64 x 64 size matters to the tests below: source rectangles, rotation centres and the
    // texel inset are worked out from it.
    m_a = spritetest::MakeTexture(m_device.get(), 64, 64);
    m_b = spritetest::MakeTexture(m_device.get(), 32, 32);
    m_batcher.reset(new cOrinSprite());
    ASSERT_TRUE(m_batcher->CreateDeviceObjects());
    m_batcher->BeginFrame();
    m_device.ClearCalls();
  }
  // Closes a batch that a failed assertion may have left open. The batcher goes before the
  // textures because its queue nodes still hold references to them.
  void TearDown() override {
    m_batcher->EndBatch();
    m_batcher.reset();
    m_a.reset();
    m_b.reset();
  }

  // Draws in the order they were made, written as primitive type, first vertex and triangle count.
  // Type 4 is a triangle list, so a plain quad is 6 vertices and counts as 2.
  std::vector<std::string> Draws() const { return m_device.Calls("DrawPrimitive"); }

  spritetest::ScreenFacts m_facts{1024, 768};
  // Declared ahead of the texture references and the batcher, so it is destroyed after them.
  zorntest::NullDevice m_device;
  testing_compat::CountedRef<IDirect3DTexture9> m_a;
  testing_compat::CountedRef<IDirect3DTexture9> m_b;
  std::unique_ptr<cOrinSprite> m_batcher;
};

TEST_F(OrinSpriteTest, QuadOutsideABatchIsDrawnAtOnce) {
  EXPECT_FALSE(m_batcher->IsBatching());
  m_batcher->AddSprite(m_a.get(), Quad(0, 0));
  EXPECT_EQ(Draws(), (std::vector<std::string>{"DrawPrimitive(4,0,2)"}));
  EXPECT_FALSE(m_batcher->IsBatching());
  // An empty batch draws whatever is still queued, so a quad left behind by the immediate draw
  // would show up here as a second call.
  m_batcher->BeginBatch();
  m_batcher->EndBatch();
  EXPECT_EQ(Draws().size(), 1u) << "the queue was left empty";
}

// The queue holds 1024 quads, and it is the arrival of one more that forces the draw. Six full
// runs take 6 * 169 = 1014 quads and the seventh takes the other 10, which is 20 triangles. The
// late quad stays queued until the batch ends.
TEST_F(OrinSpriteTest, FullQueueIsDrawnWhenThe1025thQuadArrivesAndTheLastAtTheEnd) {
  m_batcher->BeginBatch();
  m_batcher->BeginBatch();  // not nested
  for (int i = 0; i < 1024; ++i) m_batcher->AddSprite(m_a.get(), Quad(float(i % 100), 0));
  EXPECT_TRUE(Draws().empty());
  m_batcher->AddSprite(m_a.get(), Quad(0, 0));
  // 1024 quads in runs of at most 169 quads (338 triangles).
  const std::vector<std::string> first = Draws();
  ASSERT_EQ(first.size(), 7u);
  for (int run = 0; run < 6; ++run) {
    // Runs 4 and 5 start at 0 and 1024 again, because the ring has four sections of 1024 vertices.
    EXPECT_EQ(first[run], "DrawPrimitive(4," + std::to_string(run % 4 * 1024) + ",338)");
  }
  EXPECT_EQ(first[6], "DrawPrimitive(4,2048,20)");
  // One EndBatch is enough after two BeginBatch calls; if they nested, the last quad would not be
  // drawn here.
  m_batcher->EndBatch();
  EXPECT_EQ(Draws().back(), "DrawPrimitive(4,3072,2)");
  EXPECT_EQ(Draws().size(), 8u);
}

// A section has 1024 vertices, a plain quad takes 6 and a mirrored one 12. After 168 plain quads
// 1008 are used, and a mirrored quad ends at 1020; after 169 it would end at 1026, so it starts a
// new run. A 170th plain quad also starts one, though it would end at 1020: the counts match a run
// that goes on only while 12 vertices are free.
TEST_F(OrinSpriteTest, RunsHoldAtMost169PlainQuadsOrRoomForAMirroredLast) {
  struct Case {
    int plain;
    bool mirroredLast;
    std::vector<std::string> draws;
  };
  // The order of the cases matters: the ring is not reset between them, so each case starts in the
  // section after the last one used by the case before.
  const Case cases[] = {
      {169, false, {"DrawPrimitive(4,0,338)"}},
      {170, false, {"DrawPrimitive(4,1024,338)", "DrawPrimitive(4,2048,2)"}},
      {168, true, {"DrawPrimitive(4,3072,340)"}},
      {169, true, {"DrawPrimitive(4,0,338)", "DrawPrimitive(4,1024,4)"}},
  };
  for (const Case& c : cases) {
    m_device.ClearCalls();
    m_batcher->BeginBatch();
    for (int i = 0; i < c.plain; ++i) m_batcher->AddSprite(m_a.get(), Quad(0, 0));
    if (c.mirroredLast) {
      SpriteDrawInfo mirrored = Quad(0, 0);
      mirrored.SetAutoMirror(true);
      m_batcher->AddSprite(m_a.get(), mirrored);
    }
    m_batcher->EndBatch();
    EXPECT_EQ(Draws(), c.draws) << c.plain << (c.mirroredLast ? " and a mirrored quad" : "");
  }
}

TEST_F(OrinSpriteTest, RingPositionsRunRoundTheFourSectionsAndCarryOverFrames) {
  m_batcher->BeginBatch();
  // Alternating textures put each quad in a run of its own, so five quads use the four sections
  // and then the first one again.
  for (IDirect3DTexture9* texture : {m_a.get(), m_b.get(), m_a.get(), m_b.get(), m_a.get()})
    m_batcher->AddSprite(texture, Quad(0, 0));
  m_batcher->EndBatch();
  EXPECT_EQ(Draws(), (std::vector<std::string>{"DrawPrimitive(4,0,2)", "DrawPrimitive(4,1024,2)",
                                               "DrawPrimitive(4,2048,2)", "DrawPrimitive(4,3072,2)",
                                               "DrawPrimitive(4,0,2)"}));
  // Each run locked its own section, 24 bytes a vertex, 1024 vertices a section.
  EXPECT_EQ(m_device.Calls("Lock("),
            (std::vector<std::string>{"Lock(0,24576,0x0)", "Lock(24576,24576,0x0)",
                                      "Lock(49152,24576,0x0)", "Lock(73728,24576,0x0)",
                                      "Lock(0,24576,0x0)"}));
  // A new frame does not rewind the ring: the sixth run follows the fifth, which stood at 0, and
  // starts at 1024.
  m_batcher->BeginFrame();
  m_device.ClearCalls();
  m_batcher->AddSprite(m_a.get(), Quad(0, 0));
  EXPECT_EQ(Draws(), (std::vector<std::string>{"DrawPrimitive(4,1024,2)"}));
}

// Only neighbouring quads with the same texture and the same stencil block share a run. Drawing
// order is kept, so a, b, a makes three runs and the second a does not join the first.
TEST_F(OrinSpriteTest, RunsBreakAtATextureOrAStencilChange) {
  StencilState masked;
  masked.compareFunc = stencil_func::Equal;
  masked.refValue = 1;
  struct Case {
    const char* name;
    std::vector<IDirect3DTexture9*> textures;
    bool maskSecond;
    size_t draws;
  };
  const Case cases[] = {
      {"same texture", {m_a.get(), m_a.get()}, false, 1},
      {"another texture between", {m_a.get(), m_b.get(), m_a.get()}, false, 3},
      {"another stencil block", {m_a.get(), m_a.get()}, true, 2},
  };
  for (const Case& c : cases) {
    // Clearing the log for each case also means that the stencil calls checked after the loop come
    // from the last case alone, the one with the masked quad.
    m_device.ClearCalls();
    m_batcher->BeginBatch();
    for (size_t i = 0; i < c.textures.size(); ++i) {
      SpriteDrawInfo quad = Quad(0, 0);
      if (i == 1 && c.maskSecond) quad.SetRenderState(masked);
      m_batcher->AddSprite(c.textures[i], quad);
    }
    m_batcher->EndBatch();
    EXPECT_EQ(Draws().size(), c.draws) << c.name;
  }
  // The masked run switched the stencil test on and the end of the queue off again.
  const std::vector<std::string> stencil = m_device.Calls("SetRenderState(52,");
  EXPECT_EQ(stencil, (std::vector<std::string>{"SetRenderState(52,0)", "SetRenderState(52,1)",
                                               "SetRenderState(52,0)"}));
}

// With grouping on, a, b, a, b, a becomes one run of three quads (6 triangles) and one of two (4
// triangles). BeginFrame switches grouping off, so a, b, a then takes three runs again.
TEST_F(OrinSpriteTest, GroupingByTextureLastsUntilTheFrameStart) {
  m_batcher->SetGroupByTexture(true);
  m_batcher->BeginBatch();
  for (IDirect3DTexture9* texture : {m_a.get(), m_b.get(), m_a.get(), m_b.get(), m_a.get()})
    m_batcher->AddSprite(texture, Quad(0, 0));
  m_batcher->EndBatch();
  EXPECT_EQ(Draws(), (std::vector<std::string>{"DrawPrimitive(4,0,6)", "DrawPrimitive(4,1024,4)"}));
  m_batcher->BeginFrame();
  m_device.ClearCalls();
  m_batcher->BeginBatch();
  for (IDirect3DTexture9* texture : {m_a.get(), m_b.get(), m_a.get()})
    m_batcher->AddSprite(texture, Quad(0, 0));
  m_batcher->EndBatch();
  EXPECT_EQ(Draws().size(), 3u);
}

TEST_F(OrinSpriteTest, DepthFallsByAHundredthPerQuadFromTenEachFrame) {
  m_batcher->BeginBatch();
  for (int i = 0; i < 3; ++i) m_batcher->AddSprite(m_a.get(), Quad(0, 0));
  m_batcher->EndBatch();
  // Three quads of 6 vertices each; vertices 0, 6 and 12 are the first corners of the quads.
  const std::vector<Vertex> vertices = spritetest::ReadVertices(*m_batcher, 0, 18);
  ASSERT_EQ(vertices.size(), 18u);
  EXPECT_FLOAT_EQ(vertices[0].z, 10.0f);
  EXPECT_FLOAT_EQ(vertices[6].z, 9.99f);
  EXPECT_FLOAT_EQ(vertices[12].z, 9.98f);
  m_batcher->BeginFrame();
  m_batcher->AddSprite(m_a.get(), Quad(0, 0));
  // The depth starts again at 10 with the frame while the ring moves on, so the new quad is read
  // from the second section.
  EXPECT_FLOAT_EQ(spritetest::ReadVertices(*m_batcher, 1024, 1)[0].z, 10.0f);
}

TEST_F(OrinSpriteTest, TexelInsetMovesTextureCoordinatesInwards) {
  // The settings are global to the program. They are saved here and put back before the first
  // assertion, so a failure can't leave the inset on for later tests.
  const ApplicationSettings previous = GetApplicationSettings();
  for (bool inset : {false, true}) {
    xSetApplicationSettings(nullptr,
                            ApplicationSettings(cString(u"Test")).SetSpriteRenderFlag(inset));
    // Outside a batch each quad is drawn at once into its own section: the plain one at vertex 0,
    // the inset one at 1024.
    m_batcher->AddSprite(m_a.get(), Quad(0, 0, 64, 64));  // a is 64 x 64
  }
  xSetApplicationSettings(nullptr, previous);
  const std::vector<Vertex> plain = spritetest::ReadVertices(*m_batcher, 0, 6);
  const std::vector<Vertex> inset = spritetest::ReadVertices(*m_batcher, 1024, 6);
  ASSERT_EQ(inset.size(), 6u);
  EXPECT_FLOAT_EQ(plain[0].u, 0.0f);
  // 0.00625 is 0.4 of a texel on a texture 64 wide (0.4 / 64). Vertex 2 is the opposite corner,
  // where the inset is subtracted instead.
  EXPECT_FLOAT_EQ(inset[0].u, 0.00625f);
  EXPECT_FLOAT_EQ(inset[0].v, 0.00625f);
  EXPECT_FLOAT_EQ(inset[2].u, 1.0f - 0.00625f);
  EXPECT_FLOAT_EQ(inset[2].v, 1.0f - 0.00625f);
}

// Corners P0 (x0, y0), P1 (x0, y1), P2 (x1, y1), P3 (x1, y0) of a 20 x 10 quad at
// (100, 50) on a screen 768 high: x0 = 99.5, y0 = 718.5, x1 = 119.5, y1 = 708.5, in the
// order the two triangles take them: P0 P1 P2 P0 P2 P3.
TEST_F(OrinSpriteTest, QuadCornersFollowFlipsRotationAndMirroring) {
  struct Corner {
    float x, y, u, v;
  };
  struct Case {
    const char* name;
    float rotation;
    bool flip;
    bool mirror;
    std::vector<Corner> corners;  // P0 .. P3 (.. P5 mirrored)
  };
  const float pi = 3.14159265f;
  const Case cases[] = {
      {"plain",
       0,
       false,
       false,
       {{99.5f, 718.5f, 0, 0},
        {99.5f, 708.5f, 0, 1},
        {119.5f, 708.5f, 1, 1},
        {119.5f, 718.5f, 1, 0}}},
      {"flipped",
       0,
       true,
       false,
       {{119.5f, 718.5f, 0, 0},
        {119.5f, 708.5f, 0, 1},
        {99.5f, 708.5f, 1, 1},
        {99.5f, 718.5f, 1, 0}}},
      // A quarter turn about the centre (10, 5): pivot (109.5, 713.5).
      {"rotated",
       pi / 2,
       false,
       false,
       {{104.5f, 703.5f, 0, 0},
        {114.5f, 703.5f, 0, 1},
        {114.5f, 723.5f, 1, 1},
        {104.5f, 723.5f, 1, 0}}},
      // Flipped, the rotation is negated about the same centre: the mirror image of the
      // rotated quad.
      {"flipped and rotated",
       pi / 2,
       true,
       false,
       {{114.5f, 703.5f, 0, 0},
        {104.5f, 703.5f, 0, 1},
        {104.5f, 723.5f, 1, 1},
        {114.5f, 723.5f, 1, 0}}},
      {"mirrored",
       0,
       false,
       true,
       {{99.5f, 718.5f, 0, 0},
        {99.5f, 708.5f, 0, 1},
        {109.5f, 708.5f, 0.5f, 1},
        {109.5f, 718.5f, 0.5f, 0},
        {119.5f, 718.5f, 0, 0},
        {119.5f, 708.5f, 0, 1}}},
  };
  // First vertex of the section the next quad will be written to.
  UINT start = 0;
  for (const Case& c : cases) {
    SpriteDrawInfo quad;
    quad.SetSourceRectF(0, 0, 64, 64);
    quad.SetDestRectF(100, 50, 20, 10);
    quad.SetRotation(c.rotation);
    quad.SetRotationCentre(32, 32);  // the middle of the source: (10, 5) on the screen
    quad.SetFlags(c.flip);
    quad.SetAutoMirror(c.mirror);
    quad.SetColor(0x80FF0000u);
    m_batcher->AddSprite(m_a.get(), quad);
    // A mirrored quad is two halves that meet at P2 and P3, where u is 0.5. The second half runs
    // from the right edge (P4, P5) with u = 0 back to that middle, so both halves show the left
    // half of the source.
    const std::vector<int> order = c.mirror ? std::vector<int>{0, 1, 2, 0, 2, 3, 4, 5, 2, 4, 2, 3}
                                            : std::vector<int>{0, 1, 2, 0, 2, 3};
    const std::vector<Vertex> vertices =
        spritetest::ReadVertices(*m_batcher, start, UINT(order.size()));
    ASSERT_EQ(vertices.size(), order.size()) << c.name;
    for (size_t i = 0; i < order.size(); ++i) {
      const Corner& expected = c.corners[size_t(order[i])];
      // Positions get a tolerance because the rotated ones go through a rounded pi and float sine
      // and cosine.
      EXPECT_NEAR(vertices[i].x, expected.x, 1e-3) << c.name << " vertex " << i;
      EXPECT_NEAR(vertices[i].y, expected.y, 1e-3) << c.name << " vertex " << i;
      EXPECT_FLOAT_EQ(vertices[i].u, expected.u) << c.name << " vertex " << i;
      EXPECT_FLOAT_EQ(vertices[i].v, expected.v) << c.name << " vertex " << i;
      EXPECT_EQ(vertices[i].colour, 0x80FF0000u);
    }
    // The fifth case lands in section 0 again and overwrites the first, which is why each quad is
    // read back before the next is added.
    start = (start + 1024) % 4096;
  }
}

// Each queued quad holds one reference to its texture, so the reference count shows how many were
// accepted: one for the fixture and 1024 for the queue.
TEST_F(OrinSpriteTest, FullQueueThatCannotBeDrawnDropsTheNewQuad) {
  cOrinSprite unmade;  // no vertex buffer: nothing can be drawn
  unmade.BeginBatch();
  for (int i = 0; i < 1025; ++i) unmade.AddSprite(m_a.get(), Quad(0, 0));
  EXPECT_EQ(plat::d3d9::ReferenceCount(m_a.get()), 1u + 1024u)
      << "the 1025th quad kept no reference";
  EXPECT_TRUE(Draws().empty());
  // Ending the batch can't draw either, so the quads are still queued when the next frame begins,
  // and that is what BeginFrame asserts on.
  unmade.EndBatch();
  cDebugOutputCapture capture;
  unmade.BeginFrame();
  EXPECT_EQ(capture.CountAsserts(), 1) << "s_refed==0";
  unmade.BeginFrame();
  // The capture counts from its creation, so a total that stays at 1 means the second BeginFrame
  // added no assert.
  EXPECT_EQ(capture.CountAsserts(), 1) << "reported once";
}

// A null texture is ignored without a draw, and the silent BeginFrame shows that nothing was left
// in the queue.
TEST_F(OrinSpriteTest, QuadWithoutTextureIsNotQueued) {
  m_batcher->AddSprite(nullptr, Quad(0, 0));
  EXPECT_TRUE(Draws().empty());
  cDebugOutputCapture capture;
  m_batcher->BeginFrame();
  EXPECT_EQ(capture.CountAsserts(), 0);
}

TEST_F(OrinSpriteTest, FlushDrawsTheQueueOnlyInsideABatch) {
  m_batcher->BeginBatch();
  m_batcher->AddSprite(m_a.get(), Quad(0, 0));
  m_batcher->Flush();
  EXPECT_EQ(Draws().size(), 1u);
  EXPECT_TRUE(m_batcher->IsBatching()) << "the batch stays open";
  m_batcher->AddSprite(m_a.get(), Quad(0, 0));
  m_batcher->EndBatch();
  // Two in total: the first quad was drawn by Flush and is not drawn again at the end of the
  // batch.
  EXPECT_EQ(Draws().size(), 2u);
}

TEST_F(OrinSpriteTest, DrawingSetsTheSpriteStateAndReleasesTheTextureAfterEachRun) {
  m_batcher->AddSprite(m_a.get(), Quad(0, 0));
  const std::vector<std::string> calls = m_device.Calls();
  // Position of the first matching call. A state call that was never made gives the size of the
  // log, which is not below the draw's position, so the comparison fails.
  auto at = [&](const std::string& call) {
    return std::find(calls.begin(), calls.end(), call) - calls.begin();
  };
  EXPECT_LT(at("SetRenderState(27,1)"), at("DrawPrimitive(4,0,2)"));  // alpha blending
  EXPECT_LT(at("SetRenderState(19,5)"), at("DrawPrimitive(4,0,2)"));  // source alpha
  EXPECT_LT(at("SetRenderState(20,6)"), at("DrawPrimitive(4,0,2)"));  // inverse source alpha
  // Position, diffuse colour and one set of texture coordinates: 12 + 4 + 8 = 24 bytes, the stride
  // given to SetStreamSource.
  EXPECT_LT(at("SetFVF(0x142)"), at("DrawPrimitive(4,0,2)"));
  EXPECT_LT(at("SetStreamSource(0,obj,0,24)"), at("DrawPrimitive(4,0,2)"));
  EXPECT_EQ(m_device.Calls("SetTexture(0,"),
            (std::vector<std::string>{"SetTexture(0,obj)", "SetTexture(0,null)"}));
  // The queue node keeps its reference until the node is reused.
  EXPECT_EQ(plat::d3d9::ReferenceCount(m_a.get()), 2u);
}

TEST_F(OrinSpriteTest, CameraLooksAtTheScreenCentre) {
  // A quad is drawn first, so the transforms read back are the ones in force after sprite drawing.
  m_batcher->AddSprite(m_a.get(), Quad(0, 0));
  D3DMATRIX view{}, projection{};
  m_device->GetTransform(D3DTS_VIEW, &view);
  m_device->GetTransform(D3DTS_PROJECTION, &projection);
  // Half of the 1024 x 768 screen. The projection is orthographic, one unit to a pixel, with a
  // depth range of 100.
  EXPECT_FLOAT_EQ(view._41, -512.0f);
  EXPECT_FLOAT_EQ(view._42, -384.0f);
  EXPECT_FLOAT_EQ(view._43, 10.0f);
  EXPECT_FLOAT_EQ(projection._11, 2.0f / 1024.0f);
  EXPECT_FLOAT_EQ(projection._22, 2.0f / 768.0f);
  EXPECT_FLOAT_EQ(projection._33, 1.0f / 100.0f);
}

// Losing the device objects in the middle of a batch must not lose quads: EndBatch draws nothing
// but keeps the queue, and after the reset the next batch, though empty itself, draws the waiting
// quad.
TEST_F(OrinSpriteTest, WithoutDeviceObjectsNothingIsDrawnAndTheQueueStays) {
  m_batcher->BeginBatch();
  m_batcher->AddSprite(m_a.get(), Quad(0, 0));
  m_batcher->OnLostDevice();
  m_batcher->EndBatch();
  EXPECT_TRUE(Draws().empty());
  ASSERT_TRUE(m_batcher->OnResetDevice());
  m_batcher->BeginBatch();
  m_batcher->EndBatch();
  EXPECT_EQ(Draws().size(), 1u) << "the quad waited in the queue";
}

}  // namespace
