// The view base: its clock (first advance, time rate, the game clock of StartAnimation),
// "AnimationFinished" reaching the owner, the answers of a view without owner and the
// callback table. The kinds' own behaviour and the geometry edge cases are the world
// tests'.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <string>
#include <vector>

#include "foundation/Debug.h"
#include "foundation/Timer.h"
#include "game/BuiltinEvents.h"
#include "game/EventManager.h"
#include "game/GameEvent.h"
#include "game/GameObjectView.h"
#include "tests/game/TestObjects.h"

namespace {

// Records what the base asks of a kind: animations selected, elapsed times, bounds.
class ClockView : public GameObjectView {
 public:
  // Left empty because no test here draws; a kind has to supply it all the same.
  void Draw(const orin::math::vector2s&, const FloatRect&,
            const boost::shared_ptr<zorn::camera>&) override {}
  void SetAnimation(const cString& name) override {
    m_calls.push_back("SetAnimation " + name.ToUTF8());
  }
  // Receives the difference after the time rate was applied, so the recorded number shows the
  // base's arithmetic.
  void Update(std::uint32_t elapsed) override {
    m_calls.push_back("Update " + std::to_string(elapsed));
  }
  // Makes the size follow the scale, so that a test can tell whether the bounds were computed with
  // the current one: scale 2 gives a width of 20.
  void UpdateBounds() override {
    m_calls.push_back("UpdateBounds");
    m_bounds = FloatRect(-5.0f, -5.0f, 10.0f * m_scale, 10.0f * m_scale);
  }
  // Hands over the record and leaves it empty, so each expectation covers just the calls since the
  // previous Take.
  std::vector<std::string> Take() {
    std::vector<std::string> taken;
    taken.swap(m_calls);
    return taken;
  }
  std::vector<std::string> m_calls;
};

// Stands in for the system time, so time passes only when a test adds to it.
std::uint32_t s_counter = 0;
std::uint32_t Counter() { return s_counter; }

class AnimationRecorder : public test::NamedObject {
 public:
  AnimationRecorder() : NamedObject("recorder") {}
  // Logs the event's name and its first string, as in "AnimationFinished spin". An event without a
  // string leaves nothing after the blank instead of dereferencing null.
  void OnEvent(boost::intrusive_ptr<GameEvent>& event) override {
    const cString* animation = event->GetStringByIndex(0);
    test::Log().push_back(event->GetName().ToUTF8() + " " + (animation ? animation->ToUTF8() : ""));
  }
};

class GameObjectViewTest : public ::testing::Test {
 protected:
  // The counter and the source have to be in place before Start, which then begins counting at
  // 10000. The game clock therefore reads 2500 after Wait(2500), not 12500.
  void SetUp() override {
    test::Log().clear();
    s_counter = 10000;
    cTimer::SetSystemTimeSource(&Counter);
    xGetGameClock().Start();
  }
  // Takes the counter out again and destroys both managers, so no queued event or object reaches
  // the next test.
  void TearDown() override {
    cTimer::SetSystemTimeSource(nullptr);
    EventManager::DestroyInstance();
    GameObjectManager::DestroyInstance();
  }
  // Moves the game clock by ms in steps the clock accepts.
  static void Wait(std::uint32_t ms) {
    // Wait(2500) becomes steps of 1000, 1000 and 500, with a clock update after each one.
    while (ms > 0) {
      const std::uint32_t step = ms < 1000 ? ms : 1000;
      s_counter += step;
      xGetGameClock().Update();
      ms -= step;
    }
  }
  typedef std::vector<std::string> Calls;
};

TEST_F(GameObjectViewTest, TheFirstAdvanceMeasuresNothingAndLaterOnesTheScaledDifference) {
  auto view = boost::make_shared<ClockView>();
  view->Advance(5000);
  view->Advance(5100);
  view->SetTimeRate(0.5f);
  view->Advance(5301);
  view->SetTimeRate(-1.0f);  // ignored
  EXPECT_EQ(0.5f, view->GetTimeRate());
  view->Advance(5401);
  view->SetTimeRate(0.0f);
  view->Advance(9000);
  view->SetTimeRate(1e30f);  // an unrepresentable product stops at the largest time
  view->Advance(9001);
  view->Advance(9001);
  // In order: the first advance has nothing to compare with; 5100 - 5000 is 100; 201 at rate 0.5
  // is 100.5, delivered as 100; 100 at the kept rate 0.5 is 50; rate 0 gives 0. The step from 9000
  // to 9001 at 1e30 is capped, and the repeated 9001 is no difference at all.
  EXPECT_EQ(Calls({"Update 0", "Update 100", "Update 100", "Update 50", "Update 0",
                   "Update 4294967295", "Update 0"}),
            view->Take());
  // The stamp is the time passed to Advance, untouched by the rate.
  EXPECT_EQ(9001u, view->GetTimeStamp());
}

TEST_F(GameObjectViewTest, StartAnimationSelectsThenAdvancesToTheGameClock) {
  Wait(2500);
  auto view = boost::make_shared<ClockView>();
  view->StartAnimation(cString("walk"));
  EXPECT_EQ(Calls({"SetAnimation walk", "Update 0"}), view->Take());
  EXPECT_EQ(2500u, view->GetTimeStamp());
  Wait(40);
  view->StartAnimation(cString("run"));
  EXPECT_EQ(Calls({"SetAnimation run", "Update 40"}), view->Take());
  // An explicit time continues from the stamp that StartAnimation left: 2600 - 2540 is 60.
  view->Advance(2600);
  EXPECT_EQ(Calls({"Update 60"}), view->Take());
}

TEST_F(GameObjectViewTest, AnimationFinishedIsQueuedForTheOwnerOnly) {
  AnimationFinishedEvent::Register();
  boost::intrusive_ptr<GameObject> owner(new AnimationRecorder());
  owner->InitAttributes();
  GameObjectManager::GetInstance()->Add(owner);
  auto view = boost::make_shared<ClockView>();

  // Without an owner nobody hears of it, and nothing is reported.
  {
    cDebugOutputCapture capture;
    view->RaiseAnimationFinished(cString("spin"));
    EXPECT_EQ(0, EventManager::GetInstance()->GetNumPending());
    EXPECT_EQ("", capture.GetText());
  }
  // From here on the view has an owner, so the same call that was dropped above puts one event in
  // the queue.
  owner->SetView(view);
  view->RaiseAnimationFinished(cString("spin"));
  EXPECT_EQ(1, EventManager::GetInstance()->GetNumPending());
  EXPECT_TRUE(test::Log().empty()) << "queued, not delivered at once";
  EventManager::GetInstance()->Update(0);
  EXPECT_EQ(std::vector<std::string>({"AnimationFinished spin"}), test::Log());
}

TEST_F(GameObjectViewTest, AViewWithoutOwnerReportsAndAnswersNothing) {
  auto view = boost::make_shared<ClockView>();
  view->SetScale(2.0f);
  view->SetAutoDir(true);
  cDebugOutputCapture capture;
  EXPECT_EQ(0.0f, view->GetOwnerX());
  EXPECT_EQ(0.0f, view->GetOwnerY());
  EXPECT_FALSE(view->Intersects(orin::math::vector2s(0, 0)));
  // The rectangle spans -100 to 100 and encloses the view's local bounds, as the point (0, 0)
  // above lies inside them. Both answers are false for want of an owner, not because of the
  // distance.
  _xRECT all;
  all.x = -100, all.y = -100, all.w = 200, all.h = 200;
  EXPECT_FALSE(view->Overlaps(all));
  EXPECT_EQ(_xRECT(), view->GetBoundingRectWorld());
  EXPECT_EQ(0, view->GetExtentsX());
  EXPECT_EQ(0, view->GetExtentsY());
  view->Advance(100);  // the automatic direction needs the owner
  EXPECT_EQ(0.0f, view->GetDir());
  // One report for each of the seven queries from GetOwnerX to GetExtentsY, and one from Advance.
  EXPECT_EQ(8, capture.CountAsserts());
  EXPECT_TRUE(capture.Contains("GameObjectView doesnt have an owner"));
  // What needs no owner still answers.
  EXPECT_EQ(20, view->GetBoundingRectLocal().w);
}

TEST_F(GameObjectViewTest, ANegativeScaleIsReportedAndKept) {
  auto view = boost::make_shared<ClockView>();
  cDebugOutputCapture capture;
  view->SetScale(-2.0f);
  EXPECT_TRUE(capture.Contains("GameObjectView::SetScale - scaleFactor must be atleast zero"));
  EXPECT_EQ(-2.0f, view->GetScale());
  // The report does not stop the call: the scale is stored and the bounds are computed anew from
  // it.
  EXPECT_EQ(Calls({"UpdateBounds"}), view->Take());
}

TEST_F(GameObjectViewTest, OneCallbackPerEventTheLastRegisteredOne) {
  auto view = boost::make_shared<ClockView>();
  std::vector<int> called;
  view->RegisterEventCallback(cString("Hit"),
                              [&](GameObject*, float, float, float) { called.push_back(1); });
  view->RegisterEventCallback(cString("Hit"),
                              [&](GameObject*, float, float, float) { called.push_back(2); });
  EXPECT_TRUE(view->HasEventCallback(cString("Hit")));
  view->ClearEventCallback(cString("Miss"));  // not registered: nothing changes
  EXPECT_TRUE(view->HasEventCallback(cString("Hit")));
  // A single clear removes the name although it was registered twice, so the second registration
  // took the place of the first.
  view->ClearEventCallback(cString("Hit"));
  EXPECT_FALSE(view->HasEventCallback(cString("Hit")));
  view->Advance(10);
  view->RaiseAnimationFinished(cString("x"));
  EXPECT_TRUE(called.empty()) << "no view operation calls the stored callbacks";
}

}  // namespace
