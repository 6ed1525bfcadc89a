// The beam renderer on the null device: the ribbon's vertices, texture coordinates and
// colours for the polylines of its rules, the scaling to the back buffer, the buffer that
// only grows and keeps its count, and the calls of a draw.

#include "render2d/BeamImpl.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/render2d/BeamTestSupport.h"
#include "zorn/vertex_buffer.h"

namespace {

using beamtest::MakeBeam;
using beamtest::Point;
using orin::math::vector2f;
using orin::math::vector4f;

class BeamImplTest : public ::testing::Test {
 protected:
  static const beams::beam::beam_impl& Renderer(const boost::shared_ptr<beams::beam>& beam) {
    return *beam->renderer();
  }
  // The vertices as written into the buffer.
  static std::vector<beams::beam_vertex> Buffered(const beams::beam::beam_impl& renderer) {
    const uint32_t count = renderer.vertices_in_buffer();
    std::vector<beams::beam_vertex> vertices(count);
    IDirect3DVertexBuffer9* buffer = renderer.vertex_buffer()->d3d_buffer();
    void* data = nullptr;
    if (FAILED(buffer->Lock(0, 0, &data, D3DLOCK_READONLY))) return {};
    std::memcpy(vertices.data(), data, count * sizeof(beams::beam_vertex));
    buffer->Unlock();
    return vertices;
  }

  zorntest::NullDevice m_device{1024, 768};
  beamtest::Screen m_screen{1024, 768, 1024, 768};
  beamtest::BeamFiles m_files;
  beamtest::FakeClock m_clock;
};

void ExpectNear(const vector4f& position, float x, float y, const std::string& where) {
  EXPECT_NEAR(position.x, x, 1e-4f) << where;
  EXPECT_NEAR(position.y, y, 1e-4f) << where;
  EXPECT_EQ(position.z, 0.0f) << where;
  EXPECT_EQ(position.w, 1.0f) << where;
}

TEST(BeamAngleTest, DirectionsRoundTheCircle) {
  const float pi = 3.1415927f;
  const struct {
    vector2f v;
    float angle;
  } cases[] = {
      {{1, 0}, 0.0f},    {{0, 1}, pi / 2},      {{-1, 0}, pi},          {{0, -1}, 3 * pi / 2},
      {{1, 1}, pi / 4},  {{-1, 1}, 3 * pi / 4}, {{-1, -1}, 5 * pi / 4}, {{1, -1}, 7 * pi / 4},
      {{-1, -0.0f}, pi}, {{0, 0}, pi / 2},      {{1, -0.0f}, 0.0f},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(beams::VectorAngle(c.v), c.angle, 1e-6f) << c.v.x << "," << c.v.y;
  }
}

TEST_F(BeamImplTest, TwoPointsMakeOneSegmentOfSixVertices) {
  const auto beam = MakeBeam({{0, 0, 10}, {0, 100, 10}});
  const auto& renderer = Renderer(beam);
  const std::vector<vector4f>& positions = renderer.vertex_positions();
  ASSERT_EQ(positions.size(), 6u);
  const float expected[6][4] = {{10, 0, 0, 1},    {10, 100, 0, 0}, {-10, 100, 1, 0},
                                {-10, 100, 1, 0}, {-10, 0, 1, 1},  {10, 0, 0, 1}};
  for (int i = 0; i < 6; ++i) {
    ExpectNear(positions[i], expected[i][0], expected[i][1], "vertex " + std::to_string(i));
    EXPECT_EQ(renderer.texture_coordinates()[i], vector2f(expected[i][2], expected[i][3])) << i;
    EXPECT_EQ(renderer.vertex_colors()[i], vector4f(1, 1, 1, 1)) << i;
  }
  // The buffer holds the same, 40 bytes a vertex.
  const std::vector<beams::beam_vertex> buffered = Buffered(renderer);
  ASSERT_EQ(buffered.size(), 6u);
  EXPECT_NEAR(buffered[2].x, -10.0f, 1e-4f);
  EXPECT_NEAR(buffered[2].y, 100.0f, 1e-4f);
  EXPECT_EQ(buffered[2].w, 1.0f);
  EXPECT_EQ(buffered[2].u, 1.0f);
  EXPECT_EQ(buffered[4].v, 1.0f);
  EXPECT_EQ(buffered[5].alpha, 1.0f);
}

TEST_F(BeamImplTest, ThreePointsMakeTwoSegmentsMeetingAtTheInnerPair) {
  const auto beam = MakeBeam({{0, 0, 10}, {0, 50, 10}, {0, 100, 10}});
  const auto& renderer = Renderer(beam);
  ASSERT_EQ(renderer.vertex_positions().size(), 12u);
  // The first segment ends and the second starts at the inner pair.
  for (int i : {1, 6}) {
    ExpectNear(renderer.vertex_positions()[i], 10, 50, "F " + std::to_string(i));
    EXPECT_EQ(renderer.texture_coordinates()[i], vector2f(0, 0.5f));
  }
  for (int i : {2, 10}) {
    ExpectNear(renderer.vertex_positions()[i], -10, 50, "S " + std::to_string(i));
    EXPECT_EQ(renderer.texture_coordinates()[i], vector2f(1, 0.5f));
  }
}

TEST_F(BeamImplTest, ColoursRunAlongEachSegmentFromPointToPoint) {
  auto beam = boost::make_shared<beams::beam>(cString(u"Beams/white.png"), 1000u, 0,
                                              beams::beam::update_callback(), 0u);
  beam->begin_update();
  beam->push_back_point(0, 0, 1, 0, 0, 1, 5);
  beam->push_back_point(0, 50, 0, 1, 0, 1, 5);
  beam->push_back_point(0, 100, 0, 0, 1, 0.5f, 5);
  beam->end_update();
  const std::vector<vector4f>& colours = Renderer(beam).vertex_colors();
  const vector4f red(1, 0, 0, 1), green(0, 1, 0, 1), blue(0, 0, 1, 0.5f);
  const vector4f expected[12] = {red,   green, green, green, red,   red,
                                 green, blue,  blue,  blue,  green, green};
  ASSERT_EQ(colours.size(), 12u);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(colours[i], expected[i]) << i;
}

// How many vertices a polyline makes: duplicates next to each other count once, and a
// polyline of fewer than two distinct positions leaves the geometry there was.
TEST_F(BeamImplTest, ConsecutiveDuplicatesDropOutAndTooFewPointsKeepTheOldRibbon) {
  const struct {
    std::vector<Point> points;
    size_t vertices;
  } cases[] = {
      {{{0, 0, 1}, {0, 50, 1}, {0, 50, 1}}, 6},
      {{{0, 0, 1}, {0, 0, 1}, {0, 50, 1}, {0, 50, 1}, {0, 0, 1}}, 12},
      {{{0, 0, 1},
        {10, 0, 1},
        {20, 0, 1},
        {30, 0, 1},
        {40, 0, 1},
        {50, 0, 1},
        {60, 0, 1},
        {70, 0, 1},
        {80, 0, 1},
        {90, 0, 1}},
       54},
  };
  for (const auto& c : cases) {
    const auto beam = MakeBeam(c.points);
    EXPECT_EQ(Renderer(beam).vertex_positions().size(), c.vertices) << c.points.size();
    EXPECT_EQ(Renderer(beam).vertices_in_buffer(), c.vertices);

    // One point, then all points at one place: what was built stays.
    for (const std::vector<Point>& few :
         {std::vector<Point>{{5, 5, 1}}, std::vector<Point>{{7, 7, 1}, {7, 7, 2}, {7, 7, 3}}}) {
      beam->begin_update();
      beam->clear_points();
      for (const Point& p : few) beam->push_back_point(p.x, p.y, 1, 0, 0, 1, p.width);
      beam->end_update();
      EXPECT_EQ(Renderer(beam).vertex_positions().size(), c.vertices);
      EXPECT_EQ(Renderer(beam).vertex_colors()[0], vector4f(1, 1, 1, 1));
    }
  }
}

TEST_F(BeamImplTest, TenPointsDrawEighteenTrianglesThroughTheBeamEffect) {
  const auto beam = MakeBeam({{0, 0, 4},
                              {10, 10, 4},
                              {20, 0, 4},
                              {30, 10, 4},
                              {40, 0, 4},
                              {50, 10, 4},
                              {60, 0, 4},
                              {70, 10, 4},
                              {80, 0, 4},
                              {90, 10, 4}},
                             1000, 1);
  m_device.ClearCalls();
  EXPECT_EQ(beam->Draw(), D3D_OK);
  EXPECT_EQ(m_device.Calls("DrawPrimitive"), std::vector<std::string>{"DrawPrimitive(4,0,18)"});
  EXPECT_EQ(m_device.Calls("BindProgram(beam)").size(), 1u);
  EXPECT_EQ(m_device.Calls("SetStreamSource").size(), 1u);
  EXPECT_NE(m_device.Calls("SetStreamSource")[0].find(",40)"), std::string::npos)
      << m_device.Calls("SetStreamSource")[0];
  // Texture stage 0 is left as the sprites expect it, alpha from the texture last.
  const std::vector<std::string> stages = m_device.Calls("SetTextureStageState(0,");
  ASSERT_EQ(stages.size(), 6u);
  EXPECT_EQ(stages.back(), "SetTextureStageState(0,4," + std::to_string(D3DTOP_SELECTARG1) + ")");
}

TEST_F(BeamImplTest, VirtualScreenPositionsScaleToTheBackBuffer) {
  beamtest::Screen larger(1280, 960, 1024, 768);
  const auto beam = MakeBeam({{512, 384, 0}, {512, 484, 0}});
  ExpectNear(Renderer(beam).vertex_positions()[0], 640, 480, "first point");
  ExpectNear(Renderer(beam).vertex_positions()[1], 640, 605, "second point");
}

// Texture coordinate 0 lies on the side of the direction of travel a quarter turn less
// (the side of the positive screen x for a beam running down the screen), all along the
// ribbon: along either direction of the x axis, at corners whose incoming direction is
// close to +x, and round bends that turn either way.
TEST_F(BeamImplTest, TextureCoordinateZeroKeepsToOneSideWhicheverWayTheBeamRuns) {
  const std::vector<std::vector<Point>> polylines = {
      {{0, 0, 10}, {100, 0, 10}},
      {{100, 0, 10}, {0, 0, 10}},
      {{0, 0, 10}, {50, 0, 10}, {100, 0, 10}},
      {{100, 0, 10}, {50, 0, 10}, {0, 0, 10}},
      {{0, 0, 10}, {100, 1, 10}, {100, 100, 10}},
      {{0, 0, 10}, {100, -1, 10}, {100, -100, 10}},
      {{0, 0, 10}, {100, 1, 10}, {200, -1, 10}, {300, 2, 10}},
      {{0, 100, 10}, {0, 0, 10}, {100, 0, 10}, {100, 100, 10}, {200, 100, 10}},
  };
  for (const std::vector<Point>& polyline : polylines) {
    const auto beam = MakeBeam(polyline);
    const auto& renderer = Renderer(beam);
    ASSERT_EQ(renderer.vertex_positions().size(), (polyline.size() - 1) * 6);
    for (size_t segment = 0; segment + 1 < polyline.size(); ++segment) {
      const vector2f from(polyline[segment].x, polyline[segment].y);
      const vector2f to(polyline[segment + 1].x, polyline[segment + 1].y);
      const vector2f along(to.x - from.x, to.y - from.y);
      for (size_t k = 0; k < 6; ++k) {
        const size_t i = segment * 6 + k;
        const vector4f& position = renderer.vertex_positions()[i];
        // Relative to the segment's own end that this vertex belongs to.
        const vector2f& end = (k == 1 || k == 2 || k == 3) ? to : from;
        const float side = along.x * (position.y - end.y) - along.y * (position.x - end.x);
        const float u = renderer.texture_coordinates()[i].x;
        EXPECT_EQ(side < 0.0f, u == 0.0f)
            << "polyline from (" << polyline[0].x << "," << polyline[0].y << ") segment " << segment
            << " vertex " << k << " at " << position.x << "," << position.y;
      }
    }
  }
}

// A rebuild while the device can not render keeps the buffer as it was, with its count:
// the draw asks for the triangles the buffer holds, and the next build fills it.
TEST_F(BeamImplTest, ABuildOnALostDeviceKeepsTheBufferAndItsCount) {
  auto beam = MakeBeam({{0, 0, 4}, {0, 100, 4}});
  ASSERT_EQ(plat::d3d9::LoseDevice(m_device.get()), D3D_OK);
  beam->begin_update();
  for (int i = 2; i < 10; ++i) beam->push_back_point(float(i * 10), 100, 1, 1, 1, 1, 4);
  beam->end_update();
  EXPECT_EQ(Renderer(beam).vertex_positions().size(), 54u);
  EXPECT_EQ(Renderer(beam).vertices_in_buffer(), 6u);

  EXPECT_EQ(m_device->Reset(&zorn::present_parameters()), D3D_OK);
  ASSERT_EQ(m_device->TestCooperativeLevel(), D3D_OK);
  m_device.ClearCalls();
  beam->Draw();
  EXPECT_EQ(m_device.Calls("DrawPrimitive"), std::vector<std::string>{"DrawPrimitive(4,0,2)"});

  beam->begin_update();
  beam->end_update();
  EXPECT_EQ(Renderer(beam).vertices_in_buffer(), 54u);
  EXPECT_GE(Renderer(beam).vertex_buffer()->size(), 54u * 40u);
  m_device.ClearCalls();
  beam->Draw();
  EXPECT_EQ(m_device.Calls("DrawPrimitive"), std::vector<std::string>{"DrawPrimitive(4,0,18)"});
}

TEST_F(BeamImplTest, TheBufferOnlyGrows) {
  auto beam = MakeBeam({{0, 0, 4}, {0, 50, 4}, {0, 100, 4}});
  const boost::shared_ptr<zorn::vertex_buffer> first = Renderer(beam).vertex_buffer();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->size(), 12u * 40u);
  beam->begin_update();
  beam->resize_points(2);
  beam->end_update();
  EXPECT_EQ(Renderer(beam).vertex_buffer(), first) << "fewer points reuse the buffer";
  EXPECT_EQ(Renderer(beam).vertices_in_buffer(), 6u);
  beam->begin_update();
  for (int i = 0; i < 3; ++i) beam->push_back_point(10.0f * i, 200, 1, 1, 1, 1, 4);
  beam->end_update();
  EXPECT_NE(Renderer(beam).vertex_buffer(), first);
  EXPECT_EQ(Renderer(beam).vertex_buffer()->size(), 24u * 40u);
}

// Nothing built, no effect file, no texture: a draw does what it can.
TEST_F(BeamImplTest, MissingPiecesDrawNothingOrDrawWithoutTexture) {
  cDebugOutputCapture capture;
  auto empty = boost::make_shared<beams::beam>(cString(u"Beams/white.png"), 1000u, 0,
                                               beams::beam::update_callback(), 0u);
  m_device.ClearCalls();
  EXPECT_EQ(empty->Draw(), 0);
  EXPECT_TRUE(m_device.Calls("DrawPrimitive").empty());

  const auto untextured = boost::make_shared<beams::beam>(cString(u"Beams/missing.png"), 1000u, 0,
                                                          beams::beam::update_callback(), 0u);
  EXPECT_FALSE(Renderer(untextured).texture());
  untextured->begin_update();
  untextured->push_back_point(0, 0, 1, 1, 1, 1, 2);
  untextured->push_back_point(9, 9, 1, 1, 1, 1, 2);
  untextured->end_update();
  m_device.ClearCalls();
  untextured->Draw();
  EXPECT_EQ(m_device.Calls("DrawPrimitive").size(), 1u);

  std::remove("Assets/Shaders/Shared/beams.fx");
  zorn::resource_holder::release_all();
  zorn::resource_holder::recreate_all();
  m_device.ClearCalls();
  EXPECT_EQ(untextured->Draw(), 0);
  EXPECT_TRUE(m_device.Calls("DrawPrimitive").empty());
}

}  // namespace
