#include "Platform/PC/Source/OrinWinProc.h"

#include <gtest/gtest.h>

#include "app/OrinApplication.h"
#include "app/OrinPlatform.h"
#include "app/options/OptionsManager.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/FreshPlatform.h"
#include "tests/foundation/SingletonDouble.h"
#include "tests/ui/RecordingInterfaceRoutes.h"
#include "ui/Cursor.h"
#include "ui/KeyTranslation.h"
#include "ui/OrinInterface.h"

namespace {

class ProcedureApplication : public OrinApplication {
 public:
  ProcedureApplication() : OrinApplication(ApplicationSettings(cString(u"Vantrell"))) {}
  void OnDestroy() override { calls.push_back("destroy"); }
  void OnDeactivate() override { calls.push_back("deactivate"); }
  void OnTick(int) override {
    calls.push_back("tick");
    if (nested) OrinWinProc(*nested);
  }
  std::vector<std::string> calls;
  const plat::Message* nested = nullptr;
};

class OrinWinProcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(xGetPlatform()->Initialize(nullptr, cString(u"Vantrell"), cString(u"Vantrell"),
                                         cString(u"vtrsave"), true, 11, 101),
              0);
    window = xGetPlatform()->GetWindow();
    OrinInterface::SetCurrentCursor(boost::shared_ptr<Cursor>(new Cursor()));
    routed.clear();
  }
  void TearDown() override {
    OrinInterface::SetCurrentCursor(boost::shared_ptr<Cursor>());
    if (xGetPlatform()->IsInitialized()) xGetPlatform()->Shutdown();
  }
  plat::Message Make(plat::MessageKind kind) {
    plat::Message message;
    message.kind = kind;
    message.window = window;
    return message;
  }
  plat::Message Key(plat::MessageKind kind, uint32_t virtualKey) {
    plat::Message message = Make(kind);
    message.virtualKey = virtualKey;
    return message;
  }

  apptest::ScratchWorld world;

  apptest::FreshPlatform platform;
  std::vector<std::string> routed;
  testdouble::SingletonDouble<OrinInterfaceRoutes, RecordingInterfaceRoutes> routes{&routed};
  ProcedureApplication application;
  plat::WindowHandle window = nullptr;
};

}  // namespace

TEST_F(OrinWinProcTest, IgnoredDestroyLeavesTheLoopRunningTheNextOneQuits) {
  xIgnoreNextWindowDestroy();
  OrinWinProc(Make(plat::MessageKind::Destroy));
  EXPECT_FALSE(xGetPlatform()->IsQuitting());
  EXPECT_TRUE(application.calls.empty());
  OrinWinProc(Make(plat::MessageKind::Destroy));
  EXPECT_TRUE(xGetPlatform()->IsQuitting());
  EXPECT_EQ(application.calls, (std::vector<std::string>{"destroy"}));
  EXPECT_EQ(xPumpMessage(), 2);
}

TEST_F(OrinWinProcTest, AltF4DestroysTheWindowWhichQuits) {
  OrinWinProc(Key(plat::MessageKind::SysKeyDown, plat::vk::LMenu));
  OrinWinProc(Key(plat::MessageKind::SysKeyDown, plat::vk::F4));
  EXPECT_FALSE(plat::IsWindow(window));
  EXPECT_TRUE(xGetPlatform()->IsQuitting());
  EXPECT_EQ(xGetPlatform()->GetExitCode(), 0);
}

TEST_F(OrinWinProcTest, F10IsSwallowedEvenWhenNothingHandlesIt) {
  EXPECT_EQ(OrinWinProc(Key(plat::MessageKind::SysKeyDown, plat::vk::F10)), 0);
  EXPECT_EQ(routed, (std::vector<std::string>{"key 319 0"}));
}

TEST_F(OrinWinProcTest, CtrlEscapeDeactivatesEnterAndEscapeArriveAsCharacters) {
  OrinWinProc(Key(plat::MessageKind::KeyDown, plat::vk::Escape));
  EXPECT_TRUE(routed.empty());
  plat::Message escape = Make(plat::MessageKind::Char);
  escape.character = 27;
  OrinWinProc(escape);
  EXPECT_EQ(routed, (std::vector<std::string>{"key 27 0"}));
  OrinWinProc(Key(plat::MessageKind::KeyDown, plat::vk::LControl));
  OrinWinProc(escape);
  EXPECT_EQ(application.calls, (std::vector<std::string>{"deactivate"}));
  EXPECT_EQ(routed.size(), 1u);
  ClearKeyboardState();
}

TEST_F(OrinWinProcTest, DoubleClicksReachTheInputServiceInOrder) {
  plat::Message left = Make(plat::MessageKind::LButtonDoubleClick);
  left.x = 10;
  left.y = 20;
  OrinWinProc(left);
  plat::Message right = Make(plat::MessageKind::RButtonDoubleClick);
  right.x = 3;
  right.y = 4;
  OrinWinProc(right);
  EXPECT_EQ(routed, (std::vector<std::string>{"leftdown 10 20", "leftdouble 10 20", "move 10 20",
                                              "rightdown 3 4", "move 3 4"}));
  OrinWinProc(Make(plat::MessageKind::LButtonDown));
  EXPECT_TRUE(plat::HasMouseCapture());
  OrinWinProc(Make(plat::MessageKind::LButtonUp));
  EXPECT_FALSE(plat::HasMouseCapture());
}

TEST_F(OrinWinProcTest, InactiveCursorStopsMouseInput) {
  OrinInterface::GetCurrentCursor()->SetActive(false);
  OrinWinProc(Make(plat::MessageKind::LButtonDown));
  OrinWinProc(Make(plat::MessageKind::MouseMove));
  EXPECT_TRUE(routed.empty());
}

TEST_F(OrinWinProcTest, TimerArrivingDuringATimerIsDropped) {
  const plat::Message tick = Make(plat::MessageKind::Timer);
  application.nested = &tick;
  EXPECT_EQ(OrinWinProc(tick), 0);
  EXPECT_EQ(application.calls, (std::vector<std::string>{"tick"}));
}

TEST_F(OrinWinProcTest, ScreenModeSwitchesOnlyAfterTheStartupLoad) {
  std::vector<int> applied;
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
  ASSERT_TRUE(xGetPlatform()->SetResolution(5, true));  // 640 x 480 on a 1024 x 768 layout
  int x = 320;
  int y = 479;
  xScaleMouseToVirtual(&x, &y);
  EXPECT_EQ(x, 512);
  EXPECT_EQ(y, 766);
}

TEST_F(OrinWinProcTest, PointerShowsOnlyAVisibleCurrentCursor) {
  EXPECT_EQ(OrinWinProc(Make(plat::MessageKind::SetCursor)), 1);
  EXPECT_TRUE(world.window().cursorShown());
  OrinInterface::GetCurrentCursor()->SetVisible(false);
  EXPECT_EQ(OrinWinProc(Make(plat::MessageKind::SetCursor)), 1);
  EXPECT_FALSE(world.window().cursorShown());
  OrinInterface::SetCurrentCursor(boost::shared_ptr<Cursor>());
  OrinWinProc(Make(plat::MessageKind::SetCursor));
  EXPECT_FALSE(world.window().cursorShown());
}
