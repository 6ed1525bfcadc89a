// The loading screen on the stand-in desktop: two draws start the worker, the
// completion follows the load and the 500 ms minimum, requests made while it is open
// wait their turn, and every way a load can go wrong stays inside the screen.

#include "loading/OrinLoadingScreen.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "foundation/Debug.h"
#include "foundation/Thread.h"
#include "tests/loading/LoadingTestSupport.h"
#include "ui/ProgressBar.h"

namespace {

using loadingtest::Now;

class OrinLoadingScreenTest : public loadingtest::LoadingScreenFixture {
 protected:
  void SetUp() override {
    LoadingScreenFixture::SetUp();
    m_capture.reset(new cDebugOutputCapture());
  }
  void TearDown() override {
    LoadingScreenFixture::TearDown();
    m_capture.reset();
  }
  OrinLoadingScreen::CompletionFunction Record() {
    return [this](int32_t result) { m_results.push_back(result); };
  }
  // A load of steps of a millisecond each, counted, that stops between them when asked to;
  // started is set as it begins.
  static OrinLoadingScreen::LoadFunction SteppedLoad(std::atomic<bool>* started,
                                                     std::atomic<int>* steps, int total,
                                                     int32_t result) {
    return [=] {
      *started = true;
      for (int step = 0; step < total; ++step) {
        if (OrinLoadingScreen::GetInstance()->IsCancelRequested()) break;
        ++*steps;
        cThread::Sleep(1);
      }
      return result;
    };
  }

  // Shows the screen file with a load that runs until m_release is set.
  void ShowHeldLoad(const char16_t* file) {
    m_release = false;
    OrinLoadingScreen::Show(
        cString(file),
        [this] {
          while (!m_release) cThread::Sleep(1);
          return 0;
        },
        Record());
  }
  // Lets the held load end and waits until its completion has run.
  void FinishHeldLoad() {
    m_release = true;
    Draw();
    Draw();
    Now() += 600;
    const size_t before = m_results.size();
    ASSERT_TRUE(TickUntil([this, before] { return m_results.size() > before; }));
  }

  std::unique_ptr<cDebugOutputCapture> m_capture;
  std::vector<int32_t> m_results;
  std::atomic<bool> m_release{false};
};

TEST_F(OrinLoadingScreenTest, AQuickLoadCompletesAtTheFirstTickAfterHalfASecond) {
  std::atomic<bool> ran{false};
  OrinLoadingScreen::Show(
      cString(u"Loading.xml"),
      [&ran] {
        ran = true;
        return 7;
      },
      Record());
  ASSERT_TRUE(Screen()->IsOpen());
  EXPECT_FALSE(OrinInterface::IsMouseActive()) << "the mouse does not drive menus meanwhile";
  EXPECT_EQ(Screen()->GetXMLFile(), cString(u"Loading.xml"));
  Draw();
  Draw();
  // Done on the worker, but the screen stays up until 500 ms have passed (of the game
  // clock; the wait for the worker allows a loaded machine a minute).
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!ran && std::chrono::steady_clock::now() < end) cThread::Sleep(1);
  ASSERT_TRUE(ran);
  Now() += 500;
  for (int tick = 0; tick < 20; ++tick) {
    cDesktop::GetInstance()->BroadcastTimer(0);
    cThread::Sleep(2);
  }
  EXPECT_TRUE(m_results.empty());
  EXPECT_TRUE(Screen()->IsOpen());
  Now() += 1;
  ASSERT_TRUE(TickUntil([this] { return !m_results.empty(); }));
  EXPECT_EQ(m_results, std::vector<int32_t>{7});
  EXPECT_FALSE(Screen()->IsOpen());
  EXPECT_FALSE(Screen()->HasWorker());
  EXPECT_TRUE(OrinInterface::IsMouseActive()) << "the mouse flag is back as it was";
  // Later ticks call nothing again.
  cDesktop::GetInstance()->BroadcastTimer(0);
  EXPECT_EQ(m_results.size(), 1u);
}

TEST_F(OrinLoadingScreenTest, TheMouseFlagComesBackAsItWasWhateverItWas) {
  OrinInterface::SetIsMouseActive(false);
  OrinLoadingScreen::Show(
      cString(u"Loading.xml"), [] { return 0; }, Record());
  Draw();
  Draw();
  Now() += 600;
  ASSERT_TRUE(TickUntil([this] { return !m_results.empty(); }));
  EXPECT_FALSE(OrinInterface::IsMouseActive());
}

TEST_F(OrinLoadingScreenTest, ALongLoadCompletesAtTheFirstTickAfterItFinished) {
  std::atomic<bool> release{false};
  std::atomic<bool> started{false};
  OrinLoadingScreen::Show(
      cString(u"Loading.xml"),
      [&] {
        started = true;
        while (!release) cThread::Sleep(1);
        return 3;
      },
      Record());
  Draw();
  Draw();
  Now() += 2000;
  ASSERT_TRUE(TickUntil([&] { return started.load(); }));
  for (int tick = 0; tick < 20; ++tick) cDesktop::GetInstance()->BroadcastTimer(0);
  EXPECT_TRUE(m_results.empty());
  release = true;
  ASSERT_TRUE(TickUntil([this] { return !m_results.empty(); }));
  EXPECT_EQ(m_results, std::vector<int32_t>{3});
}

// The load tells its progress as it goes, and the screen's progress bar shows it at each
// draw: empty before the first step, a quarter after one of four, full after the last; a
// count out of its range is bounded; the next load starts empty again.
TEST_F(OrinLoadingScreenTest, TheProgressBarShowsTheStepsTheLoadHasDone) {
  std::ofstream("Progress.xml") << R"(<Menu width="200" height="100" modal="yes">
      <ProgressBar name="bar_loading" fill_max="100" x="10" y="40" width="100" height="10"/>
    </Menu>)";
  std::atomic<int> reported{-1};
  std::atomic<int> shown{0};
  const struct {
    int done, total, percent;
  } steps[] = {{1, 4, 25}, {3, 4, 75}, {9, 4, 100}, {-2, 4, 0}, {4, 0, 0}, {4, 4, 100}};
  OrinLoadingScreen::Show(
      cString(u"Progress.xml"),
      [&] {
        for (int at = 0; at < int(std::size(steps)); ++at) {
          OrinLoadingScreen::ReportProgress(steps[at].done, steps[at].total);
          reported = at;
          while (shown <= at) cThread::Sleep(1);
        }
        return 0;
      },
      Record());
  auto* bar = dynamic_cast<ProgressBar*>(Screen()->GetWidget(cString(u"bar_loading")));
  ASSERT_TRUE(bar);
  Draw();
  EXPECT_EQ(bar->GetProgress(), 0) << "before the first step";
  Draw();
  for (int at = 0; at < int(std::size(steps)); ++at) {
    ASSERT_TRUE(TickUntil([&] { return reported >= at; }));
    Draw();
    EXPECT_EQ(bar->GetProgress(), steps[at].percent) << steps[at].done << " of " << steps[at].total;
    shown = at + 1;
  }
  Now() += 1000;
  ASSERT_TRUE(TickUntil([this] { return !m_results.empty(); }));
  OrinLoadingScreen::Show(
      cString(u"Progress.xml"), [] { return 0; }, Record());
  bar = dynamic_cast<ProgressBar*>(Screen()->GetWidget(cString(u"bar_loading")));
  ASSERT_TRUE(bar);
  Draw();
  EXPECT_EQ(bar->GetProgress(), 0) << "the next load";
}

// The screen closes only once a frame has shown the load done, its bar at the last step:
// a draw before the load ended does not count, and ticks past the half second wait for
// the draw after it, whose bar is full; the tick after that draw completes.
TEST_F(OrinLoadingScreenTest, TheScreenClosesOnlyAfterAFrameHasShownTheLoadDone) {
  std::ofstream("Progress.xml") << R"(<Menu width="200" height="100" modal="yes">
      <ProgressBar name="bar_loading" fill_max="100" x="10" y="40" width="100" height="10"/>
    </Menu>)";
  std::atomic<bool> halfWay{false};
  std::atomic<bool> release{false};
  OrinLoadingScreen::Show(
      cString(u"Progress.xml"),
      [&] {
        OrinLoadingScreen::ReportProgress(1, 2);
        halfWay = true;
        while (!release) cThread::Sleep(1);
        OrinLoadingScreen::ReportProgress(2, 2);
        return 5;
      },
      Record());
  auto* bar = dynamic_cast<ProgressBar*>(Screen()->GetWidget(cString(u"bar_loading")));
  ASSERT_TRUE(bar);
  Draw();
  Draw();
  Now() += 1000;
  ASSERT_TRUE(TickUntil([&] { return halfWay.load(); }));
  Draw();
  EXPECT_EQ(bar->GetProgress(), 50) << "half way";
  release = true;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!Screen()->IsLoadDone() && std::chrono::steady_clock::now() < end) cThread::Sleep(1);
  ASSERT_TRUE(Screen()->IsLoadDone());
  for (int tick = 0; tick < 20; ++tick) cDesktop::GetInstance()->BroadcastTimer(0);
  EXPECT_TRUE(m_results.empty()) << "no frame has shown the load done";
  ASSERT_TRUE(Screen()->IsOpen());
  Draw();
  EXPECT_EQ(bar->GetProgress(), 100) << "the frame that shows the load done";
  cDesktop::GetInstance()->BroadcastTimer(0);
  EXPECT_EQ(m_results, std::vector<int32_t>{5});
  EXPECT_FALSE(Screen()->IsOpen());
}

TEST_F(OrinLoadingScreenTest, AScreenNeverDrawnTwiceStartsTheLoadOnlyWhenItCloses) {
  std::atomic<int> calls{0};
  OrinLoadingScreen::Show(
      cString(u"Loading.xml"), [&calls] { return ++calls; }, Record());
  Draw();
  cThread::Sleep(60);
  EXPECT_EQ(calls, 0);
  Screen()->Close();
  EXPECT_EQ(calls, 1) << "closing lets the worker run the load and waits for it";
  EXPECT_TRUE(m_results.empty()) << "a screen closed early drops the result";
}

TEST_F(OrinLoadingScreenTest, AnEmptyLoadFunctionIsReportedAndOpensNothing) {
  OrinLoadingScreen::Show(cString(u"Loading.xml"), OrinLoadingScreen::LoadFunction(), Record());
  EXPECT_FALSE(Screen()->IsOpen());
  EXPECT_FALSE(Screen()->HasWorker());
  EXPECT_NE(m_capture->GetText().find("Cant open loading screen when no loading func specified"),
            std::string::npos);
  EXPECT_TRUE(m_results.empty());
}

TEST_F(OrinLoadingScreenTest, AnExceptionInTheLoadIsReportedAndGivesMinusOne) {
  OrinLoadingScreen::Show(
      cString(u"Loading.xml"), []() -> int32_t { throw std::runtime_error("disk on fire"); },
      Record());
  Draw();
  Draw();
  Now() += 600;
  ASSERT_TRUE(TickUntil([this] { return !m_results.empty(); }));
  EXPECT_EQ(m_results, std::vector<int32_t>{-1});
  EXPECT_NE(m_capture->GetText().find("disk on fire"), std::string::npos);
}

TEST_F(OrinLoadingScreenTest, LoadsRequestedWhileOpenRunInTurnEachWithItsOwnResult) {
  std::atomic<bool> release{false};
  std::vector<int> order;
  OrinLoadingScreen::Show(
      cString(u"First.xml"),
      [&] {
        while (!release) cThread::Sleep(1);
        return 1;
      },
      [&](int32_t result) { order.push_back(result); });
  OrinLoadingScreen::Show(
      cString(u"Second.xml"), [] { return 2; }, [&](int32_t result) { order.push_back(result); });
  OrinLoadingScreen::Show(
      cString(u"Third.xml"), [] { return 3; }, [&](int32_t result) { order.push_back(result); });
  EXPECT_EQ(Screen()->GetQueuedCount(), 2u);
  EXPECT_EQ(Screen()->GetXMLFile(), cString(u"First.xml"));
  Draw();
  Draw();
  Now() += 600;
  release = true;
  ASSERT_TRUE(TickUntil([&] { return order.size() == 1; }));
  // The next one opens with its own screen file and starts over: two draws, 500 ms.
  ASSERT_TRUE(Screen()->IsOpen());
  EXPECT_EQ(Screen()->GetXMLFile(), cString(u"Second.xml"));
  Draw();
  Draw();
  Now() += 600;
  ASSERT_TRUE(TickUntil([&] { return order.size() == 2; }));
  Draw();
  Draw();
  Now() += 600;
  ASSERT_TRUE(TickUntil([&] { return order.size() == 3; }));
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  EXPECT_FALSE(Screen()->IsOpen());
}

// Requests made while they are held (the start-up reading what screens show) wait, the
// screen closed and no load started; let go, they run in turn as any queued ones.
TEST_F(OrinLoadingScreenTest, HeldRequestsWaitUntilLetGoThenRunInTurn) {
  std::vector<int> order;
  std::atomic<bool> started{false};
  Screen()->HoldRequests();
  OrinLoadingScreen::Show(
      cString(u"First.xml"),
      [&] {
        started = true;
        return 1;
      },
      [&](int32_t result) { order.push_back(result); });
  OrinLoadingScreen::Show(
      cString(u"Second.xml"), [] { return 2; }, [&](int32_t result) { order.push_back(result); });
  EXPECT_FALSE(Screen()->IsOpen());
  EXPECT_FALSE(Screen()->HasWorker());
  EXPECT_EQ(Screen()->GetQueuedCount(), 2u);
  Draw();
  Draw();
  cDesktop::GetInstance()->BroadcastTimer(0);
  EXPECT_FALSE(started);
  Screen()->ReleaseRequests();
  EXPECT_FALSE(Screen()->AreRequestsHeld());
  ASSERT_TRUE(Screen()->IsOpen());
  EXPECT_EQ(Screen()->GetXMLFile(), cString(u"First.xml"));
  EXPECT_EQ(Screen()->GetQueuedCount(), 1u);
  for (int load = 0; load < 2; ++load) {
    Draw();
    Draw();
    Now() += 600;
    ASSERT_TRUE(TickUntil([&] { return order.size() == size_t(load + 1); }));
  }
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_FALSE(Screen()->IsOpen());
}

TEST_F(OrinLoadingScreenTest, ALoadStartedByACompletionRunsNext) {
  std::vector<int> order;
  OrinLoadingScreen::Show(
      cString(u"First.xml"), [] { return 1; },
      [&](int32_t result) {
        order.push_back(result);
        OrinLoadingScreen::Show(
            cString(u"Again.xml"), [] { return 9; },
            [&](int32_t again) { order.push_back(again); });
      });
  Draw();
  Draw();
  Now() += 600;
  ASSERT_TRUE(TickUntil([&] { return order.size() == 1; }));
  ASSERT_TRUE(Screen()->IsOpen());
  Draw();
  Draw();
  Now() += 600;
  ASSERT_TRUE(TickUntil([&] { return order.size() == 2; }));
  EXPECT_EQ(order, (std::vector<int>{1, 9}));
}

TEST_F(OrinLoadingScreenTest, ClosingEarlyAsksTheLoadToStopAndDropsWhatWaits) {
  std::atomic<bool> started{false};
  std::atomic<int> steps{0};
  // A long batch: it looks at the cancel flag between steps.
  OrinLoadingScreen::Show(cString(u"Loading.xml"), SteppedLoad(&started, &steps, 100000, 1),
                          Record());
  OrinLoadingScreen::Show(
      cString(u"Queued.xml"), [] { return 2; }, Record());
  Draw();
  Draw();
  ASSERT_TRUE(TickUntil([&] { return started.load(); }));
  cDesktop::GetInstance()->CloseAllMenus();
  EXPECT_FALSE(Screen()->IsOpen());
  EXPECT_LT(steps, 100000);
  EXPECT_EQ(Screen()->GetQueuedCount(), 0u);
  EXPECT_FALSE(Screen()->IsCancelRequested()) << "the flag does not carry over";
  Now() += 600;
  cDesktop::GetInstance()->BroadcastTimer(0);
  EXPECT_TRUE(m_results.empty());
}

// A required load (the start-up load) closed early, by a close of the front menu or of
// every menu: the screen closes once and stays closed, the close waits for the load to run
// to its end (not asking it to stop), and the load's result goes to the completion at the
// next tick of the main loop, after which the loads queued behind it run in turn.
TEST_F(OrinLoadingScreenTest, ARequiredLoadClosedEarlyRunsToItsEndAndCompletesAtTheNextTick) {
  for (const bool every : {false, true}) {
    SCOPED_TRACE(every ? "every menu closed" : "the front menu closed");
    m_results.clear();
    m_capture->Clear();
    std::atomic<bool> started{false};
    std::atomic<int> steps{0};
    OrinLoadingScreen::Show(cString(u"Loading.xml"), SteppedLoad(&started, &steps, 50, 5), Record(),
                            true);
    OrinLoadingScreen::Show(
        cString(u"Queued.xml"), [] { return 8; }, Record());
    Draw();
    Draw();
    ASSERT_TRUE(TickUntil([&] { return started.load(); }));
    cDesktop* desktop = cDesktop::GetInstance();
    if (every) {
      EXPECT_TRUE(desktop->CloseAllMenus());
    } else {
      desktop->GetFirstMenu()->Close();
    }
    EXPECT_FALSE(Screen()->IsOpen());
    EXPECT_EQ(desktop->GetFirstMenu(), nullptr) << "not opened again";
    EXPECT_EQ(steps, 50) << "the load ran to its end";
    EXPECT_FALSE(Screen()->HasWorker());
    EXPECT_TRUE(OrinInterface::IsMouseActive());
    EXPECT_FALSE(m_capture->Contains("still open")) << m_capture->GetText();
    // Ticks of the menus reach nothing: the screen is closed.
    Now() += 600;
    for (int tick = 0; tick < 5; ++tick) desktop->BroadcastTimer(0);
    EXPECT_TRUE(m_results.empty());
    EXPECT_TRUE(Screen()->IsClosedLoadWaiting());

    Screen()->CompleteClosedLoad();
    EXPECT_EQ(m_results, std::vector<int32_t>{5});
    EXPECT_FALSE(Screen()->IsClosedLoadWaiting());
    ASSERT_TRUE(Screen()->IsOpen()) << "the queued load's screen";
    EXPECT_EQ(Screen()->GetXMLFile(), cString(u"Queued.xml"));
    Screen()->CompleteClosedLoad();
    EXPECT_EQ(m_results.size(), 1u);
    Draw();
    Draw();
    Now() += 600;
    ASSERT_TRUE(TickUntil([&] { return m_results.size() == 2; }));
    EXPECT_EQ(m_results, (std::vector<int32_t>{5, 8}));
    EXPECT_FALSE(Screen()->IsOpen());
  }
}

TEST_F(OrinLoadingScreenTest, AScreenFileThatDoesNotReadLeavesTheLoadToRunAtOnce) {
  std::vector<int> order;
  OrinLoadingScreen::Show(
      cString(u"Missing.xml"), [] { return 4; }, [&](int32_t result) { order.push_back(result); });
  EXPECT_EQ(order, std::vector<int>{4});
  EXPECT_FALSE(Screen()->IsOpen());
  EXPECT_FALSE(Screen()->HasWorker());
  EXPECT_TRUE(OrinInterface::IsMouseActive());
}

// A screen with a closing animation: the completion runs once, when the close has begun,
// while the screen still plays its animation on the desktop; the screen leaves the
// desktop (the mouse back on) when the animation has played, and only then does a load
// that waited open its own screen.
TEST_F(OrinLoadingScreenTest, TheClosingAnimationPlaysAfterTheCompletionAndBeforeTheNextScreen) {
  std::ofstream("Closing.xml") << "<Menu x=\"-1\" y=\"-1\" width=\"200\" height=\"100\" "
                                  "modal=\"yes\">\n"
                                  "  <Animations name=\"close\" totaltime=\"300\"/>\n"
                                  "</Menu>\n";
  cArchiveSystem::Shutdown();
  struct Call {
    int32_t result;
    bool open;
    bool closing;
    bool mouse;
  };
  std::vector<Call> calls;
  OrinLoadingScreen::Show(
      cString(u"Closing.xml"), [] { return 6; },
      [&](int32_t result) {
        calls.push_back(
            {result, Screen()->IsOpen(), Screen()->IsClosing(), OrinInterface::IsMouseActive()});
      });
  OrinLoadingScreen::Show(
      cString(u"Queued.xml"), [] { return 8; }, Record());
  cDesktop* desktop = cDesktop::GetInstance();
  const int32_t start = xGetGameClock().GetTime();
  desktop->BroadcastDraw(start);
  desktop->BroadcastDraw(start);
  Now() += 600;
  ASSERT_TRUE(TickUntil([&] { return !calls.empty(); }));
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].result, 6);
  EXPECT_TRUE(calls[0].open) << "the screen is still up while it closes";
  EXPECT_TRUE(calls[0].closing) << "the close has begun before the completion";
  EXPECT_FALSE(calls[0].mouse);

  // Half-way through the animation: still on the desktop, nothing called again, the
  // waiting load not started.
  desktop->BroadcastDraw(start + 150);
  for (int tick = 0; tick < 10; ++tick) desktop->BroadcastTimer(0);
  EXPECT_EQ(calls.size(), 1u);
  EXPECT_TRUE(Screen()->IsOpen());
  EXPECT_EQ(desktop->GetCurrentMenu(), Screen());
  EXPECT_EQ(Screen()->GetXMLFile(), cString(u"Closing.xml"));
  EXPECT_EQ(Screen()->GetQueuedCount(), 1u);
  EXPECT_FALSE(OrinInterface::IsMouseActive());

  // Played to its end: the screen has gone, and the waiting load opens its own.
  desktop->BroadcastDraw(start + 300);
  EXPECT_EQ(calls.size(), 1u);
  ASSERT_TRUE(Screen()->IsOpen()) << "the waiting load's screen";
  EXPECT_EQ(Screen()->GetXMLFile(), cString(u"Queued.xml"));
  EXPECT_FALSE(Screen()->IsClosing());
  EXPECT_EQ(Screen()->GetQueuedCount(), 0u);
  desktop->BroadcastDraw(start + 310);
  desktop->BroadcastDraw(start + 320);
  Now() += 600;
  ASSERT_TRUE(TickUntil([&] { return !m_results.empty(); }));
  EXPECT_EQ(m_results, std::vector<int32_t>{8});
  EXPECT_FALSE(Screen()->IsOpen());
  EXPECT_EQ(desktop->GetCurrentMenu(), nullptr);
  EXPECT_TRUE(OrinInterface::IsMouseActive());
  EXPECT_EQ(calls.size(), 1u);
}

TEST_F(OrinLoadingScreenTest, CancelWithoutAWorkerDoesNothing) {
  Screen()->Cancel();
  EXPECT_FALSE(Screen()->IsCancelRequested());
}

}  // namespace

// A key, a pad button or a click made while the screen stands is taken, not passed on
// (the mouse drives no menu meanwhile), and the screen says it cannot be left: its text
// "str_wait", hidden as it opens, shows from the first press; a screen without the text
// takes the press all the same.
TEST_F(OrinLoadingScreenTest, AKeyAPadButtonOrAClickIsAnsweredThatTheScreenCannotBeLeft) {
  std::ofstream("Wait.xml") << R"(<Menu width="200" height="100" modal="yes">
      <String name="str_wait" text="cannot be left" width="200" height="20"/>
    </Menu>)";
  // Each press answers whether it was taken (a click is routed to no menu).
  const struct {
    const char* name;
    std::function<bool()> press;
  } presses[] = {
      {"a key", [] { return Screen()->OnKey(27) == 1; }},
      {"a pad button", [] { return Screen()->OnGamepadButton(0, 2, 1) == 1; }},
      {"a click", [] { return !OrinInterface::OnMouseLeftDown(20, 20); }},
      {"a right click", [] { return !OrinInterface::OnMouseRightDown(20, 20); }},
  };
  for (const auto& press : presses) {
    SCOPED_TRACE(press.name);
    m_results.clear();
    ShowHeldLoad(u"Wait.xml");
    cWindow* wait = Screen()->GetWidget(cString(u"str_wait"));
    ASSERT_TRUE(wait);
    EXPECT_FALSE(wait->IsVisible());
    EXPECT_EQ(Screen()->OnGamepadButton(0, 2, 0), 1) << "a release is taken too";
    EXPECT_FALSE(OrinInterface::OnMouseLeftUp(20, 20));
    EXPECT_FALSE(wait->IsVisible()) << "but says nothing";
    EXPECT_TRUE(press.press());
    EXPECT_TRUE(wait->IsVisible());
    EXPECT_TRUE(Screen()->IsOpen());
    FinishHeldLoad();
    // Two frames shown after it: what follows is new input.
    OrinInterface::Draw();
    OrinInterface::Draw();
  }
  OrinLoadingScreen::Show(
      cString(u"Loading.xml"), [] { return 0; }, Record());
  EXPECT_EQ(Screen()->OnKey(13), 1);
  EXPECT_FALSE(OrinInterface::OnMouseLeftDown(20, 20));
  Draw();
  Draw();
  Now() += 600;
  ASSERT_TRUE(TickUntil([this] { return !Screen()->IsOpen(); }));
  EXPECT_TRUE(OrinInterface::IsMouseActive());
  // Closed, the screen hears no more clicks.
  OrinInterface::SetIsMouseActive(false);
  Draw();
  OrinInterface::Draw();
  OrinInterface::Draw();
  EXPECT_FALSE(OrinInterface::OnMouseLeftDown(20, 20));
}

// The screen's widgets are read again while it stands (a change of the display's aspect
// reflows every menu): its text "str_wait" still shows only once something was pressed,
// and stays once it was.
TEST_F(OrinLoadingScreenTest, ReadAgainWhileItStandsTheScreenSaysOnlyWhatItSaidBefore) {
  std::ofstream("Wait.xml") << R"(<Menu width="200" height="100" modal="yes">
      <String name="str_wait" text="cannot be left" width="200" height="20"/>
    </Menu>)";
  const auto waitShown = [] {
    cWindow* wait = Screen()->GetWidget(cString(u"str_wait"));
    return wait && wait->IsVisible();
  };
  ShowHeldLoad(u"Wait.xml");
  ASSERT_TRUE(Screen()->GetWidget(cString(u"str_wait")));
  EXPECT_FALSE(waitShown());
  cDesktop::GetInstance()->ReloadAllMenus();
  EXPECT_FALSE(waitShown()) << "shown with nothing pressed";
  EXPECT_EQ(Screen()->OnKey(27), 1);
  EXPECT_TRUE(waitShown());
  cDesktop::GetInstance()->ReloadAllMenus();
  EXPECT_TRUE(waitShown()) << "the answer gone";
  EXPECT_TRUE(Screen()->IsOpen());
  FinishHeldLoad();
  // Opened again, the screen says nothing until a press.
  ShowHeldLoad(u"Wait.xml");
  cDesktop::GetInstance()->ReloadAllMenus();
  EXPECT_FALSE(waitShown());
  FinishHeldLoad();
}

// The screen the completion opens (a world whose first frame may take long to draw) gets
// nothing of what was pressed while the loading screen stood: keys, clicks and pad input
// handed out before it has been shown, or during the frame that first shows it, go to no
// screen; what comes after that frame reaches it.
class KeyRecorder : public Menu {
 public:
  int32_t OnKey(int32_t key) override {
    keys.push_back(key);
    return 1;
  }
  int32_t OnMouseLeftDownMessage(int16_t, int16_t) override {
    ++clicks;
    return 1;
  }
  int32_t OnGamepadButton(int32_t, int32_t input, int32_t) override {
    keys.push_back(1000 + input);
    return 1;
  }
  std::vector<int32_t> keys;
  int clicks = 0;
};

TEST_F(OrinLoadingScreenTest, TheScreenOpenedByTheCompletionGetsInputOnlyOnceShown) {
  KeyRecorder next;
  next.SetXMLFile(cString(u"Other.xml"));
  OrinInterface::SetIsGamepadActive(true);
  OrinLoadingScreen::Show(
      cString(u"Loading.xml"), [] { return 0; },
      [this, &next](int32_t result) {
        m_results.push_back(result);
        next.Open(-1, -1);
      });
  Draw();
  Draw();
  Now() += 600;
  ASSERT_TRUE(TickUntil([this] { return !m_results.empty(); }));
  ASSERT_TRUE(next.IsOpen());
  ASSERT_EQ(cDesktop::GetInstance()->GetFirstMenu(), &next);
  auto press = [](int key) {
    OrinInterface::OnKey(uint32_t(key));
    OrinInterface::OnMouseLeftDown(20, 20);
    OrinInterface::OnMouseLeftUp(20, 20);
    OrinInterface::OnGamepadButton(0, 1, 1);
  };
  press('a');  // before the frame that shows it
  OrinInterface::Draw();
  press('b');  // made during that frame
  EXPECT_TRUE(next.keys.empty());
  EXPECT_EQ(next.clicks, 0);
  OrinInterface::Draw();
  press('c');
  EXPECT_EQ(next.keys, (std::vector<int32_t>{'c', 1001}));
  EXPECT_EQ(next.clicks, 1);
  next.Close();
}
