// The live-beam list on a game clock the test moves: beams age with the clock and are
// ended and dropped when their time is up, callbacks keep their intervals and may make
// beams while the list is walked (called from the next update on), an update from inside
// a callback is refused, and a beam held past its end keeps nothing.

#include "render2d/BeamList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/Debug.h"
#include "tests/render2d/BeamTestSupport.h"

namespace {

using beamtest::MakeBeam;

class BeamListTest : public ::testing::Test {
 protected:
  // A beam in the list whose callback notes the game clock's time of each run.
  boost::shared_ptr<beams::beam> Listed(uint32_t duration, uint32_t interval,
                                        std::vector<int32_t>* runs) {
    beams::beam::update_callback callback;
    if (runs) callback = [runs](beams::beam*) { runs->push_back(xGetGameClock().GetTime()); };
    auto beam = boost::make_shared<beams::beam>(cString(u"Beams/white.png"), duration, 0, callback,
                                                interval);
    xAddBeam(beam);
    return beam;
  }
  void Frame(uint32_t ms) {
    m_clock.Advance(ms);
    UpdateBeams(m_clock.Now());
  }

  zorntest::NullDevice m_device{1024, 768};
  beamtest::Screen m_screen{1024, 768, 1024, 768};
  beamtest::BeamFiles m_files;
  beamtest::FakeClock m_clock;
};

TEST_F(BeamListTest, ABeamIsUpdatedUntilItsTimeIsUpThenEndedAndDropped) {
  m_clock.Advance(300);
  const auto beam = Listed(1000, 0, nullptr);
  EXPECT_EQ(beam->start_time(), 300);
  EXPECT_EQ(beam->GetTimeLeft(m_clock.Now()), 1000);
  Frame(999);
  EXPECT_EQ(xGetBeamList().size(), 1u);
  EXPECT_TRUE(beam->is_alive());
  // A paused clock does not age it.
  xGetGameClock().Pause();
  Frame(5000);
  EXPECT_EQ(xGetBeamList().size(), 1u);
  xGetGameClock().Resume();
  Frame(1);
  EXPECT_TRUE(xGetBeamList().empty());
  EXPECT_FALSE(beam->is_alive());
  EXPECT_EQ(beam->renderer(), nullptr);
}

TEST_F(BeamListTest, ADurationOfZeroEndsAtTheFirstUpdate) {
  const auto beam = Listed(0, 0, nullptr);
  UpdateBeams(m_clock.Now());
  EXPECT_TRUE(xGetBeamList().empty());
  EXPECT_FALSE(beam->is_alive());
}

TEST_F(BeamListTest, ALifetimeBeyondTheIntRangeLivesOn) {
  const auto beam = Listed(0xFFFFFFFFu, 0, nullptr);
  EXPECT_EQ(beam->GetTimeLeft(m_clock.Now()), 0x7FFFFFFF);
  Frame(1000);
  EXPECT_TRUE(beam->is_alive());
}

TEST_F(BeamListTest, CallbacksRunWheneverTheirIntervalHasPassed) {
  std::vector<int32_t> every, half, tenth;
  Listed(100000, 0, &every);
  Listed(100000, 500, &half);
  Listed(2000, 100, &tenth);
  for (int frame = 0; frame < 30; ++frame) Frame(70);
  // Interval 0: every update.
  EXPECT_EQ(every.size(), 30u);
  // 500: the first update at least 500 ms after creation (490 is not), then at least
  // 500 ms after each run.
  EXPECT_EQ(half, (std::vector<int32_t>{560, 1120, 1680}));
  // 100: every other frame of 70 ms.
  ASSERT_FALSE(tenth.empty());
  EXPECT_EQ(tenth.front(), 140);
  for (size_t i = 1; i < tenth.size(); ++i) EXPECT_EQ(tenth[i] - tenth[i - 1], 140);
  // Ended after 2000 ms: the last run lies before that.
  EXPECT_EQ(xGetBeamList().size(), 2u);
  EXPECT_LT(tenth.back(), 2000);
  EXPECT_GE(tenth.back(), 2000 - 140);
}

TEST_F(BeamListTest, ACallbackMayMakeBeamsWhileTheListIsWalked) {
  std::vector<boost::shared_ptr<beams::beam>> made;
  beams::beam::update_callback callback = [&made](beams::beam* self) {
    EXPECT_TRUE(self->is_alive());
    if (made.size() == 3) return;
    made.push_back(MakeBeam({{0, 0, 1}, {0, 9, 1}}, 50));
    xAddBeam(made.back());
  };
  xAddBeam(boost::make_shared<beams::beam>(cString(u"Beams/white.png"), 10000u, 0, callback, 0u));
  Frame(10);
  // The new beams join the end of the list.
  EXPECT_EQ(xGetBeamList().size(), 2u);
  Frame(10);
  EXPECT_EQ(xGetBeamList().size(), 3u);
  Frame(100);
  // The first two made have had their time; the one made in this update stays.
  EXPECT_EQ(xGetBeamList().size(), 2u);
}

// An update calls the beams listed when it begins, each once: a callback (interval 0)
// that makes a beam with the same callback each time makes one a frame, and every beam
// made is first called by the next update, so the chain doubles from frame to frame
// instead of running on within one.
TEST_F(BeamListTest, ACallbackThatMakesABeamEachTimeMakesOneAFrame) {
  int made = 0;
  int calls = 0;
  beams::beam::update_callback callback;
  callback = [&](beams::beam*) {
    ++calls;
    if (made == 1000) return;  // a bound for the walk that would not end
    ++made;
    xAddBeam(boost::make_shared<beams::beam>(cString(u"Beams/white.png"), 10000u, 0, callback, 0u));
  };
  xAddBeam(boost::make_shared<beams::beam>(cString(u"Beams/white.png"), 10000u, 0, callback, 0u));
  for (int expected : {1, 3, 7, 15}) {
    Frame(10);
    EXPECT_EQ(made, expected);
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(xGetBeamList().size(), size_t(expected + 1));
  }
}

// A callback that updates the list again (as drawing the world screen's effects from a
// callback does) is refused, reported once: each beam is called once an update.
TEST_F(BeamListTest, AnUpdateFromInsideACallbackIsRefused) {
  std::vector<int> calls(3, 0);
  int depth = 0;  // a bound for the nesting that would not end
  for (int i = 0; i < 3; ++i) {
    xAddBeam(boost::make_shared<beams::beam>(
        cString(u"Beams/white.png"), 10000u, 0,
        [&calls, &depth, i, this](beams::beam*) {
          ++calls[size_t(i)];
          if (depth == 3) return;
          ++depth;
          UpdateBeams(m_clock.Now());
          --depth;
        },
        0u));
  }
  cDebugOutputCapture capture;
  Frame(10);
  Frame(10);
  EXPECT_EQ(calls, (std::vector<int>{2, 2, 2}));
  EXPECT_EQ(capture.CountAsserts(), 1) << capture.GetText();
  EXPECT_TRUE(capture.Contains("inner update is cut"));
}

TEST_F(BeamListTest, DrawingFollowsCreationOrder) {
  MakeBeam({{0, 0, 1}, {0, 9, 1}});
  xAddBeam(MakeBeam({{0, 0, 1}, {0, 9, 1}}));
  xAddBeam(MakeBeam({{0, 0, 1}, {0, 9, 1}, {5, 9, 1}}));
  m_device.ClearCalls();
  DrawBeams();
  EXPECT_EQ(m_device.Calls("DrawPrimitive"),
            (std::vector<std::string>{"DrawPrimitive(4,0,2)", "DrawPrimitive(4,0,4)"}));
}

// The list's end of a beam: the handle still reaches the object, which holds no renderer,
// callback or points any more and draws nothing.
TEST_F(BeamListTest, ClearingEndsEveryBeamAndTheirHandlesKeepNothing) {
  int runs = 0;
  const auto kept = boost::make_shared<beams::beam>(
      cString(u"Beams/white.png"), 10000u, 0, [&runs](beams::beam*) { ++runs; }, 0u);
  kept->begin_update();
  kept->push_back_point(0, 0, 1, 1, 1, 1, 3);
  kept->push_back_point(0, 10, 1, 1, 1, 1, 3);
  kept->end_update();
  xAddBeam(kept);
  Frame(10);
  EXPECT_EQ(runs, 1);
  ClearBeamList();
  EXPECT_TRUE(xGetBeamList().empty());
  EXPECT_FALSE(kept->is_alive());
  EXPECT_EQ(kept->renderer(), nullptr);
  EXPECT_EQ(kept->points_size(), 0u);
  m_device.ClearCalls();
  EXPECT_EQ(kept->Draw(), 0);
  kept->Update(m_clock.Now());
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(m_device.Calls("DrawPrimitive").empty());
  EXPECT_TRUE(kept->get_vertices().empty());
}

}  // namespace
