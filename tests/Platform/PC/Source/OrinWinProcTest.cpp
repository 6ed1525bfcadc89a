#include "Platform/PC/Source/OrinWinProc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "app/OrinApplication.h"
#include "app/OrinPlatform.h"
#include "compat/xinput/null/NullPadBackend.h"
#include "foundation/Timer.h"
#include "options/OptionsManager.h"
#include "render2d/AssetBitmap.h"
#include "render2d/AssetCursor.h"
#include "render2d/AssetSystem.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/FreshPlatform.h"
#include "tests/ui/RecordingWindows.h"
#include "ui/Cursor.h"
#include "ui/GamepadManager.h"
#include "ui/KeyTranslation.h"
#include "ui/OrinInterface.h"
#include "zorn/GraphicsGlobals.h"

namespace {

class ProcedureApplication : public OrinApplication {
 public:
  ProcedureApplication() : OrinApplication(ApplicationSettings(cString(u"Vantrell"))) {}
  void OnDestroy() override { m_calls.push_back("destroy"); }
  void OnDeactivate() override { m_calls.push_back("deactivate"); }
  void OnTick(int) override {
    m_calls.push_back("tick");
    if (m_nested) OrinWinProc(*m_nested);
  }
  std::vector<std::string> m_calls;
  const plat::Message* m_nested = nullptr;
};

// Starts the platform in a window (or full screen) at that row of the screen modes; the
// platform's answer.
int StartPlatform(bool windowed, int row) {
  return xGetPlatform()->Initialize(nullptr, cString(u"Vantrell"), cString(u"Vantrell"),
                                    cString(u"vtrsave"), windowed, row, 101);
}

// The pointer as the tests drive it: the input service reset, the mouse active and the
// current cursor shown; HidePointer undoes the last two.
void ShowPointer() {
  uitest::ResetInputService();
  OrinInterface::SetIsMouseActive(true);
  OrinInterface::GetCurrentCursor()->SetActive(true);
}
void HidePointer() {
  OrinInterface::GetCurrentCursor()->SetActive(false);
  OrinInterface::SetIsMouseActive(false);
}

class OrinWinProcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(StartPlatform(true, 11), 0);
    m_window = xGetPlatform()->GetWindow();
    ShowPointer();
  }
  void TearDown() override {
    HidePointer();
    OrinInterface::SetIsGamepadActive(false);
    ClearKeyboardState();
    if (xGetPlatform()->IsInitialized()) xGetPlatform()->Shutdown();
  }
  plat::Message Make(plat::MessageKind kind) {
    plat::Message message;
    message.kind = kind;
    message.window = m_window;
    return message;
  }
  plat::Message Key(plat::MessageKind kind, uint32_t virtualKey) {
    plat::Message message = Make(kind);
    message.virtualKey = virtualKey;
    return message;
  }
  plat::Message Char(char16_t character) {
    plat::Message message = Make(plat::MessageKind::Char);
    message.character = character;
    return message;
  }
  plat::Message Mouse(plat::MessageKind kind, int x, int y) {
    plat::Message message = Make(kind);
    message.x = x;
    message.y = y;
    return message;
  }
  // A menu opened at (x, y), in front of those opened before it.
  uitest::RecordingMenu& OpenMenu(const std::string& label, int16_t x = 0, int16_t y = 0) {
    m_menus.emplace_back(new uitest::RecordingMenu(label, &m_calls));
    m_menus.back()->Open(x, y);
    return *m_menus.back();
  }

  apptest::ScratchWorld m_world;

  apptest::FreshPlatform m_platform;
  ProcedureApplication m_application;
  plat::WindowHandle m_window = nullptr;
  // The pad's records of `calls` (the pump also hands out timer ticks).
  uitest::CallList PadCalls() const {
    uitest::CallList pad;
    for (const std::string& call : m_calls) {
      if (call.find(": button ") != std::string::npos) pad.push_back(call);
    }
    return pad;
  }

  uitest::CallList m_calls;
  std::vector<std::unique_ptr<uitest::RecordingMenu>> m_menus;
};

}  // namespace

TEST_F(OrinWinProcTest, IgnoredDestroyLeavesTheLoopRunningTheNextOneQuits) {
  xIgnoreNextWindowDestroy();
  OrinWinProc(Make(plat::MessageKind::Destroy));
  EXPECT_FALSE(xGetPlatform()->IsQuitting());
  EXPECT_TRUE(m_application.m_calls.empty());
  OrinWinProc(Make(plat::MessageKind::Destroy));
  EXPECT_TRUE(xGetPlatform()->IsQuitting());
  EXPECT_EQ(m_application.m_calls, (std::vector<std::string>{"destroy"}));
  EXPECT_EQ(xPumpMessage(), 2);
}

TEST_F(OrinWinProcTest, AltF4DestroysTheWindowWhichQuits) {
  OrinWinProc(Key(plat::MessageKind::SysKeyDown, plat::vk::LMenu));
  OrinWinProc(Key(plat::MessageKind::SysKeyDown, plat::vk::F4));
  EXPECT_FALSE(plat::IsWindow(m_window));
  EXPECT_TRUE(xGetPlatform()->IsQuitting());
  EXPECT_EQ(xGetPlatform()->GetExitCode(), 0);
}

TEST_F(OrinWinProcTest, F10IsSwallowedEvenWhenNothingHandlesIt) {
  OpenMenu("front");
  EXPECT_EQ(OrinWinProc(Key(plat::MessageKind::SysKeyDown, plat::vk::F10)), 0);
  EXPECT_EQ(m_calls, (uitest::CallList{"front: key 319"}));
}

TEST_F(OrinWinProcTest, CtrlEscapeDeactivatesEnterAndEscapeArriveAsCharacters) {
  OpenMenu("front");
  OrinWinProc(Key(plat::MessageKind::KeyDown, plat::vk::Escape));
  EXPECT_TRUE(m_calls.empty());
  OrinWinProc(Char(27));
  EXPECT_EQ(m_calls, (uitest::CallList{"front: char 27"}));
  OrinWinProc(Key(plat::MessageKind::KeyDown, plat::vk::LControl));
  OrinWinProc(Char(27));
  EXPECT_EQ(m_application.m_calls, (std::vector<std::string>{"deactivate"}));
  EXPECT_EQ(m_calls, (uitest::CallList{"front: char 27", "front: key 806"}));
}

// Tab comes as a key and as the character it types, as the system sends both; the menus
// receive it once, as its key code (9, or 11 with Shift held), so that a screen moves its
// highlight one stop for each press, back with Shift.
TEST_F(OrinWinProcTest, TabReachesTheMenusOnceAsItsKeyCode) {
  struct Press {
    const char* name;
    bool shift;
    const char* received;
  };
  for (const Press& press :
       {Press{"Tab", false, "front: key 9"}, Press{"Shift+Tab", true, "front: key 11"}}) {
    SCOPED_TRACE(press.name);
    ClearKeyboardState();
    m_calls.clear();
    m_menus.clear();
    OpenMenu("front");
    if (press.shift) OrinWinProc(Key(plat::MessageKind::KeyDown, plat::vk::Shift));
    m_calls.clear();
    OrinWinProc(Key(plat::MessageKind::KeyDown, plat::vk::Tab));
    OrinWinProc(Char(9));
    OrinWinProc(Key(plat::MessageKind::KeyUp, plat::vk::Tab));
    EXPECT_EQ(m_calls, (uitest::CallList{press.received}));
  }
}

TEST_F(OrinWinProcTest, TypedCharactersNeverActAsShortcutKeys) {
  OpenMenu("front");
  // U+02BF and U+013F share their numbers with Alt+F4 (703) and F10 (319).
  OrinWinProc(Char(703));
  EXPECT_TRUE(plat::IsWindow(m_window));
  OrinWinProc(Char(319));
  OrinWinProc(Char(0xAC00));
  EXPECT_EQ(m_calls, (uitest::CallList{"front: char 703", "front: char 319", "front: char 44032"}));
}

TEST_F(OrinWinProcTest, DoubleClicksReachTheInputServiceInOrder) {
  OpenMenu("front");
  OrinWinProc(Mouse(plat::MessageKind::LButtonDoubleClick, 10, 20));
  OrinWinProc(Mouse(plat::MessageKind::RButtonDoubleClick, 3, 4));
  // Each button message is followed by a move, a drag while buttons are held.
  EXPECT_EQ(m_calls, (uitest::CallList{"front: leftdown 10 20", "front: leftdouble 10 20",
                                       "front: leftdrag 10 20", "front: rightdown 3 4",
                                       "front: leftdrag 3 4", "front: rightdrag 3 4"}));
  OrinWinProc(Make(plat::MessageKind::LButtonDown));
  EXPECT_TRUE(plat::HasMouseCapture());
  OrinWinProc(Make(plat::MessageKind::LButtonUp));
  EXPECT_FALSE(plat::HasMouseCapture());
}

TEST_F(OrinWinProcTest, InactiveCursorStopsMouseInput) {
  OpenMenu("front");
  OrinInterface::GetCurrentCursor()->SetActive(false);
  OrinWinProc(Make(plat::MessageKind::LButtonDown));
  OrinWinProc(Make(plat::MessageKind::MouseMove));
  EXPECT_TRUE(m_calls.empty());
}

TEST_F(OrinWinProcTest, CaptureWindowIsAskedFirstThenOnlyTheFrontMenu) {
  OpenMenu("back");
  uitest::RecordingMenu& front = OpenMenu("front", 100, 50);
  front.SetModal(false);
  auto* slider = new uitest::RecordingWidget("slider", &m_calls);
  slider->SetPosition(10, 5);
  front.AddChild(slider);
  OrinInterface::SetMouseCapture(slider);
  OrinWinProc(Mouse(plat::MessageKind::MouseMove, 130, 60));
  // Relative to the capture window, then to the front menu; the back menu is not asked.
  EXPECT_EQ(m_calls, (uitest::CallList{"slider: move 20 5", "front: move 30 10"}));
  m_calls.clear();
  slider->m_answer = 1;
  OrinWinProc(Mouse(plat::MessageKind::MouseMove, 130, 60));
  EXPECT_EQ(m_calls, (uitest::CallList{"slider: move 20 5"}));
  OrinInterface::ReleaseMouseCapture();
  m_calls.clear();
  slider->m_answer = 0;
  OrinWinProc(Mouse(plat::MessageKind::MouseMove, 130, 60));
  EXPECT_EQ(m_calls, (uitest::CallList{"front: move 30 10", "back: move 130 60"}));
}

TEST_F(OrinWinProcTest, ModalFrontMenuStopsAllInputEvenWhenInactive) {
  OpenMenu("back").SetModal(false);
  uitest::RecordingMenu& front = OpenMenu("front");
  front.SetActive(false);
  OrinWinProc(Char(u'a'));
  OrinWinProc(Mouse(plat::MessageKind::LButtonDown, 5, 5));
  OrinWinProc(Mouse(plat::MessageKind::LButtonUp, 5, 5));
  plat::Message wheel = Make(plat::MessageKind::MouseWheel);
  wheel.wheelDelta = 120;
  OrinWinProc(wheel);
  EXPECT_TRUE(m_calls.empty());
  front.SetModal(false);
  OrinWinProc(Char(u'a'));
  EXPECT_EQ(m_calls, (uitest::CallList{"back: char 97"}));
}

TEST_F(OrinWinProcTest, DragWithBothButtonsRoutesLeftThenRight) {
  OpenMenu("front");
  OrinWinProc(Mouse(plat::MessageKind::LButtonDown, 1, 1));
  OrinWinProc(Mouse(plat::MessageKind::RButtonDown, 1, 1));
  m_calls.clear();
  OrinWinProc(Mouse(plat::MessageKind::MouseMove, 40, 30));
  EXPECT_EQ(m_calls, (uitest::CallList{"front: leftdrag 40 30", "front: rightdrag 40 30"}));
}

TEST_F(OrinWinProcTest, WheelPositionIsMadeClientPixelsAndScaled) {
  ASSERT_TRUE(xGetPlatform()->SetResolution(5, false));  // 640 x 480 on a 1024 x 768 layout
  plat::SetWindowPosition(m_window, 100, 50);
  OpenMenu("front");
  plat::Message wheel = Mouse(plat::MessageKind::MouseWheel, 420, 290);  // screen pixels
  wheel.wheelDelta = 120;
  OrinWinProc(wheel);
  wheel.wheelDelta = -240;
  OrinWinProc(wheel);
  EXPECT_EQ(m_calls, (uitest::CallList{"front: wheel 512 384 -1", "front: wheel 512 384 1"}));
}

TEST_F(OrinWinProcTest, TimerTickReachesTheFrontMenuThenEveryOpenMenu) {
  OpenMenu("back");
  OpenMenu("front");
  xGetGameClock().Start();
  OrinWinProc(Make(plat::MessageKind::Timer));
  EXPECT_EQ(m_calls,
            (uitest::CallList{"front: timermessage 0", "front: timer 0", "back: timer 0"}));
  EXPECT_EQ(m_application.m_calls, (std::vector<std::string>{"tick"}));
}

TEST_F(OrinWinProcTest, PadReachesTheGamepadWidgetAndOnlyAnAnswerOfOneEndsTheRoute) {
  plat::NullPadBackend& pads = plat::InstallNullPadBackend();
  pads.Connect(0, true);
  PollXInputGamepads();
  OrinInterface::SetIsGamepadActive(true);
  uitest::RecordingMenu& front = OpenMenu("front");
  auto* button = new uitest::RecordingWidget("button", &m_calls);
  front.AddChild(button);
  OrinInterface::SetGamepadWidget(button);
  m_calls.clear();
  button->m_answer = 2;
  plat::PadState state;
  state.buttons = plat::PadA;
  pads.SetState(0, state);
  plat::SetMessageClock([] { return 0u; });
  xPumpMessage();
  // The widget's 2 does not end the route: the menus are walked.
  EXPECT_EQ(PadCalls(), (uitest::CallList{"button: button 0 15 1", "front: button 0 15 1"}));
  m_calls.clear();
  button->m_answer = 1;
  plat::SetMessageClock([] { return 1000u; });
  pads.SetState(0, plat::PadState());
  xPumpMessage();
  plat::SetMessageClock(nullptr);
  EXPECT_EQ(PadCalls(), (uitest::CallList{"button: button 0 15 0"}));
  GamepadManager::DestroyInstance();
  plat::InstallSdlPadBackend();
}

TEST_F(OrinWinProcTest, TimerArrivingDuringATimerIsDropped) {
  const plat::Message tick = Make(plat::MessageKind::Timer);
  m_application.m_nested = &tick;
  EXPECT_EQ(OrinWinProc(tick), 0);
  EXPECT_EQ(m_application.m_calls, (std::vector<std::string>{"tick"}));
}

TEST_F(OrinWinProcTest, ScreenModeSwitchesOnlyAfterTheStartupLoad) {
  std::vector<int> applied;
  // This test's own "screen" option stands in for the one the start-up registered.
  OptionsManager::DestroyInstance();
  OptionsManager* options = OptionsManager::GetInstance();
  OptionsManager::Handle screen = options->CreateOption(cString(u"screen"));
  options->AddItem(screen, cString(u"[SCREEN0]"), OptionValue(0));
  options->AddItem(screen, cString(u"[SCREEN1]"), OptionValue(1));
  options->SetSelectCallback(screen, [&](const OptionValue& value, bool) {
    applied.push_back(boost::get<int>(value));
    return true;
  });
  plat::Message caption = Make(plat::MessageKind::NcLButtonDoubleClick);
  caption.hitTest = plat::HitTest::Caption;
  OrinWinProc(caption);
  EXPECT_TRUE(applied.empty());
  xGetPlatform()->SetScreenSwitchAllowed(true);
  OrinWinProc(caption);
  plat::Message maximise = Make(plat::MessageKind::NcLButtonDown);
  maximise.hitTest = plat::HitTest::MaxButton;
  OrinWinProc(maximise);  // windowed: asks for full screen
  EXPECT_EQ(applied, (std::vector<int>{0, 0}));
}

TEST_F(OrinWinProcTest, MousePositionsAreScaledToTheVirtualScreen) {
  ASSERT_TRUE(xGetPlatform()->SetResolution(5, false));  // 640 x 480 on a 1024 x 768 layout
  int x = 320;
  int y = 479;
  xScaleMouseToVirtual(&x, &y);
  EXPECT_EQ(x, 512);
  EXPECT_EQ(y, 766);
}

TEST_F(OrinWinProcTest, PointerShowsTheDeviceCursorOnlyWhileTheCurrentCursorIsVisible) {
  IDirect3DDevice9* device = zorn::get_d3d_device();
  ASSERT_NE(device, nullptr);
  plat::d3d9::DeviceCursor shown;
  // Active without an image: nothing to show.
  EXPECT_EQ(OrinWinProc(Make(plat::MessageKind::SetCursor)), 1);
  plat::d3d9::GetDeviceCursor(device, &shown);
  EXPECT_FALSE(shown.shown);

  auto* arrow = new AssetBitmap();
  arrow->Init(cString(u"arrow"), cString(u"arrow.png"), true);
  arrow->Load();
  AssetSystem::GetInstance()->AddAsset(arrow);
  boost::shared_ptr<Cursor> cursor = OrinInterface::GetCurrentCursor();
  cursor->SetActive(false);
  ASSERT_EQ(cursor->SetGraphic(cString(u"arrow")), 0);
  cursor->SetActive(true);
  ASSERT_TRUE(cursor->IsVisible());
  OrinWinProc(Make(plat::MessageKind::SetCursor));
  plat::d3d9::GetDeviceCursor(device, &shown);
  EXPECT_TRUE(shown.shown);
  cursor->Hide();
  OrinWinProc(Make(plat::MessageKind::SetCursor));
  plat::d3d9::GetDeviceCursor(device, &shown);
  EXPECT_FALSE(shown.shown);
  AssetSystem::DestroyInstance();
}

namespace {

// A start-up on a display of the given size and modes, and what the window then is.
struct DisplayCase {
  const char* name;
  bool windowed;
  int row;  // asked for ("-r")
  int screenWidth, screenHeight;
  std::vector<D3DDISPLAYMODE> modes;
  // The system's own resize of the window after the start; 0: none.
  int resizedWidth, resizedHeight;
  int settledRow;                 // the row the start-up settles on
  int clientWidth, clientHeight;  // the window's client area then
};

void PrintTo(const DisplayCase& c, std::ostream* out) { *out << c.name; }

D3DDISPLAYMODE Mode(UINT width, UINT height) {
  return D3DDISPLAYMODE{width, height, 60, D3DFMT_X8R8G8B8};
}

const DisplayCase kDisplays[] = {
    // Full screen covers the display whatever the row; the frame is stretched over it.
    {"full screen at a mode below the display's",
     false,
     11,
     1366,
     768,
     {Mode(1024, 768), Mode(1366, 768)},
     0,
     0,
     11,
     1366,
     768},
    // A row the display lacks gives way to the display's own mode.
    {"full screen at a mode a one-mode display lacks",
     false,
     5,
     1366,
     768,
     {Mode(1366, 768)},
     0,
     0,
     18,
     1366,
     768},
    {"windowed on a one-mode display", true, 5, 1366, 768, {Mode(1366, 768)}, 0, 0, 5, 640, 480},
    {"windowed, enlarged by the system",
     true,
     5,
     1920,
     1080,
     {Mode(1920, 1080)},
     1280,
     960,
     5,
     1280,
     960},
};

// The window procedure and the cursor against the window's real client area: a point of the
// window where the frame shows a point of the virtual screen is that point, whatever row the
// game settled on and however large the system made the window.
class PointerFollowsWindowTest : public ::testing::TestWithParam<DisplayCase> {
 protected:
  void SetUp() override {
    const DisplayCase& c = GetParam();
    m_world.window().SetScreenSize(c.screenWidth, c.screenHeight);
    plat::d3d9::NullAdapterSetup setup = plat::d3d9::DefaultNullAdapterSetup();
    setup.desktopMode = Mode(UINT(c.screenWidth), UINT(c.screenHeight));
    setup.modes = c.modes;
    plat::d3d9::SetNullAdapterSetup(setup);
    // The display options of an earlier start-up would stay registered, and a start-up
    // finding them registers and restores nothing.
    OptionsManager::DestroyInstance();
    ASSERT_EQ(StartPlatform(c.windowed, c.row), 0);
    m_window = xGetPlatform()->GetWindow();
    if (c.resizedWidth > 0) plat::SetWindowSize(m_window, c.resizedWidth, c.resizedHeight);
    ShowPointer();
  }
  void TearDown() override {
    HidePointer();
    if (xGetPlatform()->IsInitialized()) xGetPlatform()->Shutdown();
  }

  apptest::ScratchWorld m_world;
  apptest::FreshPlatform m_platform;
  ProcedureApplication m_application;
  plat::WindowHandle m_window = nullptr;
};

}  // namespace

TEST_P(PointerFollowsWindowTest, ClicksAndTheCursorFollowTheWindowsRealSize) {
  const DisplayCase& c = GetParam();
  OrinPlatform* platform = xGetPlatform();
  EXPECT_EQ(platform->GetResolution(), c.settledRow);
  const plat::Rect client = plat::GetClientRect(m_window);
  ASSERT_EQ(client.right, c.clientWidth);
  ASSERT_EQ(client.bottom, c.clientHeight);
  EXPECT_EQ(platform->GetClientWidth(), c.clientWidth);
  EXPECT_EQ(platform->GetClientHeight(), c.clientHeight);
  const int virtualWidth = platform->GetVirtualWidth();
  const int virtualHeight = platform->GetVirtualHeight();

  // The middle and the far corner of the window are those of the virtual screen.
  uitest::CallList calls;
  uitest::RecordingMenu front("front", &calls);
  front.Open(0, 0);
  plat::Message down;
  down.kind = plat::MessageKind::LButtonDown;
  down.window = m_window;
  down.x = c.clientWidth / 2;
  down.y = c.clientHeight / 2;
  OrinWinProc(down);
  plat::Message up = down;
  up.kind = plat::MessageKind::LButtonUp;
  up.x = c.clientWidth - 1;
  up.y = c.clientHeight - 1;
  OrinWinProc(up);
  // The menu hears points relative to its place (a wide screen moves it right).
  const int left = front.GetAbsoluteX(), top = front.GetAbsoluteY();
  const std::string middle = "front: leftdown " + std::to_string(virtualWidth / 2 - left) + " " +
                             std::to_string(virtualHeight / 2 - top);
  const std::string corner =
      "front: leftup " + std::to_string((c.clientWidth - 1) * virtualWidth / c.clientWidth - left) +
      " " + std::to_string((c.clientHeight - 1) * virtualHeight / c.clientHeight - top);
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[0], middle);
  EXPECT_NE(std::find(calls.begin(), calls.end(), corner), calls.end()) << corner;
  front.Close();

  // The cursor put at the middle of the virtual screen goes to the middle of the window,
  // and reads back as that point.
  boost::shared_ptr<Cursor> cursor = OrinInterface::GetCurrentCursor();
  cursor->SetPosition(int16_t(virtualWidth / 2), int16_t(virtualHeight / 2));
  ASSERT_FALSE(m_world.window().warps().empty());
  EXPECT_EQ(m_world.window().warps().back().x, c.clientWidth / 2);
  EXPECT_EQ(m_world.window().warps().back().y, c.clientHeight / 2);
  while (plat::PumpMessage() == plat::PumpResult::Dispatched) {
  }
  const orin::math::vector2s at = cursor->GetPosition();
  EXPECT_EQ(at.x, virtualWidth / 2);
  EXPECT_EQ(at.y, virtualHeight / 2);
}

std::string DisplayName(const ::testing::TestParamInfo<DisplayCase>& info) {
  static const char* const kNames[] = {"FullScreenBelowTheDisplay", "FullScreenOneMode",
                                       "WindowedOneMode", "WindowedEnlarged"};
  return kNames[info.index];
}

INSTANTIATE_TEST_SUITE_P(Displays, PointerFollowsWindowTest, ::testing::ValuesIn(kDisplays),
                         DisplayName);
