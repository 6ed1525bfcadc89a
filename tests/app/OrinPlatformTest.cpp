#include "app/OrinPlatform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <boost/make_shared.hpp>
#include <new>

#include "app/OrinApplication.h"
#include "audio/SoundSystem.h"
#include "compat/d3dx9/DdsReader.h"
#include "foundation/Debug.h"
#include "foundation/SettingsRegistry.h"
#include "net/CommsSystem.h"
#include "options/OptionsManager.h"
#include "render2d/ParticleRenderer.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/FreshPlatform.h"
#include "tests/audio/RecordingSoundSystem.h"
#include "tests/foundation/SingletonDouble.h"
#include "ui/Desktop.h"
#include "ui/TimerMenu.h"
#include "zorn/GraphicsGlobals.h"
#include "zorn/OrinGraphics.h"
#include "zorn/Resolutions.h"

using apptest::FakeNow;

namespace {

// Records what the main loop asks of the application; quits after a number of frames.
class LoopApplication : public OrinApplication {
 public:
  LoopApplication() : OrinApplication(ApplicationSettings(cString(u"Vantrell"))) {}
  void OnFrame() override {
    m_frameTimes.push_back(xGetGameClock().GetTime());
    m_presentsAtFrame.push_back(Presents());
    if (m_onFrame) m_onFrame(static_cast<int>(m_frameTimes.size()));
    if (static_cast<int>(m_frameTimes.size()) >= m_frameLimit) xGetPlatform()->Quit(m_exitCode);
  }
  void OnTick(int) override {
    ++m_ticks;
    // The posted ticks move the clock; later ones (the input service's 50 ms timer)
    // must not, or a tick would always be due and no turn would be idle.
    if (m_ticks <= m_advancingTicks) FakeNow() += m_tickAdvance;
  }
  static int Presents() {
    IDirect3DDevice9* device = zorn::get_d3d_device();
    if (!device) return 0;
    std::vector<std::string> calls = plat::d3d9::RecordedCalls(device);
    return static_cast<int>(std::count_if(calls.begin(), calls.end(), [](const std::string& call) {
      return call.rfind("Present", 0) == 0;
    }));
  }

  std::vector<int32_t> m_frameTimes;
  std::vector<int> m_presentsAtFrame;
  std::function<void(int)> m_onFrame;
  int m_frameLimit = 3;
  int m_exitCode = 0;
  int m_ticks = 0;
  int m_advancingTicks = 3;
  uint32_t m_tickAdvance = 0;
};

class OrinPlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OrinPlatform::SetSleepFunction([this](uint32_t ms) {
      m_sleeps.push_back(ms);
      FakeNow() += ms;
    });
  }
  void TearDown() override {
    if (xGetPlatform()->IsInitialized()) xGetPlatform()->Shutdown();
    OrinPlatform::SetSleepFunction(nullptr);
  }
  int16_t InitializePlatform() {
    return xGetPlatform()->Initialize(nullptr, cString(u"Vantrell"), cString(u"Vantrell"),
                                      cString(u"vtrsave"), true, 5, 101);
  }
  // The display options as a fresh start-up finds them: no options, settings or menus of
  // an earlier start, and the screen file of the timed message menu that confirms a change.
  void FreshDisplayOptions() {
    SettingsRegistry::DestroyInstance();
    OptionsManager::DestroyInstance();
    TimerMenu::DestroyInstance();
    cDesktop::DestroyInstance();
    apptest::WriteFile(m_world.data() + "/Assets/Screens/TimerMenu.xml",
                       R"(<Menu modal="yes"><String name="str_heading"/>)"
                       R"(<String name="str_message"/></Menu>)");
  }
  // The end of a case that began with FreshDisplayOptions: the platform shut down and the
  // options, their settings and the timed message menu dropped.
  void EndDisplayOptions() {
    xGetPlatform()->Shutdown();
    TimerMenu::DestroyInstance();
    OptionsManager::DestroyInstance();
    SettingsRegistry::DestroyInstance();
  }
  // A fresh window layer (no frame seen yet) and adapter on a 1366 x 768 display whose
  // top `panel` rows a panel takes, where a window manager puts the frame round windows
  // (all 0: none).
  plat::NullWindowBackend& InstallDisplayOf1366(int panel, int top, int left, int bottom,
                                                int right) {
    plat::NullWindowBackend& window = plat::InstallNullWindowBackend();
    window.SetScreenSize(1366, 768);
    window.SetUsableSize(1366, 768 - panel, 0, panel);
    window.SetWindowManagerFrame(top, left, bottom, right);
    plat::d3d9::NullAdapterSetup setup = plat::d3d9::DefaultNullAdapterSetup();
    setup.desktopMode = D3DDISPLAYMODE{1366, 768, 60, D3DFMT_X8R8G8B8};
    setup.modes = {D3DDISPLAYMODE{1024, 768, 60, D3DFMT_X8R8G8B8},
                   D3DDISPLAYMODE{1366, 768, 60, D3DFMT_X8R8G8B8}};
    plat::d3d9::SetNullAdapterSetup(setup);
    return window;
  }
  void PostTimer() {
    plat::Message tick;
    tick.kind = plat::MessageKind::Timer;
    tick.window = xGetPlatform()->GetWindow();
    tick.timerId = 1;
    plat::PostMessage(tick);
  }

  apptest::ScratchWorld m_world;

  apptest::FreshPlatform m_platform;
  std::vector<std::string> m_soundCalls;
  testdouble::SingletonDouble<SoundSystem, RecordingSoundSystem> m_sound{&m_soundCalls};
  std::vector<uint32_t> m_sleeps;
};

}  // namespace

TEST_F(OrinPlatformTest, MessageTurnsNeitherAdvanceTheClockNorRender) {
  LoopApplication application;
  ASSERT_EQ(InitializePlatform(), 0);
  application.m_tickAdvance = 900;
  xGetGameClock().Start();
  for (int i = 0; i < 3; ++i) PostTimer();
  xGetPlatform()->Run();

  ASSERT_GE(application.m_ticks, 3);
  ASSERT_EQ(application.m_frameTimes.size(), 3u);
  // 2700 ms passed during the message turns; the first idle turn adds at most 1000.
  EXPECT_EQ(application.m_frameTimes[0], 1000);
  // A frame is rendered after each frame hook, none on the message turns.
  EXPECT_EQ(application.m_presentsAtFrame, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(LoopApplication::Presents(), 3);
  EXPECT_TRUE(m_sleeps.empty());
}

TEST_F(OrinPlatformTest, InactiveWindowSleepsTwentyMillisecondsPerIdleTurn) {
  LoopApplication application;
  ASSERT_EQ(InitializePlatform(), 0);
  application.m_frameLimit = 4;
  application.m_onFrame = [&](int frame) {
    if (frame == 2) {
      plat::Message activate;
      activate.kind = plat::MessageKind::Activate;
      activate.window = xGetPlatform()->GetWindow();
      activate.active = false;
      plat::PostMessage(activate);
    }
  };
  xGetPlatform()->Run();
  // Frames 1 and 2 active; the deactivation is handled on a message turn; frames 3 and
  // 4 each sleep once before rendering (the fourth's sleep comes after its hook quits).
  EXPECT_EQ(m_sleeps, (std::vector<uint32_t>{20, 20}));
  EXPECT_FALSE(xGetPlatform()->IsActive());
  EXPECT_EQ(std::count(m_soundCalls.begin(), m_soundCalls.end(), "pause"), 1);
  EXPECT_FALSE(SoundSystem::GetInstance()->GetImpl().IsApplicationActive())
      << "the sound system refuses plays while the window is inactive";
}

TEST_F(OrinPlatformTest, EachIdleTurnStartsAFreshFrameOfParticleWork) {
  LoopApplication application;
  ASSERT_EQ(InitializePlatform(), 0);
  const std::vector<uint8_t> dds =
      plat::d3dx9::WriteDds(D3DFMT_A8R8G8B8, 1, 1, {std::vector<uint8_t>(4, 0xFF)});
  apptest::MakeFolders(m_world.data() + "/Particles");
  apptest::WriteFile(m_world.data() + "/Particles/dot.dds", std::string(dds.begin(), dds.end()));
  // Pools of 65,536 past 31 planes, each as many particle steps an update as one update
  // may do, as many as make a whole frame's particle steps.
  auto d = boost::make_shared<ParticleDescription>();
  d->texture = u"Particles/dot.dds";
  d->maxParticles = d->numToRelease = kMaxParticlePool;
  d->releaseInterval = d->lifeCycle = 1000000;
  for (int i = 0; i < 31; ++i) {
    auto plane = boost::make_shared<CollisionPlane>();
    plane->normal = orin::math::vector3f(0, 1, 0);
    plane->point = orin::math::vector3f(0, -100000, 0);
    d->collisionPlanes.push_back(plane);
  }
  static_assert(int64_t(kMaxParticlePool) * 32 == kMaxParticleUpdateWork, "a whole update");
  std::vector<boost::shared_ptr<ParticleSystem>> owned;
  std::vector<boost::weak_ptr<ParticleSystem>> systems;
  for (int64_t i = 0; i < kMaxParticleFrameWork / kMaxParticleUpdateWork; ++i) {
    owned.push_back(boost::make_shared<ParticleSystem>(d));
    ASSERT_FALSE(owned.back()->finished);
    systems.push_back(owned.back());
  }
  ParticleRenderer* renderer = ParticleRenderer::GetInstance();
  std::vector<int64_t> before;
  std::vector<int64_t> after;
  application.m_onFrame = [&](int frame) {
    before.push_back(renderer->GetFrameWork());
    renderer->UpdateSystems(systems, owned[0]->startTime + uint32_t(frame) * 16);
    after.push_back(renderer->GetFrameWork());
  };
  xGetPlatform()->Run();
  EXPECT_EQ(before, (std::vector<int64_t>{0, 0, 0}));
  EXPECT_EQ(after, std::vector<int64_t>(3, kMaxParticleFrameWork));
  for (const auto& system : owned) EXPECT_EQ(system->liveCount, uint32_t(kMaxParticlePool));
}

TEST_F(OrinPlatformTest, EveryTurnTicksTheNetworkAndUpdatesSound) {
  LoopApplication application;
  application.m_frameLimit = 2;
  const int ticksBefore = CommsSystem::GetInstance()->GetTickCount();
  for (int i = 0; i < 2; ++i) PostTimer();
  xGetPlatform()->Run();
  // Two message turns and two idle turns, then one more network tick after the loop.
  EXPECT_EQ(CommsSystem::GetInstance()->GetTickCount() - ticksBefore, 5);
  EXPECT_EQ(std::count(m_soundCalls.begin(), m_soundCalls.end(), "update"), 4);
}

TEST_F(OrinPlatformTest, QuitKeepsTheFirstExitCode) {
  xGetPlatform()->Quit(7);
  xGetPlatform()->Quit(9);
  EXPECT_TRUE(xGetPlatform()->IsQuitting());
  EXPECT_EQ(xGetPlatform()->GetExitCode(), 7);
  EXPECT_EQ(plat::PumpMessage(), plat::PumpResult::Quit);
}

TEST_F(OrinPlatformTest, QuitAfterTheWindowClosedLeavesExitCodeZero) {
  LoopApplication application;
  ASSERT_EQ(InitializePlatform(), 0);
  plat::DestroyWindow(xGetPlatform()->GetWindow());
  EXPECT_TRUE(xGetPlatform()->IsQuitting());
  xGetPlatform()->Quit(5);
  EXPECT_EQ(xGetPlatform()->GetExitCode(), 0);
}

TEST_F(OrinPlatformTest, QuitDuringAStepIsPostedAgainForTheMainLoop) {
  LoopApplication application;
  xGetPlatform()->Quit(0);
  EXPECT_EQ(plat::PumpMessage(), plat::PumpResult::Quit);  // someone else took the first one
  xGetPlatform()->Step();
  EXPECT_EQ(plat::PumpMessage(), plat::PumpResult::Quit);
  EXPECT_TRUE(application.m_frameTimes.empty());
}

TEST_F(OrinPlatformTest, AQuitTakenByAnotherPumpCallerStillEndsTheMainLoop) {
  // A quit from the system with no window to close is posted alone; a step (the network
  // waiting on the pump) takes it before the loop's test.
  LoopApplication application;
  application.m_frameLimit = 5;
  application.m_onFrame = [](int frame) {
    if (frame != 1) return;
    plat::PostQuitMessage(0);
    xGetPlatform()->Step();
  };
  PostTimer();
  xGetPlatform()->Run();
  EXPECT_EQ(application.m_frameTimes.size(), 1u);
  EXPECT_TRUE(xGetPlatform()->IsQuitting());
}

// The game quitting while a new window mode waits for the player's word (the options
// screen applied and saved it): the main loop's end refuses it, so that the settings the
// next start reads hold the mode and row from before, whether the window closed or the
// quit came from a script.
TEST_F(OrinPlatformTest, AQuitWhileANewDisplayModeAwaitsItsConfirmationRefusesIt) {
  for (const bool windowClosed : {true, false}) {
    SCOPED_TRACE(windowClosed ? "the window closed" : "a script's quit");
    apptest::FreshPlatform platform;
    FreshDisplayOptions();
    LoopApplication application;
    application.m_frameLimit = 2;
    application.m_onFrame = [windowClosed](int frame) {
      if (frame != 1) return;
      if (windowClosed)
        plat::DestroyWindow(xGetPlatform()->GetWindow());
      else
        xGetPlatform()->Quit(0);
    };
    ASSERT_EQ(InitializePlatform(), 0);  // windowed, 640 x 480
    xGetPlatform()->SetScreenSwitchAllowed(true);
    OptionsManager* options = OptionsManager::GetInstance();
    const OptionsManager::Handle screen = options->GetOption(cString(u"screen"));
    ASSERT_FALSE(screen.expired());
    options->SelectOption(screen, cString(u"[SCREEN0]"));
    options->ApplySelection(screen);
    ASSERT_TRUE(options->Save());
    ASSERT_FALSE(xGetPlatform()->IsWindowed());
    ASSERT_TRUE(TimerMenu::GetInstance()->IsOpen());
    EXPECT_EQ(SettingsRegistry::GetInstance()->Read(cString(u"screen"), -1), 0);

    xGetPlatform()->Run();
    EXPECT_FALSE(TimerMenu::GetInstance()->IsOpen());
    // The next start reads the settings afresh.
    SettingsRegistry::DestroyInstance();
    EXPECT_EQ(SettingsRegistry::GetInstance()->Read(cString(u"screen"), -1), 1);
    EXPECT_EQ(SettingsRegistry::GetInstance()->Read(cString(u"resolution"), -1), 5);
    EndDisplayOptions();
  }
}

// A window manager frames the window a little after it shows, or leaves full screen (a
// title bar of 20 rows and a pixel on the other sides, as the frame arrives from the
// window layer): a window that then does not fit the display's usable area with its frame
// gives way to the largest row that does, which "resolution" holds as its choice and
// which the list no longer offers past; one that fits moves onto the area where it
// reaches past it. Without a window manager nothing changes.
TEST_F(OrinPlatformTest, AWindowManagersLateFrameShrinksOrMovesAWindowThatNoLongerFits) {
  const struct Case {
    const char* name;
    int panel;        // rows a panel takes at the top of the 1366 x 768 display
    bool frame;       // a window manager frames the window
    bool fullScreen;  // started full screen at the row, then windowed from the options
    int row;          // the row started at
    int settledRow;   // the row the window has once the frame is known
    int left, top;    // where its client area then starts
  } cases[] = {
      {"1366 x 768 windowed", 0, true, false, 18, 13, 1, 20},
      {"1024 x 768 windowed", 0, true, false, 11, 13, 1, 20},
      {"1280 x 720 windowed under a panel", 30, true, false, 13, 9, 1, 50},
      {"1366 x 768 from full screen", 0, true, true, 18, 13, 1, 20},
      {"640 x 480 windowed", 0, true, false, 5, 5, 1, 20},
      {"1366 x 768 windowed, no window manager", 0, false, false, 18, 18, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    apptest::FreshPlatform platform;
    FreshDisplayOptions();
    InstallDisplayOf1366(c.panel, c.frame ? 20 : 0, c.frame ? 1 : 0, c.frame ? 1 : 0,
                         c.frame ? 1 : 0);
    LoopApplication application;
    ASSERT_EQ(xGetPlatform()->Initialize(nullptr, cString(u"Vantrell"), cString(u"Vantrell"),
                                         cString(u"vtrsave"), !c.fullScreen, c.row, 101),
              0);
    ASSERT_EQ(xGetPlatform()->GetResolution(), c.row);
    xGetPlatform()->SetScreenSwitchAllowed(true);
    OptionsManager* options = OptionsManager::GetInstance();
    const OptionsManager::Handle screen = options->GetOption(cString(u"screen"));
    const OptionsManager::Handle resolution = options->GetOption(cString(u"resolution"));
    const auto label = [](int row) {
      return cString().Format(u"[%s]", cString(GetResolutionInfo(row).name));
    };
    xGetGraphics()->RenderFrame();  // the window shows with its first frame
    if (c.fullScreen) {
      while (plat::PumpMessage() != plat::PumpResult::Idle) {
      }
      options->SelectOption(screen, cString(u"[SCREEN1]"));
      options->ApplySelection(screen);
      ASSERT_TRUE(xGetPlatform()->IsWindowed());
      ASSERT_EQ(xGetPlatform()->GetResolution(), c.row) << "fits, while no frame is known";
      ASSERT_TRUE(TimerMenu::GetInstance()->IsOpen());
    }
    while (plat::PumpMessage() != plat::PumpResult::Idle) {
    }
    EXPECT_EQ(xGetPlatform()->GetResolution(), c.settledRow);
    const plat::Rect rect = plat::GetWindowRect(xGetPlatform()->GetWindow());
    EXPECT_EQ(rect.right - rect.left, GetResolutionInfo(c.settledRow).width);
    EXPECT_EQ(rect.left, c.left);
    EXPECT_EQ(rect.top, c.top);
    EXPECT_LE(rect.bottom + (c.frame ? 1 : 0), 768) << "the frame's bottom on the display";
    const boost::shared_ptr<Option> chosen = resolution.lock();
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->GetItemLabel(chosen->GetSelectionIndex()), label(c.settledRow));
    EXPECT_EQ(chosen->GetItemLabel(chosen->GetAppliedIndex()), label(c.settledRow));
    // Options again offers neither 1228 x 768 nor 1366 x 768 where the frame leaves no room.
    for (int row : {17, 18}) {
      int item = 0;
      while (item < chosen->GetItemCount() && chosen->GetItemLabel(item) != label(row)) ++item;
      EXPECT_EQ(chosen->IsValid(item), c.settledRow == 18) << label(row).ToUTF8();
    }
    if (c.fullScreen) {
      // Kept, the mode and the row that fits are what the next start reads.
      TimerMenu::GetInstance()->OnButton(0, 0, 0);
      SettingsRegistry::DestroyInstance();
      EXPECT_EQ(SettingsRegistry::GetInstance()->Read(cString(u"screen"), -1), 1);
      EXPECT_EQ(SettingsRegistry::GetInstance()->Read(cString(u"resolution"), -1), c.settledRow);
    }
    EndDisplayOptions();
  }
}

// The window manager's frame changes while a change of the display waits for its
// confirmation (its title bar grows from 20 rows to 60 on the 1366 x 768 display), and the
// change is refused: the row and mode from before come back, and a window of that row
// which no longer fits with the frame of now gives way to the largest that does, as any
// window does when its frame changes.
TEST_F(OrinPlatformTest, ARefusedChangeBringsBackAWindowThatFitsTheFrameOfNow) {
  const struct Case {
    const char* name;
    bool fullScreen;  // started full screen, else windowed
    int row;          // the row started at
    bool toWindowed;  // the change: to a window at the row in effect, else to row 9
    int grownTop;     // the frame's top while the question is open
    int restoredRow;  // the row once the change is refused
    bool restoredWindowed;
  } cases[] = {
      {"1280 x 720 window to 800 x 600, the frame grows", false, 13, false, 60, 9, true},
      {"1280 x 720 window to 800 x 600, the frame stays", false, 13, false, 20, 13, true},
      {"full screen to a window, the frame grows", true, 18, true, 60, 18, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    apptest::FreshPlatform platform;
    FreshDisplayOptions();
    plat::NullWindowBackend& window = InstallDisplayOf1366(0, 20, 1, 1, 1);
    LoopApplication application;
    ASSERT_EQ(xGetPlatform()->Initialize(nullptr, cString(u"Vantrell"), cString(u"Vantrell"),
                                         cString(u"vtrsave"), !c.fullScreen, c.row, 101),
              0);
    xGetPlatform()->SetScreenSwitchAllowed(true);
    xGetGraphics()->RenderFrame();  // the window shows with its first frame
    while (plat::PumpMessage() != plat::PumpResult::Idle) {
    }
    ASSERT_EQ(xGetPlatform()->GetResolution(), c.row);
    OptionsManager* options = OptionsManager::GetInstance();
    if (c.toWindowed) {
      const OptionsManager::Handle screen = options->GetOption(cString(u"screen"));
      options->SelectOption(screen, cString(u"[SCREEN1]"));
      options->ApplySelection(screen);
    } else {
      const OptionsManager::Handle resolution = options->GetOption(cString(u"resolution"));
      options->SelectOption(resolution,
                            cString().Format(u"[%s]", cString(GetResolutionInfo(9).name)));
      options->ApplySelection(resolution);
    }
    ASSERT_TRUE(TimerMenu::GetInstance()->IsOpen());
    while (plat::PumpMessage() != plat::PumpResult::Idle) {
    }
    window.SetWindowManagerFrame(c.grownTop, 1, 1, 1);
    while (plat::PumpMessage() != plat::PumpResult::Idle) {
    }
    TimerMenu::GetInstance()->OnButton(1, 0, 0);  // refused
    while (plat::PumpMessage() != plat::PumpResult::Idle) {
    }
    EXPECT_EQ(xGetPlatform()->IsWindowed(), c.restoredWindowed);
    EXPECT_EQ(xGetPlatform()->GetResolution(), c.restoredRow);
    if (c.restoredWindowed) {
      const plat::Rect rect = plat::GetWindowRect(xGetPlatform()->GetWindow());
      EXPECT_EQ(rect.right - rect.left, GetResolutionInfo(c.restoredRow).width);
      EXPECT_GE(rect.top, c.grownTop) << "the title bar on the display";
      EXPECT_LE(rect.bottom + 1, 768) << "the frame's bottom on the display";
    }
    EndDisplayOptions();
  }
}

// A script restores "resolution" at a row of its choosing (SetDefault and Restore through
// the options API, as the refusal of a change does): in a window framed by a window manager
// (a title bar of 20 rows on the 1366 x 768 display) a row whose window would reach past the
// display gives way to the largest that fits, which "resolution" then holds as its choice;
// a row that fits is taken as it is.
TEST_F(OrinPlatformTest, ARowRestoredByAScriptGivesWayWhereItsWindowWouldNotFit) {
  const struct Case {
    const char* name;
    int restored;  // the row the script restores
    int settled;   // the row the window then has
  } cases[] = {
      {"1920 x 1200, past the display", 23, 13},
      {"1366 x 768, past the display with its frame", 18, 13},
      {"800 x 600, fits", 9, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    apptest::FreshPlatform platform;
    FreshDisplayOptions();
    InstallDisplayOf1366(0, 20, 1, 1, 1);
    LoopApplication application;
    ASSERT_EQ(xGetPlatform()->Initialize(nullptr, cString(u"Vantrell"), cString(u"Vantrell"),
                                         cString(u"vtrsave"), true, 5, 101),
              0);
    xGetPlatform()->SetScreenSwitchAllowed(true);
    xGetGraphics()->RenderFrame();  // the window shows with its first frame
    while (plat::PumpMessage() != plat::PumpResult::Idle) {
    }
    OptionsManager* options = OptionsManager::GetInstance();
    const OptionsManager::Handle resolution = options->GetOption(cString(u"resolution"));
    options->SetDefault(resolution, OptionValue(c.restored));
    options->Restore(resolution);
    while (plat::PumpMessage() != plat::PumpResult::Idle) {
    }
    EXPECT_EQ(xGetPlatform()->GetResolution(), c.settled);
    const plat::Rect rect = plat::GetWindowRect(xGetPlatform()->GetWindow());
    EXPECT_EQ(rect.right - rect.left, GetResolutionInfo(c.settled).width);
    EXPECT_LE(rect.right + 1, 1366) << "the frame's right on the display";
    EXPECT_LE(rect.bottom + 1, 768) << "the frame's bottom on the display";
    const boost::shared_ptr<Option> chosen = resolution.lock();
    ASSERT_TRUE(chosen);
    const cString label = cString().Format(u"[%s]", cString(GetResolutionInfo(c.settled).name));
    EXPECT_EQ(chosen->GetItemLabel(chosen->GetSelectionIndex()), label);
    EXPECT_EQ(chosen->GetItemLabel(chosen->GetAppliedIndex()), label);
    EndDisplayOptions();
  }
}

TEST_F(OrinPlatformTest, AspectClassOfSizes) {
  struct Case {
    int width;
    int height;
    int aspectClass;
  } cases[] = {{1920, 1200, 4}, {1280, 720, 3}, {1280, 1024, 2},
               {720, 480, 0},   {1024, 768, 1}, {1366, 768, 1}};
  for (const Case& c : cases)
    EXPECT_EQ(xGetPlatform()->GetAspectClass(c.width, c.height), c.aspectClass);
  ASSERT_TRUE(xGetPlatform()->SetResolution(13, true));
  EXPECT_EQ(xGetPlatform()->GetAspectClass(0, 768), 3);
}

TEST_F(OrinPlatformTest, ResolutionRowSetsSizeAndLayoutSize) {
  ASSERT_TRUE(xGetPlatform()->SetResolution(14, true));
  EXPECT_EQ(xGetPlatform()->GetWidth(), 1280);
  EXPECT_EQ(xGetPlatform()->GetHeight(), 800);
  EXPECT_EQ(xGetPlatform()->GetVirtualRow(), 17);
  EXPECT_EQ(xGetPlatform()->GetVirtualWidth(), 1228);
  // The subsystems below the shell read the same through the published facts.
  EXPECT_EQ(xGetPlatformFacts(), xGetPlatform());
  EXPECT_EQ(xGetPlatformFacts()->GetResolution(), 14);
  EXPECT_EQ(xGetPlatformFacts()->GetClientWidth(), 1280);
  EXPECT_EQ(xGetPlatformFacts()->GetVirtualHeight(), 768);
}

TEST_F(OrinPlatformTest, UnknownResolutionReportsAndKeepsTheWholeState) {
  ASSERT_TRUE(xGetPlatform()->SetResolution(5, true));
  cDebugOutputCapture capture;
  EXPECT_FALSE(xGetPlatform()->SetResolution(40, true));
  EXPECT_TRUE(capture.Contains("Unknown resolution"));
  EXPECT_EQ(xGetPlatform()->GetResolution(), 5);
  EXPECT_EQ(xGetPlatform()->GetWidth(), 640);
  EXPECT_FALSE(xGetPlatform()->SetResolution(-3, false));
  EXPECT_EQ(xGetPlatform()->GetResolution(), 5);
}

TEST_F(OrinPlatformTest, WiiSafeAreaOnRowTenIsEightySevenPercentCentred) {
  LoopApplication application;
  xGetPlatform()->SetPlatformName(cString(u"wii"));
  xGetPlatform()->SetSafeAreaShown(true);
  ASSERT_EQ(xGetPlatform()->Initialize(nullptr, cString(u"Vantrell"), cString(u"Vantrell"),
                                       cString(u"vtrsave"), false, 10, 101),
            0);
  EXPECT_TRUE(xGetPlatform()->IsWindowed());  // any platform but "pc" runs windowed
  int16_t x, y, w, h;
  xGetPlatform()->GetSafeArea(&x, &y, &w, &h);
  // Row 10 lays out on row 18, 1366 x 768.
  const float width = 1366.0f * 0.87f;
  const float height = 768.0f * 0.87f;
  EXPECT_EQ(w, static_cast<int16_t>(width));
  EXPECT_EQ(h, static_cast<int16_t>(height));
  EXPECT_EQ(x, static_cast<int16_t>((1366.0f - width) * 0.5f));
  EXPECT_EQ(y, static_cast<int16_t>((768.0f - height) * 0.5f));
}

TEST_F(OrinPlatformTest, ATurnOutOfMemoryIsReportedAndTheLoopGoesOn) {
  LoopApplication application;
  application.m_frameLimit = 4;
  application.m_onFrame = [](int frame) {
    if (frame == 2) throw std::bad_alloc();
  };
  cDebugOutputCapture capture;
  xGetPlatform()->Run();
  EXPECT_EQ(application.m_frameTimes.size(), 4u);
  EXPECT_TRUE(capture.Contains("Out of memory in the main loop")) << capture.GetText();
  EXPECT_EQ(xGetPlatform()->GetExitCode(), 0);
}

TEST_F(OrinPlatformTest, TurnsOutOfMemoryInARowEndTheLoop) {
  LoopApplication application;
  application.m_frameLimit = 100;
  application.m_onFrame = [](int) { throw std::bad_alloc(); };
  cDebugOutputCapture capture;
  xGetPlatform()->Run();
  EXPECT_EQ(static_cast<int>(application.m_frameTimes.size()), OrinPlatform::kOutOfMemoryTurnLimit);
  EXPECT_EQ(xGetPlatform()->GetExitCode(), OrinPlatform::kOutOfMemoryExitCode);
  EXPECT_EQ(capture.CountAsserts(), OrinPlatform::kOutOfMemoryTurnLimit);
}
