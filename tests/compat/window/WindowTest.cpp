#include "compat/window/Window.h"

#include "compat/window/null/NullWindowBackend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using plat::Message;
using plat::MessageKind;
using plat::PumpResult;
namespace vk = plat::vk;

// A window on the null backend with a fake clock and a procedure that records what it
// is handed.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_null = &plat::InstallNullWindowBackend();
    plat::SetMessageClock([this] { return m_now; });
    plat::WindowOptions options;
    options.procedure = [this](const Message& message) -> plat::MessageResult {
      m_received.push_back(message);
      if (message.kind == MessageKind::Timer) m_now += m_tickCost;
      if (message.kind == MessageKind::Destroy) plat::PostQuitMessage(0);
      return plat::DefaultWindowProcedure(message);
    };
    m_window = plat::CreateWindow("test", 640, 480, options);
    ASSERT_NE(m_window, nullptr);
    m_received.clear();
  }
  void TearDown() override {
    plat::ShutdownWindowLayer();
    plat::SetMessageClock(nullptr);
  }

  Message Make(MessageKind kind) {
    Message message;
    message.kind = kind;
    message.window = m_window;
    return message;
  }

  Message KeyMessage(MessageKind kind, uint32_t key) {
    Message message = Make(kind);
    message.virtualKey = key;
    return message;
  }

  PumpResult Pump(Message* taken = nullptr) { return plat::PumpMessage(taken); }

  plat::NullWindowBackend* m_null = nullptr;
  plat::WindowHandle m_window = nullptr;
  std::vector<Message> m_received;
  uint32_t m_now = 1000;
  // How long the procedure takes over a timer tick (the fake clock moves on by it).
  uint32_t m_tickCost = 0;
};

TEST_F(WindowTest, CreateIsSentToTheProcedureWithTheClientSize) {
  std::vector<Message> seen;
  plat::WindowOptions options;
  options.procedure = [&](const Message& m) -> plat::MessageResult {
    seen.push_back(m);
    return 0;
  };
  plat::WindowHandle second = plat::CreateWindow("second", 100, 50, options);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].kind, MessageKind::Create);
  EXPECT_EQ(seen[0].window, second);
  EXPECT_EQ(seen[0].width, 100);
  EXPECT_EQ(plat::GetClientRect(second).bottom, 50);
  plat::DestroyWindow(second);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].kind, MessageKind::Destroy);
}

TEST_F(WindowTest, ShutdownDestroysWindowsWithoutCallingTheirProcedures) {
  plat::ShutdownWindowLayer();
  EXPECT_FALSE(plat::IsWindow(m_window));
  EXPECT_TRUE(m_received.empty());
  EXPECT_EQ(plat::PumpMessage(), PumpResult::Idle);
}

TEST_F(WindowTest, FailedCreationReportsWhy) {
  m_null->FailNextCreate();
  EXPECT_EQ(plat::CreateWindow("x", 10, 10), nullptr);
  EXPECT_FALSE(plat::LastError().empty());
  EXPECT_EQ(plat::CreateWindow("x", 0, 10), nullptr);
  EXPECT_NE(plat::CreateWindow("x", 10, 10), nullptr);
}

TEST_F(WindowTest, InjectedMessagesAreDispatchedInOrderThenIdle) {
  m_null->Inject(KeyMessage(MessageKind::KeyDown, 'A'));
  Message text = Make(MessageKind::Char);
  text.character = u'a';
  m_null->Inject(text);
  Message taken;
  EXPECT_EQ(Pump(&taken), PumpResult::Dispatched);
  EXPECT_EQ(taken.kind, MessageKind::KeyDown);
  EXPECT_EQ(taken.time, m_now);
  EXPECT_EQ(Pump(&taken), PumpResult::Dispatched);
  EXPECT_EQ(taken.character, u'a');
  EXPECT_EQ(Pump(), PumpResult::Idle);
  ASSERT_EQ(m_received.size(), 2u);
  EXPECT_EQ(m_received[1].kind, MessageKind::Char);
}

TEST_F(WindowTest, PostedQuitComesBeforeWaitingMessagesAndOnlyOnce) {
  m_null->Inject(Make(MessageKind::Paint));
  plat::PostQuitMessage(5);
  EXPECT_EQ(Pump(), PumpResult::Quit);
  EXPECT_EQ(plat::QuitExitCode(), 5);
  EXPECT_EQ(Pump(), PumpResult::Dispatched);
  EXPECT_EQ(Pump(), PumpResult::Idle);
}

// A close the system produced (or one posted, or a posted quit) is seen before it is
// pumped, and what the system said meanwhile joins the queue in its order, nothing handed
// out: a long frame can stop early without losing or reordering the input before it.
TEST_F(WindowTest, ACloseIsSeenBeforeItIsPumpedAndNothingIsHandedOut) {
  EXPECT_FALSE(plat::IsCloseAsked());
  m_null->Inject(KeyMessage(MessageKind::KeyDown, 'A'));
  m_null->Inject(Make(MessageKind::Close));
  EXPECT_TRUE(plat::IsCloseAsked());
  EXPECT_TRUE(m_received.empty());
  Message taken;
  EXPECT_EQ(Pump(&taken), PumpResult::Dispatched);
  EXPECT_EQ(taken.kind, MessageKind::KeyDown);
  EXPECT_TRUE(plat::IsCloseAsked()) << "the close still waits";
  EXPECT_EQ(Pump(&taken), PumpResult::Dispatched);
  EXPECT_EQ(taken.kind, MessageKind::Close);
  // The default procedure destroyed the window, whose procedure posted the quit.
  EXPECT_TRUE(plat::IsCloseAsked());
  EXPECT_EQ(Pump(), PumpResult::Quit);
  EXPECT_FALSE(plat::IsCloseAsked());
  plat::PostMessage(Make(MessageKind::Close));
  EXPECT_FALSE(plat::IsCloseAsked()) << "a close for a window that has gone is dropped";
  plat::PostQuitMessage(0);
  EXPECT_TRUE(plat::IsCloseAsked());
  EXPECT_TRUE(plat::TakeQuitMessage());
}

TEST_F(WindowTest, TakingAPostedQuitLeavesTheWaitingMessagesToThePump) {
  m_null->Inject(Make(MessageKind::Paint));
  plat::PostQuitMessage(5);
  EXPECT_TRUE(plat::TakeQuitMessage());
  EXPECT_FALSE(plat::TakeQuitMessage());
  EXPECT_EQ(Pump(), PumpResult::Dispatched);
  EXPECT_EQ(Pump(), PumpResult::Idle);
  ASSERT_EQ(m_received.size(), 1u);
  EXPECT_EQ(m_received[0].kind, MessageKind::Paint);
}

TEST_F(WindowTest, CloseDestroysTheWindowWhoseDestroyEndsThePump) {
  m_null->Inject(Make(MessageKind::Close));
  m_null->Inject(Make(MessageKind::Paint));  // dropped with the window
  EXPECT_EQ(Pump(), PumpResult::Dispatched);
  ASSERT_EQ(m_received.size(), 2u);
  EXPECT_EQ(m_received[0].kind, MessageKind::Close);
  EXPECT_EQ(m_received[1].kind, MessageKind::Destroy);
  EXPECT_FALSE(plat::IsWindow(m_window));
  EXPECT_EQ(Pump(), PumpResult::Quit);
  EXPECT_EQ(Pump(), PumpResult::Idle);
  EXPECT_EQ(m_null->destroyedWindows(), 1);
}

TEST_F(WindowTest, AltF4DefaultAsksTheWindowToClose) {
  m_null->Inject(KeyMessage(MessageKind::SysKeyDown, vk::F4));
  EXPECT_EQ(Pump(), PumpResult::Dispatched);
  EXPECT_EQ(Pump(), PumpResult::Dispatched);  // Close, then Destroy inside it
  EXPECT_FALSE(plat::IsWindow(m_window));
  EXPECT_EQ(Pump(), PumpResult::Quit);
}

TEST_F(WindowTest, QuitRequestWithoutWindowQuits) {
  plat::DestroyWindow(m_window);
  EXPECT_EQ(Pump(), PumpResult::Quit);  // posted by the procedure's Destroy
  Message close;
  close.kind = MessageKind::Close;
  plat::PostMessage(close);
  EXPECT_EQ(Pump(), PumpResult::Dispatched);
  EXPECT_EQ(Pump(), PumpResult::Quit);
}

TEST_F(WindowTest, MessagesForAnUnknownWindowAreDropped) {
  plat::WindowHandle other = plat::CreateWindow("other", 10, 10);
  plat::DestroyWindow(other);
  Message stale = Make(MessageKind::Paint);
  stale.window = other;
  plat::PostMessage(stale);
  EXPECT_EQ(Pump(), PumpResult::Idle);
  plat::DestroyWindow(other);  // twice: nothing
  plat::SetWindowTitle(other, "no");
  EXPECT_FALSE(plat::GLMakeCurrent(other));
}

TEST_F(WindowTest, TimerTicksAtItsPeriodThroughLongFrames) {
  plat::StartTimer(m_window, 1, 50);
  m_now += 49;
  EXPECT_EQ(Pump(), PumpResult::Idle);
  m_now += 1;
  Message taken;
  ASSERT_EQ(Pump(&taken), PumpResult::Dispatched);
  EXPECT_EQ(taken.kind, MessageKind::Timer);
  EXPECT_EQ(taken.timerId, 1u);
  EXPECT_EQ(taken.window, m_window);
  EXPECT_EQ(Pump(), PumpResult::Idle);

  // Missed periods, each made up by a tick of its own, one a pump (a frame of 180 ms
  // hands out three, and the fourth period comes 20 ms later); of a stall of five seconds
  // only the last second is made up (twenty ticks), as the game clock takes only a second
  // of it; then the ticks go on at their period.
  struct Stall {
    uint32_t ms;
    int ticks;
    uint32_t nextIn;
  };
  for (const Stall stall : {Stall{180, 3, 20}, Stall{5000, 20, 50}}) {
    SCOPED_TRACE(stall.ms);
    m_now += stall.ms;
    int ticks = 0;
    while (Pump(&taken) == PumpResult::Dispatched && ticks <= 100) {
      EXPECT_EQ(taken.kind, MessageKind::Timer);
      ++ticks;
    }
    EXPECT_EQ(ticks, stall.ticks);
    m_now += stall.nextIn - 1;
    EXPECT_EQ(Pump(), PumpResult::Idle);
    m_now += 1;
    EXPECT_EQ(Pump(), PumpResult::Dispatched);
    EXPECT_EQ(Pump(), PumpResult::Idle);
  }
}

// Ticks that come due while the pump hands out ticks wait for a turn with nothing to pump
// (the main loop draws its frame on that turn): a tick that takes longer than the period,
// or a run of made-up ticks that lasts longer than the frame before it, never keeps the
// pump from going idle. A run that has lasted a period hands out no more made-up ticks.
TEST_F(WindowTest, TicksDueDuringTicksWaitForTheNextTurn) {
  struct Case {
    uint32_t cost;   // of one tick
    uint32_t stall;  // before the first pump
    int ticks;       // handed out before the pump goes idle
  };
  for (const Case c : {Case{60, 50, 1}, Case{500, 50, 1}, Case{40, 200, 2}, Case{60, 5000, 1}}) {
    SCOPED_TRACE(testing::Message() << "cost " << c.cost << ", stall " << c.stall);
    plat::StartTimer(m_window, 1, 50);
    m_tickCost = c.cost;
    m_now += c.stall;
    for (int turn = 0; turn < 3; ++turn) {
      int ticks = 0;
      while (Pump() == PumpResult::Dispatched && ticks <= 100) ++ticks;
      if (turn == 0) {
        EXPECT_EQ(ticks, c.ticks);
      }
      EXPECT_GE(ticks, 1) << "turn " << turn;
      EXPECT_LE(ticks, 20) << "turn " << turn << ": at most a second of ticks a turn";
    }
    plat::StopTimer(m_window, 1);
  }
}

// The main loop's turns: the pump runs until idle (each tick costs its handling time),
// then a frame is drawn. Made-up ticks never make a slow frame slower: when a run of ticks
// has lasted a period, the periods it has not handed out are dropped (and counted), so a
// frame gets the ticks of its own length and at most about a period's more, and a frame
// lasts at most its drawing, a period and one tick. Without the drop, ticks slower than
// their period fed themselves (each run's time coming due as ticks in the next) up to the
// second of ticks a run makes up, and cheaper ones still multiplied a slow frame's ticks.
// Cheap ticks are all handed out, whatever the frames' length.
TEST_F(WindowTest, CatchUpNeverMakesASlowFrameSlower) {
  struct Case {
    uint32_t tickCost;
    uint32_t drawCost;
    int ticksPerFrame;  // once the loop has settled
    bool drops;
  };
  for (const Case c : {Case{60, 10, 1, true}, Case{500, 10, 1, true}, Case{40, 100, 2, true},
                       Case{20, 100, 3, true}, Case{10, 16, 1, false}, Case{1, 1000, 20, false}}) {
    SCOPED_TRACE(testing::Message()
                 << "tick " << c.tickCost << " ms, draw " << c.drawCost << " ms");
    const uint64_t droppedBefore = plat::DroppedTimerTicks();
    plat::StartTimer(m_window, 1, 50);
    m_tickCost = c.tickCost;
    for (int frame = 0; frame < 60; ++frame) {
      const uint32_t began = m_now;
      int ticks = 0;
      while (Pump() == PumpResult::Dispatched && ticks <= 100) ++ticks;
      m_now += c.drawCost;
      if (frame < 20) continue;
      SCOPED_TRACE(frame);
      // A frame of 16 ms gets a tick every third or fourth frame.
      if (c.drawCost + c.tickCost < 50) {
        EXPECT_LE(ticks, c.ticksPerFrame);
      } else {
        EXPECT_EQ(ticks, c.ticksPerFrame);
      }
      EXPECT_LE(m_now - began, c.drawCost + 50 + c.tickCost);
    }
    EXPECT_EQ(plat::DroppedTimerTicks() > droppedBefore, c.drops);
    plat::StopTimer(m_window, 1);
  }
}

// A period is taken between 10 ms (a shorter one, zero included, would hand out a tick on
// every pump) and 2^31 - 1 ms.
TEST_F(WindowTest, TimerPeriodsAreBounded) {
  struct Case {
    uint32_t asked;
    uint32_t taken;
  };
  for (const Case c : {Case{0, 10}, Case{1, 10}, Case{10, 10}, Case{0x7FFFFFFFu, 0x7FFFFFFFu},
                       Case{0xFFFFFFFFu, 0x7FFFFFFFu}}) {
    SCOPED_TRACE(c.asked);
    plat::StartTimer(m_window, 1, c.asked);
    m_now += c.taken - 1;
    EXPECT_EQ(Pump(), PumpResult::Idle);
    m_now += 1;
    EXPECT_EQ(Pump(), PumpResult::Dispatched);
    EXPECT_EQ(Pump(), PumpResult::Idle);
    plat::StopTimer(m_window, 1);
  }
}

TEST_F(WindowTest, TimerWaitsForOtherMessages) {
  plat::StartTimer(m_window, 1, 50);
  m_now += 60;
  m_null->Inject(Make(MessageKind::Paint));
  Message taken;
  EXPECT_EQ(Pump(&taken), PumpResult::Dispatched);
  EXPECT_EQ(taken.kind, MessageKind::Paint);
  EXPECT_EQ(Pump(&taken), PumpResult::Dispatched);
  EXPECT_EQ(taken.kind, MessageKind::Timer);
}

TEST_F(WindowTest, TimerAcrossClockWrap) {
  m_now = 0xFFFFFFF0u;
  plat::StartTimer(m_window, 2, 50);
  m_now += 40;  // wrapped
  EXPECT_EQ(Pump(), PumpResult::Idle);
  m_now += 10;
  EXPECT_EQ(Pump(), PumpResult::Dispatched);
}

TEST_F(WindowTest, StoppedOrDestroyedTimersStayQuiet) {
  plat::StartTimer(m_window, 1, 50);
  plat::StopTimer(m_window, 1);
  m_now += 100;
  EXPECT_EQ(Pump(), PumpResult::Idle);
  plat::StartTimer(m_window, 1, 50);
  plat::StartTimer(m_window, 1, 200);  // restarted with a new period: one timer
  m_now += 199;
  EXPECT_EQ(Pump(), PumpResult::Idle);
  plat::DestroyWindow(m_window);
  m_now += 1000;
  EXPECT_EQ(Pump(), PumpResult::Quit);
  EXPECT_EQ(Pump(), PumpResult::Idle);
}

TEST_F(WindowTest, KeyTableFollowsHandedOutKeyMessages) {
  m_null->Inject(KeyMessage(MessageKind::KeyDown, vk::LShift));
  EXPECT_FALSE(plat::IsKeyDown(vk::LShift)) << "not before the pump hands it out";
  Pump();
  EXPECT_TRUE(plat::IsKeyDown(vk::LShift));
  EXPECT_TRUE(plat::IsKeyDown(vk::Shift));
  EXPECT_FALSE(plat::IsKeyDown(vk::RShift));

  m_null->Inject(KeyMessage(MessageKind::SysKeyDown, vk::RMenu));
  Pump();
  EXPECT_TRUE(plat::IsKeyDown(vk::Menu));
  m_null->Inject(KeyMessage(MessageKind::SysKeyUp, vk::RMenu));
  Pump();
  EXPECT_FALSE(plat::IsKeyDown(vk::Menu));
  EXPECT_TRUE(plat::IsKeyDown(vk::Shift));

  Message lost = Make(MessageKind::Activate);
  lost.active = false;
  m_null->Inject(lost);
  Pump();
  EXPECT_FALSE(plat::IsKeyDown(vk::LShift)) << "cleared when the window loses the focus";

  m_null->Inject(KeyMessage(MessageKind::KeyDown, 'A'));
  Pump();
  EXPECT_TRUE(plat::IsKeyDown('A'));
  plat::ClearKeyStates();
  EXPECT_FALSE(plat::IsKeyDown('A'));
  EXPECT_FALSE(plat::IsKeyDown(100000));
}

TEST_F(WindowTest, WarpMovesThePointerWithoutAnEchoMessage) {
  plat::WarpCursor(m_window, 30, 40);
  ASSERT_EQ(m_null->warps().size(), 1u);
  EXPECT_EQ(m_null->warps()[0].x, 30);
  EXPECT_EQ(Pump(), PumpResult::Idle) << "the echo of the warp is dropped";
  int32_t x = 0, y = 0;
  plat::GetCursorPosition(m_window, &x, &y);
  EXPECT_EQ(x, 30);
  EXPECT_EQ(y, 40);

  Message move = Make(MessageKind::MouseMove);
  move.x = 30;
  move.y = 40;
  m_null->Inject(move);
  EXPECT_EQ(Pump(), PumpResult::Dispatched) << "only one echo is dropped";
  move.x = 31;
  m_null->Inject(move);
  Pump();
  plat::GetCursorPosition(m_window, &x, &y);
  EXPECT_EQ(x, 31);
}

TEST_F(WindowTest, CaptureAndClipAreForwardedAndRemembered) {
  plat::CaptureMouse(m_window);
  EXPECT_TRUE(plat::HasMouseCapture());
  EXPECT_TRUE(m_null->mouseCaptured());
  const plat::Rect clip{0, 0, 641, 481};
  plat::ClipCursor(m_window, &clip);
  EXPECT_TRUE(plat::IsCursorClipped());
  EXPECT_EQ(m_null->clipRect().right, 641);

  const plat::Rect empty{10, 10, 10, 20};
  plat::ClipCursor(m_window, &empty);
  EXPECT_EQ(m_null->clipRect().right, 641) << "an empty rectangle is ignored";

  plat::ClipCursor(nullptr, nullptr);
  plat::ReleaseMouse();
  EXPECT_FALSE(plat::IsCursorClipped());
  EXPECT_FALSE(m_null->cursorClipped());
  EXPECT_FALSE(plat::HasMouseCapture());
  EXPECT_FALSE(m_null->mouseCaptured());
}

TEST_F(WindowTest, DestroyingTheWindowFreesCaptureAndClip) {
  plat::CaptureMouse(m_window);
  const plat::Rect clip{0, 0, 10, 10};
  plat::ClipCursor(m_window, &clip);
  plat::DestroyWindow(m_window);
  EXPECT_FALSE(plat::HasMouseCapture());
  EXPECT_FALSE(m_null->mouseCaptured());
  EXPECT_FALSE(m_null->cursorClipped());
}

TEST_F(WindowTest, CursorImagesAreCheckedBeforeTheSystemSeesThem) {
  std::vector<uint8_t> pixels(4 * 3 * 4, 0x7F);
  pixels[0] = 0x11;
  EXPECT_TRUE(plat::SetCursorImage(pixels.data(), 4, 3, 1, 2));
  ASSERT_TRUE(m_null->hasCursorImage());
  EXPECT_EQ(m_null->cursorImage().hotY, 2);
  EXPECT_EQ(m_null->cursorImage().rgba.size(), pixels.size());
  EXPECT_EQ(m_null->cursorImage().rgba[0], 0x11);

  EXPECT_FALSE(plat::SetCursorImage(pixels.data(), 4, 3, 4, 0)) << "hot spot outside";
  EXPECT_FALSE(plat::SetCursorImage(pixels.data(), 4, 3, 0, -1));
  EXPECT_FALSE(plat::SetCursorImage(pixels.data(), 0, 3, 0, 0));
  EXPECT_FALSE(plat::SetCursorImage(nullptr, 4, 3, 0, 0));
  m_null->RefuseCursorImages(true);
  EXPECT_FALSE(plat::SetCursorImage(pixels.data(), 4, 3, 0, 0));
  EXPECT_EQ(m_null->cursorImage().hotX, 1) << "a refused image keeps the old one";

  plat::ResetCursorImage();
  EXPECT_FALSE(m_null->hasCursorImage());
  plat::ShowSystemCursor(false);
  EXPECT_FALSE(plat::IsSystemCursorShown());
  EXPECT_FALSE(m_null->cursorShown());
}

TEST_F(WindowTest, MinimiseAndRestoreReportSizeAndActivation) {
  plat::MinimizeWindow(m_window);
  EXPECT_TRUE(plat::IsMinimized(m_window));
  int width = -1, height = -1;
  plat::GLDrawableSize(m_window, &width, &height);
  EXPECT_EQ(width, 0);
  while (Pump() == PumpResult::Dispatched) {
  }
  ASSERT_EQ(m_received.size(), 2u);
  EXPECT_EQ(m_received[0].kind, MessageKind::Size);
  EXPECT_EQ(m_received[0].sizeKind, plat::SizeKind::Minimized);
  EXPECT_EQ(m_received[1].kind, MessageKind::Activate);
  EXPECT_FALSE(m_received[1].active);
  EXPECT_TRUE(m_received[1].minimized);
  EXPECT_EQ(m_received[1].WParam(), 0x10000u);

  m_received.clear();
  plat::RestoreWindow(m_window);
  while (Pump() == PumpResult::Dispatched) {
  }
  ASSERT_EQ(m_received.size(), 2u);
  EXPECT_EQ(m_received[0].width, 640);
  EXPECT_TRUE(m_received[1].active);
  plat::GLDrawableSize(m_window, &width, &height);
  EXPECT_EQ(width, 640);
  EXPECT_EQ(height, 480);
}

TEST_F(WindowTest, WindowAndScreenGeometry) {
  plat::SetWindowPosition(m_window, 100, 50);
  const plat::Rect rect = plat::GetWindowRect(m_window);
  EXPECT_EQ(rect.left, 100);
  EXPECT_EQ(rect.bottom, 530);
  int32_t x = 5, y = 6;
  plat::ClientToScreen(m_window, &x, &y);
  EXPECT_EQ(x, 105);
  EXPECT_EQ(y, 56);
  m_null->SetScreenSize(1280, 720);
  const plat::FrameMetrics metrics = plat::GetFrameMetrics();
  EXPECT_EQ(metrics.screenWidth, 1280);
  EXPECT_EQ(metrics.captionHeight, 0);
  EXPECT_EQ(metrics.usableWidth, 1280) << "the screen's, where nothing else is told";
  EXPECT_EQ(metrics.usableHeight, 720);
  m_null->SetUsableSize(1280, 690);
  EXPECT_EQ(plat::GetFrameMetrics(m_window).usableHeight, 690);
  // Full screen, the window has the screen's size; a size asked for meanwhile is the one
  // it takes when it leaves full screen.
  EXPECT_TRUE(plat::SetFullscreen(m_window, true));
  EXPECT_TRUE(plat::IsFullscreen(m_window));
  EXPECT_EQ(plat::GetClientRect(m_window).right, 1280);
  EXPECT_EQ(plat::GetClientRect(m_window).bottom, 720);
  plat::SetWindowSize(m_window, 800, 600);
  EXPECT_EQ(plat::GetClientRect(m_window).right, 1280);
  EXPECT_TRUE(plat::SetFullscreen(m_window, false));
  EXPECT_EQ(plat::GetClientRect(m_window).right, 800);
  EXPECT_EQ(plat::GetClientRect(m_window).bottom, 600);
  plat::WindowOptions options;
  options.windowed = false;
  plat::WindowHandle full = plat::CreateWindow("full", 640, 480, options);
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(plat::GetClientRect(full).right, 1280) << "made full screen at the screen's size";
  plat::DestroyWindow(full);
}

// A window whose client area leaves the usable area (a display of 1366 x 768 whose panel
// takes the top 30 rows) moves back onto it as little as it must; full screen stays.
TEST_F(WindowTest, AWindowPastTheUsableAreaMovesBackOntoIt) {
  m_null->SetScreenSize(1366, 768);
  m_null->SetUsableSize(1366, 738, 0, 30);
  const struct {
    int x, y, width, height;
    bool fullscreen;
    int left, top;
  } cases[] = {
      {171, 30, 1024, 708, false, 171, 30},   // inside: stays
      {171, 30, 1366, 738, false, 0, 30},     // grown where it stood: back by 171
      {400, 400, 640, 480, false, 400, 288},  // past the bottom
      {-50, 0, 640, 480, false, 0, 30},       // past the left and the panel
      {10, 40, 1600, 1200, false, 0, 30},     // larger than the area: its top left corner
      {171, 100, 800, 600, true, 171, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.width << "x" << c.height);
    plat::SetWindowPosition(m_window, c.x, c.y);
    plat::SetWindowSize(m_window, c.width, c.height);
    if (c.fullscreen) {
      ASSERT_TRUE(plat::SetFullscreen(m_window, true));
    }
    plat::KeepWindowInUsableArea(m_window);
    const plat::Rect rect = plat::GetWindowRect(m_window);
    EXPECT_EQ(rect.left, c.left);
    EXPECT_EQ(rect.top, c.top);
    if (c.fullscreen) {
      ASSERT_TRUE(plat::SetFullscreen(m_window, false));
    }
  }
}

// A window manager frames a window a little after it shows or leaves full screen (a title
// bar of 20 rows, a pixel on the other sides): the frame once seen is taken off the usable
// area from then on, full screen and out of it, and the window hears each time it is
// framed; until then it is left where it stands.
TEST_F(WindowTest, AWindowManagersFrameIsTakenOffOnceItIsKnown) {
  m_null->SetScreenSize(1366, 768);
  m_null->SetWindowManagerFrame(20, 1, 1, 1);
  const auto frameMessages = [this] {
    return std::count_if(m_received.begin(), m_received.end(), [](const Message& message) {
      return message.kind == MessageKind::FrameChanged;
    });
  };
  const auto usable = [this] {
    const plat::FrameMetrics metrics = plat::GetFrameMetrics(m_window);
    return std::vector<int>{metrics.usableLeft, metrics.usableTop, metrics.usableWidth,
                            metrics.usableHeight};
  };
  EXPECT_EQ(usable(), (std::vector<int>{0, 0, 1366, 768})) << "not framed yet";
  while (Pump() != PumpResult::Idle) {
  }
  EXPECT_EQ(frameMessages(), 1);
  EXPECT_EQ(usable(), (std::vector<int>{1, 20, 1364, 747}));
  EXPECT_EQ(plat::GetFrameMetrics().usableHeight, 747) << "the frame a window would get";
  // Full screen the window has no frame, and just out of it none yet: the known one counts.
  ASSERT_TRUE(plat::SetFullscreen(m_window, true));
  while (Pump() != PumpResult::Idle) {
  }
  EXPECT_EQ(usable(), (std::vector<int>{1, 20, 1364, 747}));
  ASSERT_TRUE(plat::SetFullscreen(m_window, false));
  EXPECT_EQ(usable(), (std::vector<int>{1, 20, 1364, 747}));
  plat::SetWindowSize(m_window, 1280, 720);
  plat::SetWindowPosition(m_window, 0, 0);
  plat::KeepWindowInUsableArea(m_window);
  EXPECT_EQ(plat::GetWindowRect(m_window).top, 0) << "not framed yet: it stays";
  // Until it is framed, a window is placed by its frame's corner: asked for the usable
  // area's corner, its client area lands there.
  plat::SetWindowPosition(m_window, 1, 20);
  while (Pump() != PumpResult::Idle) {
  }
  EXPECT_EQ(frameMessages(), 2) << "framed again";
  EXPECT_EQ(plat::GetWindowRect(m_window).left, 1);
  EXPECT_EQ(plat::GetWindowRect(m_window).top, 20);
  // Framed, a window reaching past the area its frame leaves moves back onto it.
  plat::SetWindowPosition(m_window, 0, 0);
  plat::KeepWindowInUsableArea(m_window);
  EXPECT_EQ(plat::GetWindowRect(m_window).left, 1);
  EXPECT_EQ(plat::GetWindowRect(m_window).top, 20);
  // Another frame (a new theme) is news; an absurd one is taken at the widest a frame is.
  m_null->SetWindowManagerFrame(30, 2, 2, 2);
  while (Pump() != PumpResult::Idle) {
  }
  EXPECT_EQ(frameMessages(), 3);
  EXPECT_EQ(usable(), (std::vector<int>{2, 30, 1362, 736}));
  m_null->SetWindowManagerFrame(-5, 0, 100000, 0);
  while (Pump() != PumpResult::Idle) {
  }
  EXPECT_EQ(usable(), (std::vector<int>{0, 0, 1366, 0}));
}

// Without a window manager no window is ever framed: no news, nothing taken off.
TEST_F(WindowTest, WithoutAWindowManagerNoFrameIsTakenOff) {
  m_null->SetScreenSize(1366, 768);
  while (Pump() != PumpResult::Idle) {
  }
  for (const Message& message : m_received) EXPECT_NE(message.kind, MessageKind::FrameChanged);
  EXPECT_EQ(plat::GetFrameMetrics(m_window).usableHeight, 768);
  EXPECT_EQ(plat::GetFrameMetrics(m_window).usableTop, 0);
}

TEST(MessageTest, ParametersPackLikeTheDesktopSystem) {
  Message wheel;
  wheel.kind = MessageKind::MouseWheel;
  wheel.wheelDelta = -120;
  wheel.mouseKeys = plat::MouseKeyControl;
  wheel.x = 70000;  // truncated to 16 bits, as the system does
  wheel.y = 3;
  EXPECT_EQ(wheel.WParam(), 0xFF880008u);
  EXPECT_EQ(wheel.LParam(), static_cast<int32_t>((3u << 16) | (70000u & 0xFFFF)));

  Message sys;
  sys.kind = MessageKind::SysKeyUp;
  sys.virtualKey = vk::LMenu;
  sys.extended = true;
  sys.scanCode = 0x38;
  EXPECT_EQ(static_cast<uint32_t>(sys.LParam()), 0xE1380001u);

  Message frame;
  frame.kind = MessageKind::NcLButtonDown;
  frame.hitTest = plat::HitTest::MaxButton;
  frame.x = 300;
  frame.y = -2;
  EXPECT_EQ(frame.WParam(), 9u);
  EXPECT_EQ(frame.LParam(), static_cast<int32_t>(0xFFFE012Cu));

  Message command;
  command.kind = MessageKind::SysCommand;
  command.sysCommand = plat::SysCommand::KeyMenu;
  EXPECT_EQ(command.WParam(), 0xF100u);
}

}  // namespace
