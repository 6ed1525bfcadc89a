// Editing a beam's points: the update bracket and its reports, indices from 1 whose
// outside touches nothing, the bound on the number of points, and edits that reach the
// screen only at the next end of an update.

#include "render2d/Beam.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/render2d/BeamTestSupport.h"

namespace {

class BeamTest : public ::testing::Test {
 protected:
  BeamTest()
      : m_beam(boost::make_shared<beams::beam>(cString(u"Beams/white.png"), 1000u, 0,
                                               beams::beam::update_callback(), 0u)) {}

  zorntest::NullDevice m_device{1024, 768};
  beamtest::Screen m_screen{1024, 768, 1024, 768};
  beamtest::BeamFiles m_files;
  beamtest::FakeClock m_clock;
  boost::shared_ptr<beams::beam> m_beam;
};

TEST_F(BeamTest, EachEditReportsWhatIsWrongWithIt) {
  const struct {
    const char* what;
    bool updating;
    std::function<void(beams::beam&)> edit;
    const char* report;  // null: none
    uint32_t points;     // afterwards, from two
  } cases[] = {
      {"begin twice", true, [](beams::beam& b) { b.begin_update(); },
       "ERROR (beams): starting an update when an update is in progress", 2},
      {"end without begin", false, [](beams::beam& b) { b.end_update(); },
       "ERROR (beams): ending an update when no update occured", 2},
      {"push outside", false, [](beams::beam& b) { b.push_back_point(1, 2, 1, 1, 1, 1, 3); },
       "ERROR (beams): mutating whilst not updating", 3},
      {"push inside", true, [](beams::beam& b) { b.push_back_point(1, 2, 1, 1, 1, 1, 3); }, nullptr,
       3},
      {"clear outside", false, [](beams::beam& b) { b.clear_points(); },
       "ERROR (beams): mutating whilst not updating", 0},
      {"resize outside", false, [](beams::beam& b) { b.resize_points(5); },
       "ERROR (beams): mutating whilst not updating", 5},
      {"resize too far", true, [](beams::beam& b) { b.resize_points(beams::beam::kMaxPoints + 1); },
       "ERROR (beams): too many points", 2},
      {"set point 0", true, [](beams::beam& b) { b.set_point(0, 1, 1, 1, 1, 1, 1, 1); },
       "ERROR (beams): setting a point outside bounds", 2},
      {"set point 3", true, [](beams::beam& b) { b.set_point(3, 1, 1, 1, 1, 1, 1, 1); },
       "ERROR (beams): setting a point outside bounds", 2},
      {"set point far", true, [](beams::beam& b) { b.set_point(0xFFFFFFFFu, 1, 1, 1, 1, 1, 1, 1); },
       "ERROR (beams): setting a point outside bounds", 2},
      {"set point outside", false, [](beams::beam& b) { b.set_point(2, 1, 1, 1, 1, 1, 1, 1); },
       "ERROR (beams): mutating whilst not updating", 2},
      {"get point 0", false, [](beams::beam& b) { EXPECT_EQ(b.get_point(0), nullptr); },
       "ERROR (beams): getting a point outside bounds", 2},
      {"get point 3", false, [](beams::beam& b) { EXPECT_EQ(b.get_point(3), nullptr); },
       "ERROR (beams): getting a point outside bounds", 2},
      {"get point 2", false, [](beams::beam& b) { EXPECT_NE(b.get_point(2), nullptr); }, nullptr,
       2},
  };
  for (const auto& c : cases) {
    auto subject = boost::make_shared<beams::beam>(cString(u"Beams/white.png"), 1000u, 0,
                                                   beams::beam::update_callback(), 0u);
    subject->begin_update();
    subject->push_back_point(0, 0, 1, 1, 1, 1, 1);
    subject->push_back_point(0, 9, 1, 1, 1, 1, 1);
    subject->end_update();
    if (c.updating) subject->begin_update();
    cDebugOutputCapture capture;
    c.edit(*subject);
    if (c.report) {
      EXPECT_EQ(capture.CountAsserts(), 1) << c.what << ": " << capture.GetText();
      EXPECT_TRUE(capture.Contains(c.report)) << c.what << ": " << capture.GetText();
    } else {
      EXPECT_EQ(capture.CountAsserts(), 0) << c.what << ": " << capture.GetText();
    }
    EXPECT_EQ(subject->points_size(), c.points) << c.what;
  }
}

TEST_F(BeamTest, PointsReadBackAsWrittenAndResizingAddsZeroPoints) {
  m_beam->begin_update();
  m_beam->push_back_point(1, 2, 0.5f, 0.5f, 0.5f, 1, 3);
  m_beam->resize_points(3);
  m_beam->set_point(2, 4, 5, 0.25f, 0.5f, 0.75f, 0.5f, 6);
  m_beam->end_update();
  ASSERT_EQ(m_beam->points_size(), 3u);
  const beams::beam::point* first = m_beam->get_point(1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->position, orin::math::vector2f(1, 2));
  EXPECT_EQ(first->colour, orin::math::vector4f(0.5f, 0.5f, 0.5f, 1));
  EXPECT_EQ(first->width, 3.0f);
  EXPECT_EQ(m_beam->get_point(2)->colour, orin::math::vector4f(0.25f, 0.5f, 0.75f, 0.5f));
  EXPECT_EQ(m_beam->get_point(3)->position, orin::math::vector2f(0, 0));
  EXPECT_EQ(m_beam->get_point(3)->colour, orin::math::vector4f(0, 0, 0, 0));
  EXPECT_EQ(m_beam->get_point(3)->width, 0.0f);
}

TEST_F(BeamTest, EditsReachTheRibbonOnlyAtTheNextEndOfAnUpdate) {
  m_beam->begin_update();
  m_beam->push_back_point(0, 0, 1, 1, 1, 1, 1);
  m_beam->push_back_point(0, 9, 1, 1, 1, 1, 1);
  m_beam->end_update();
  ASSERT_EQ(m_beam->renderer()->vertex_positions().size(), 6u);
  {
    cDebugOutputCapture capture;
    m_beam->push_back_point(0, 20, 1, 1, 1, 1, 1);
    EXPECT_EQ(capture.CountAsserts(), 1);
  }
  EXPECT_EQ(m_beam->renderer()->vertex_positions().size(), 6u);
  m_beam->begin_update();
  m_beam->end_update();
  EXPECT_EQ(m_beam->renderer()->vertex_positions().size(), 12u);
  // The renderer's script lists stay empty.
  EXPECT_TRUE(m_beam->get_vertices().empty());
  EXPECT_TRUE(m_beam->get_colors().empty());
  EXPECT_TRUE(m_beam->get_widths().empty());
}

}  // namespace
