#include "ui/OrinInterface.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "compat/window/Window.h"
#include "compat/window/null/NullWindowBackend.h"
#include "compat/xinput/null/NullPadBackend.h"
#include "foundation/Debug.h"
#include "tests/ui/RecordingWindows.h"
#include "ui/Cursor.h"
#include "ui/Desktop.h"
#include "ui/GamepadManager.h"

namespace {

using uitest::CallList;
using uitest::RecordingMenu;
using uitest::RecordingWidget;

class OrinInterfaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cDesktop::DestroyInstance();
    uitest::ResetInputService();
    OrinInterface::SetIsMouseActive(true);
    OrinInterface::SetIsGamepadActive(true);
  }
  void TearDown() override {
    m_menus.clear();
    uitest::ResetInputService();
    OrinInterface::SetIsMouseActive(false);
    OrinInterface::SetIsGamepadActive(false);
    cDesktop::DestroyInstance();
  }
  RecordingMenu& Open(const std::string& label, int16_t x = 0, int16_t y = 0) {
    m_menus.emplace_back(new RecordingMenu(label, &m_calls));
    m_menus.back()->Open(x, y);
    return *m_menus.back();
  }
  RecordingWidget* Widget(cWindow& parent, const std::string& label) {
    auto* widget = new RecordingWidget(label, &m_calls);
    parent.AddChild(widget);
    return widget;
  }

  CallList m_calls;
  std::vector<std::unique_ptr<RecordingMenu>> m_menus;
};

TEST_F(OrinInterfaceTest, CaptureInAnInactiveMenuSendsTheMouseToTheFrontMenuOnly) {
  RecordingMenu& back = Open("back");
  back.SetModal(false);
  RecordingWidget* thumb = Widget(back, "thumb");
  Open("front").SetModal(false);
  OrinInterface::SetMouseCapture(thumb);
  back.SetActive(false);
  m_calls.clear();  // opening a modal menu took the pad focus off the menus behind
  EXPECT_FALSE(OrinInterface::OnMouseLeftUp(3, 4));
  EXPECT_EQ(m_calls, (CallList{"front: leftup 3 4"}));
}

// Handlers that bring their menu to the front and answer 0 bring the route of a key, the
// wheel or a pad's button round to menus it has asked already: each route asks every menu
// once, and ends. The handlers stop moving their menus after many calls, so that a route
// that would go round for ever fails here instead.
TEST_F(OrinInterfaceTest, MenusThatMoveThemselvesInTheirHandlersAreAskedOncePerRoute) {
  const struct {
    const char* name;
    std::function<bool()> send;
  } routes[] = {
      {"key", [] { return OrinInterface::OnKey(KEY_LEFT); }},
      {"wheel", [] { return OrinInterface::OnMouseWheel(5, 5, 1); }},
      {"pad", [] { return OrinInterface::OnGamepadButton(0, 1, 1); }},
  };
  int calls = 0;
  for (const char* label : {"a", "b", "c"}) {
    RecordingMenu& menu = Open(label);
    menu.SetModal(false);
    menu.m_onInput = [&calls, &menu] {
      if (++calls <= 100) menu.MoveToFront();
    };
  }
  for (const auto& route : routes) {
    SCOPED_TRACE(route.name);
    calls = 0;
    EXPECT_FALSE(route.send());
    EXPECT_EQ(calls, 3);
  }
}

TEST_F(OrinInterfaceTest, KeyFocusIsAskedFirstWithoutLimitingTheWalk) {
  RecordingMenu& back = Open("back");
  back.SetModal(false);
  back.m_forward = true;
  RecordingWidget* editor = Widget(back, "editor");
  Open("front").SetModal(false);
  OrinInterface::SetKeyFocus(editor);
  m_calls.clear();  // opening a modal menu took the pad focus off the menus behind
  EXPECT_FALSE(OrinInterface::OnKey(xMakeTypedCharacter(u'x')));
  EXPECT_EQ(m_calls, (CallList{"editor: char 120", "front: char 120", "back: char 120",
                               "editor: char 120"}));
  m_calls.clear();
  editor->m_answer = 1;
  EXPECT_TRUE(OrinInterface::OnKey(KEY_LEFT));
  EXPECT_EQ(m_calls, (CallList{"editor: key 302"}));
}

TEST_F(OrinInterfaceTest, KeyFocusChangePutsThePreviousWindowBackToNormal) {
  RecordingMenu& menu = Open("menu");
  RecordingWidget* first = Widget(menu, "first");
  RecordingWidget* second = Widget(menu, "second");
  first->SetState(2);
  OrinInterface::SetKeyFocus(first);
  OrinInterface::SetKeyFocus(first);
  EXPECT_EQ(first->GetState(), 2);
  second->SetState(2);
  OrinInterface::SetKeyFocus(second);
  EXPECT_EQ(first->GetState(), 0);
  OrinInterface::ClearKeyFocus();
  EXPECT_EQ(second->GetState(), 0);
  EXPECT_EQ(OrinInterface::GetKeyFocus(), nullptr);
}

TEST_F(OrinInterfaceTest, GamepadWidgetAnswerOtherThanOneGoesOnToTheMenus) {
  RecordingMenu& menu = Open("menu");
  menu.m_forward = true;
  menu.SetModal(false);
  RecordingWidget* button = Widget(menu, "button");
  OrinInterface::SetGamepadWidget(button);
  m_calls.clear();
  button->m_answer = 5;
  EXPECT_TRUE(OrinInterface::OnGamepadJoystick(1, PC_JOYSTICK_LEFT, 100, -3));
  // Asked as the gamepad widget, then again through its menu, which takes the 5.
  EXPECT_EQ(m_calls, (CallList{"button: stick 1 28 100 -3", "menu: stick 1 28 100 -3",
                               "button: stick 1 28 100 -3"}));
  m_calls.clear();
  button->m_answer = 1;
  EXPECT_TRUE(OrinInterface::OnGamepadDPad(0, PC_DPAD, 1, 0));
  EXPECT_EQ(m_calls, (CallList{"button: dpad 0 25 1 0"}));
  m_calls.clear();
  button->SetActive(false);  // neither asked first nor by its menu
  EXPECT_FALSE(OrinInterface::OnGamepadSlider(0, PC_SLIDER_LT, 7));
  EXPECT_EQ(m_calls, (CallList{"menu: slider 0 26 7"}));
}

TEST_F(OrinInterfaceTest, GamepadFocusMovesOnlyToWindowsThatMayHoldIt) {
  RecordingMenu& menu = Open("menu");
  RecordingWidget* start = Widget(menu, "start");
  RecordingWidget* label = Widget(menu, "label");
  label->SetGamepadEnabled(false);
  OrinInterface::SetGamepadWidget(start);
  OrinInterface::SetGamepadWidget(label);
  EXPECT_EQ(OrinInterface::GetGamepadWidget(), start);
  EXPECT_TRUE(start->HasGamepadFocus());
  OrinInterface::SetGamepadWidget(nullptr);
  EXPECT_FALSE(start->HasGamepadFocus());
  EXPECT_EQ(m_calls, (CallList{"start: focus", "start: unfocus"}));
}

TEST_F(OrinInterfaceTest, OncePerFrameTheFirstGamepadWidgetWins) {
  uitest::FakeGameClock clock;
  RecordingMenu& menu = Open("menu");
  RecordingWidget* a = Widget(menu, "a");
  RecordingWidget* b = Widget(menu, "b");
  clock.Advance(16);
  OrinInterface::SetGamepadWidgetOncePerFrame(a);
  OrinInterface::SetGamepadWidgetOncePerFrame(b);
  EXPECT_EQ(OrinInterface::GetGamepadWidget(), a);
  clock.Advance(16);
  OrinInterface::SetGamepadWidgetOncePerFrame(b);
  EXPECT_EQ(OrinInterface::GetGamepadWidget(), b);
}

TEST_F(OrinInterfaceTest, SwitchesGateMouseAndPadButNeverKeys) {
  Open("menu").m_answer = 1;
  OrinInterface::SetIsMouseActive(false);
  OrinInterface::SetIsGamepadActive(false);
  EXPECT_FALSE(OrinInterface::OnMouseLeftDown(1, 1));
  EXPECT_FALSE(OrinInterface::IsLeftButtonDown()) << "a gated press changes no button";
  EXPECT_FALSE(OrinInterface::OnMouseWheel(1, 1, 1));
  EXPECT_FALSE(OrinInterface::OnGamepadButton(0, PC_BUTTON_A, 1));
  EXPECT_TRUE(OrinInterface::OnKey(KEY_UP));
  EXPECT_EQ(m_calls, (CallList{"menu: key 300"}));
  OrinInterface::SetIsMouseActive(true);
  EXPECT_TRUE(OrinInterface::OnMouseWheel(7, 8, -1));
  EXPECT_TRUE(OrinInterface::OnMouseCenterDown(7, 8));
  EXPECT_TRUE(OrinInterface::IsCenterButtonDown());
  OrinInterface::OnMouseLeftDown(7, 8);
  EXPECT_FALSE(OrinInterface::ClearLeftButtonDown());
  EXPECT_FALSE(OrinInterface::IsLeftButtonDown());
  m_calls.clear();
  OrinInterface::OnMouseMove(9, 9);
  EXPECT_EQ(m_calls, (CallList{"menu: move 9 9"})) << "the centre button makes no drag";
}

TEST_F(OrinInterfaceTest, CurrentCursorIsMadeOnFirstUseAndKept) {
  boost::shared_ptr<Cursor> cursor = OrinInterface::GetCurrentCursor();
  ASSERT_TRUE(cursor);
  EXPECT_EQ(OrinInterface::GetCurrentCursor(), cursor);
  EXPECT_EQ(OrinInterface::GetCursor(0), cursor);
  EXPECT_FALSE(OrinInterface::GetCursor(1));
  EXPECT_FALSE(cursor->IsActive()) << "cursors start inactive";
}

TEST_F(OrinInterfaceTest, InitializeTwiceStartsTheTimerOnceAndShutdownRoutesNothing) {
  plat::InstallNullWindowBackend();
  uint32_t now = 0;
  plat::SetMessageClock([&] { return now; });
  plat::WindowHandle window = plat::CreateWindow("input", 64, 48, true, true);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(OrinInterface::Initialize(window), 0);
  plat::StopTimer(window, OrinInterface::kTimerId);
  EXPECT_EQ(OrinInterface::Initialize(window), 0);
  EXPECT_TRUE(OrinInterface::IsInitialized());
  now += 100;
  plat::Message taken;
  while (plat::PumpMessage(&taken) == plat::PumpResult::Dispatched) {
    EXPECT_NE(taken.kind, plat::MessageKind::Timer) << "the second call started a timer";
  }

  // A pad holding A at shutdown releases it as the manager goes; nothing is routed, so
  // the destroyed desktop is not made again.
  plat::NullPadBackend& pads = plat::InstallNullPadBackend();
  pads.Connect(0, true);
  plat::PadState held;
  held.buttons = plat::PadA;
  pads.SetState(0, held);
  PollXInputGamepads();
  Open("menu");
  GamepadManager::GetInstance()->Update(0);
  EXPECT_EQ(m_calls, (CallList{"menu: button 0 15 1"}));
  m_menus.clear();
  m_calls.clear();
  EXPECT_EQ(OrinInterface::Shutdown(), 0);
  EXPECT_FALSE(cDesktop::HasInstance());
  EXPECT_FALSE(GamepadManager::HasInstance());
  EXPECT_FALSE(OrinInterface::OnTimer(50));
  EXPECT_FALSE(OrinInterface::OnKey(KEY_UP));
  EXPECT_FALSE(cDesktop::HasInstance());
  EXPECT_FALSE(OrinInterface::IsInitialized());

  // Input service start-up again, for the tests after this one.
  OrinInterface::Initialize(nullptr);
  plat::DestroyWindow(window);
  plat::SetMessageClock(nullptr);
  plat::InstallSdlPadBackend();
  plat::InstallSdlWindowBackend();
}

// Ticks that come slower than the timer's period, a menu's timer handler outlasting it,
// many small timers together doing so, or the frames between ticks doing so: the window
// layer drops the missed ticks rather than hand them out in ever longer runs, and the
// input service tells it once, however many frames drop ticks, saying what was slow; the
// count of all drops is told at its shutdown.
TEST_F(OrinInterfaceTest, TicksTheWindowTimerDropsAreToldOnce) {
  const struct {
    int menus;
    uint32_t handlerMicros, frameMs;
    int mostTicksAFrame;
    const char* slow;
  } cases[] = {
      {1, 60000, 30, 1, "the slowest work of a tick: the timer of menu 'slow', 60 ms"},
      // Six ticks to make up after each frame, five of them filling a period.
      {1, 10000, 300, 6,
       "the slowest work of a tick: the timer of menu 'slow', 10 ms; the ticks made up after "
       "long frames outlasted the period together"},
      // No timer takes a millisecond of its own; 3,000 of them take 60.
      {3000, 20, 30, 1,
       "the slowest work of a tick: the timer of menu 'slow', 1 ms; the slowest tick took 60 "
       "ms: 3,000 menu timers ran in it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.slow);
    plat::InstallNullWindowBackend();
    uint64_t micros = 0;  // the handlers' time; the clock reads whole milliseconds
    plat::SetMessageClock([&] { return uint32_t(micros / 1000); });
    plat::WindowOptions options;
    options.procedure = [](const plat::Message& message) -> plat::MessageResult {
      if (message.kind == plat::MessageKind::Timer) OrinInterface::OnTimer(0);
      return plat::DefaultWindowProcedure(message);
    };
    plat::WindowHandle window = plat::CreateWindow("input", 64, 48, options);
    ASSERT_NE(window, nullptr);
    // Started again on this window (the tests before may have started it without one).
    OrinInterface::Shutdown();
    ASSERT_EQ(OrinInterface::Initialize(window), 0);
    const uint64_t droppedBefore = plat::DroppedTimerTicks();
    for (int i = 0; i < c.menus; ++i) Open("slow").m_onTimer = [&] { micros += c.handlerMicros; };
    cDebugOutputCapture log;
    int ticks = 0;
    for (int frame = 0; frame < 20; ++frame) {
      while (plat::PumpMessage() == plat::PumpResult::Dispatched) ++ticks;
      micros += c.frameMs * 1000;
    }
    EXPECT_GE(ticks, 15);
    EXPECT_LE(ticks, 20 * c.mostTicksAFrame) << "a run of ticks stops once it lasts a period";
    const std::string told = std::string(
                                 "OrinInterface: timer ticks came slower than their 50 ms "
                                 "period (") +
                             c.slow + "); ";
    std::string text = log.GetText();
    EXPECT_NE(text.find(told), std::string::npos) << text;
    EXPECT_EQ(text.find("came slower"), text.rfind("came slower"));
    EXPECT_NE(text.find("the drops are counted, and told at the end"), std::string::npos);
    m_menus.clear();
    const uint64_t dropped = plat::DroppedTimerTicks() - droppedBefore;
    EXPECT_GT(dropped, 0u);
    OrinInterface::Shutdown();
    text = log.GetText();
    EXPECT_NE(text.find("OrinInterface: " + std::to_string(dropped) +
                        " timer ticks were dropped in all, coming slower than their 50 ms "
                        "period (" +
                        c.slow + ")\n"),
              std::string::npos)
        << text;
    OrinInterface::Initialize(nullptr);
    plat::DestroyWindow(window);
    plat::SetMessageClock(nullptr);
    plat::InstallSdlWindowBackend();
  }
}

}  // namespace
