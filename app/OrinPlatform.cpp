#include "app/OrinPlatform.h"

#include <chrono>
#include <new>
#include <thread>

#include "Platform/PC/Source/OrinGraphicsImpl.h"
#include "Platform/PC/Source/OrinWinProc.h"
#include "app/DisplayOptions.h"
#include "app/OrinApplication.h"
#include "audio/SoundSystem.h"
#include "foundation/ApplicationSettings.h"
#include "foundation/CheckedMath.h"
#include "foundation/Debug.h"
#include "net/CommsSystem.h"
#include "options/OptionsManager.h"
#include "render2d/OrinFontSystem.h"
#include "render2d/OrinSprite.h"
#include "render2d/ParticleRenderer.h"
#include "script/LuaHost.h"
#include "ui/Cursor.h"
#include "ui/Desktop.h"
#include "ui/KeyTranslation.h"
#include "ui/OrinInterface.h"
#include "zorn/OrinGraphics.h"
#include "zorn/Resolutions.h"

// The platform's helper object: nothing to hold on this platform.
class OrinPlatformImpl {
 public:
  int FinishInitialize() { return 0; }
};

namespace {

OrinPlatform g_platform;
OrinPlatform* g_current = nullptr;

std::function<void(uint32_t)>& SleepFunction() {
  static std::function<void(uint32_t)> sleep;
  return sleep;
}

void Sleep(uint32_t milliseconds) {
  if (SleepFunction()) {
    SleepFunction()(milliseconds);
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }
}

}  // namespace

OrinPlatform* xGetPlatform() { return g_current ? g_current : &g_platform; }

OrinPlatform* OrinPlatform::ExchangeInstance(OrinPlatform* platform) {
  OrinPlatform* previous = xGetPlatform();
  g_current = platform;
  OrinPlatform* current = xGetPlatform();
  xPublishPlatformFacts(current);
  xSetGraphics(current->m_graphics);
  return previous;
}

void OrinPlatform::SetSleepFunction(std::function<void(uint32_t)> sleep) {
  SleepFunction() = std::move(sleep);
}

// The process's own object publishes its facts as it is built, before the entry point
// runs; an object made later (a test's) is published by ExchangeInstance.
OrinPlatform::OrinPlatform() : m_impl(new OrinPlatformImpl()) {
  if (this == &g_platform) xPublishPlatformFacts(this);
}

OrinPlatform::~OrinPlatform() {
  m_quit = true;
  // The process's own object is destroyed among the exit handlers, after the
  // function-local statics that a shutdown would use: a process that ends
  // without its shutdown (exit from a library) leaves the rest to the system.
  if (m_initialized && this != &g_platform) Shutdown();
  delete m_impl;
  m_impl = nullptr;
}

void OrinPlatform::SetPlatformName(const cString& name) {
  m_platformName = name;
  xSetPlatformName(name);
}

int16_t OrinPlatform::Initialize(void* module, const cString& applicationName,
                                 const cString& windowTitle, const cString& saveExtension,
                                 bool windowed, int resolution, int16_t iconId) {
  if (m_initialized) return 1;
  m_module = module;
  m_applicationName = applicationName;
  m_windowTitle = windowTitle;
  m_saveExtension = saveExtension;
  xUpdateWindowMetrics(0);
  if (m_platformName != cString(u"pc")) windowed = true;
  SetResolution(resolution, true);
  m_windowed = windowed;

  OrinGraphicsImpl* graphics = new (std::nothrow) OrinGraphicsImpl();
  if (!graphics) return 2;
  // The scene device comes after the display options, whose restore may change the row
  // before any device object exists (see CreateSceneDevice).
  graphics->DeferSceneDevice(true);
  m_graphics = graphics;
  xSetGraphics(m_graphics);
  int16_t result = m_graphics->Initialise(resolution, iconId);
  if (result != 0) return result;
  DisplayOptions::RegisterDisplayOptions();
  graphics->CreateSceneDevice();

  const int depth = m_graphics->GetDesktopDepth();
  if (depth >= 0 && depth <= 3) m_depthClass[depth] = true;

  OptionsManager* options = OptionsManager::GetInstance();
  if (OptionsManager::Handle option = options->GetOption(cString(u"resolution"));
      !option.expired()) {
    options->SelectOption(option, cString().Format(u"[%s]", GetResolutionName(m_resolution)));
  }
  if (OptionsManager::Handle option = options->GetOption(cString(u"screen")); !option.expired()) {
    options->SelectOption(option, cString().Format(u"[SCREEN%d]", m_windowed ? 1 : 0));
  }

  result = static_cast<int16_t>(OrinInterface::Initialize(m_window));
  if (result != 0) return result;
  ClearKeyboardState();
  xUpdateWindowMetrics(1);
  ComputeSafeArea();
  CreateParticleObjects();
  m_impl->FinishInitialize();
  m_initialized = true;
  return 0;
}

void OrinPlatform::CreateParticleObjects() {
  if (!ParticleRenderer::GetInstance()->CreateDeviceObjects()) {
    xDebugPrintf("the particle renderer's device objects could not be made\n");
  }
}

void OrinPlatform::ComputeSafeArea() {
  if (!m_safeAreaShown || m_platformName == cString(u"pc")) return;
  const float w = static_cast<float>(m_virtualWidth);
  const float h = static_cast<float>(m_virtualHeight);
  float w2;
  float h2;
  if (m_platformName == cString(u"xbox360")) {
    w2 = w * 0.9f;
    h2 = h * 0.9f;
  } else if (m_platformName == cString(u"wii")) {
    if (m_resolution == 10) {
      w2 = w * 0.87f;
      h2 = h * 0.87f;
    } else {
      w2 = w * 0.84f;
      h2 = h * 0.8f;
    }
  } else {
    return;
  }
  m_safeArea[0] = checked::FloatToInt16((w - w2) * 0.5f);
  m_safeArea[1] = checked::FloatToInt16((h - h2) * 0.5f);
  m_safeArea[2] = checked::FloatToInt16(w2);
  m_safeArea[3] = checked::FloatToInt16(h2);
}

int OrinPlatform::Run() {
  SoundSystem* sound = SoundSystem::GetInstance();
  CommsSystem* comms = CommsSystem::GetInstance();
  // Turns in a row that ran out of memory; the loop gives up after a few.
  int outOfMemoryTurns = 0;
  while (!m_quit) {
    try {
      const int pumped = xPumpMessage();
      if (pumped == 2) break;
      if (pumped == 1) {
        xGetGameClock().Update();
        if (ParticleRenderer::HasInstance()) ParticleRenderer::GetInstance()->BeginFrame();
        if (OrinApplication* application = xGetApplication()) application->OnFrame();
        if (!m_active) Sleep(20);
        if (m_graphics) m_graphics->RenderFrame();
      }
      comms->Tick(true);
      sound->Update();
      outOfMemoryTurns = 0;
    } catch (const std::bad_alloc& failure) {
      // Reported, and the scripts' garbage given back, before the next turn.
      xAssertFailedF("false", "Out of memory in the main loop (%s)", failure.what());
      LuaHost::CollectGarbage();
      if (++outOfMemoryTurns >= kOutOfMemoryTurnLimit) {
        xDebugPrintf("Giving up after %d turns out of memory\n", outOfMemoryTurns);
        m_quit = true;
        m_exitCode = kOutOfMemoryExitCode;
      }
    }
  }
  // The game quits (its window closed, or a script or the loop itself ended it): a change
  // of the display still waiting for the player's word is refused, so that the next
  // start opens the mode the player had before it.
  DisplayOptions::RefuseOpenConfirmation();
  comms->Tick(true);
  return 0;
}

int OrinPlatform::Step() {
  if (m_quit) {
    plat::PostQuitMessage(0);
    return 0;
  }
  xGetGameClock().Update();
  if (ParticleRenderer::HasInstance()) ParticleRenderer::GetInstance()->BeginFrame();
  const int pumped = xPumpMessage();
  if (pumped != 2) {
    if (pumped == 1 && m_active && m_graphics) m_graphics->RenderFrame();
    CommsSystem::GetInstance()->Tick(false);
    SoundSystem::GetInstance()->Update();
  }
  return 0;
}

void OrinPlatform::Quit(int exitCode) {
  if (m_quit) return;
  m_quit = true;
  m_exitCode = exitCode;
  plat::PostQuitMessage(0);
}

int OrinPlatform::Shutdown() {
  cDesktop::GetInstance()->CloseAllMenus(cDesktop::WhatStays::kTakenOff);
  OrinInterface::Shutdown();
  if (ParticleRenderer::HasInstance()) ParticleRenderer::GetInstance()->ReleaseDeviceObjects();
  xGetFontSystem()->UnloadAllFonts();
  if (m_graphics) {
    m_graphics->Shutdown();
    if (xGetGraphics() == m_graphics) xSetGraphics(nullptr);
    delete m_graphics;
    m_graphics = nullptr;
  }
  m_window = nullptr;
  m_initialized = false;
  CommsSystem::DestroyInstance();
  // The quit that ended the game (posted by Quit, or by the window's end) stays on the
  // thread's queue: the loop ends by its flag and never pumps it. It is the game's own,
  // and a later game on this thread would otherwise end at its first turn.
  plat::TakeQuitMessage();
  return 0;
}

bool OrinPlatform::SetResolution(int row, bool now) {
  if (!now) {
    if (row == m_resolution) return true;
    if (!SetResolution(row, true)) return false;
    return !m_graphics || m_graphics->ApplyResolution() == 0;
  }
  return RecordResolution(row);
}

void OrinPlatform::SetWindowed(bool windowed) {
  if (!m_initialized || !m_graphics) return;
  if (windowed && !m_windowed) {
    if (m_graphics->SetWindowed() == 0) m_windowed = true;
  } else if (!windowed && m_windowed) {
    if (m_graphics->SetFullscreen() == 0) m_windowed = false;
  }
}

bool OrinPlatform::IsResolutionSupported(int row) const {
  return OrinGraphics::IsResolutionSupported(row);
}

void OrinPlatform::SetFPSShown(bool shown) {
  m_fpsShown = shown;
  m_fpsTimer.Start();
}

void OrinPlatform::UpdateFPS() {
  ++m_fpsFrames;
  m_fpsTimer.Update();
  if (m_fpsTimer.GetTime() > 1000) {
    xDebugTrace("FPS : %d", m_fpsFrames);
    m_fpsFrames = 0;
    m_fpsTimer.Start();
  }
}

void OrinPlatform::UpdateCursorPos() {
  int32_t x = 0;
  int32_t y = 0;
  plat::GetCursorPosition(m_window, &x, &y);
  if (x != m_lastCursorX || y != m_lastCursorY) {
    m_lastCursorX = static_cast<int16_t>(x);
    m_lastCursorY = static_cast<int16_t>(y);
    xDebugTrace("Cursor : %d, %d", x, y);
  }
}

bool OrinPlatform::GetDepthClass(int depthClass) const {
  return depthClass >= 0 && depthClass <= 3 && m_depthClass[depthClass];
}

void OrinPlatform::BeginSprites() { xGetSpriteBatcher()->BeginBatch(); }

void OrinPlatform::EndSprites() { xGetSpriteBatcher()->EndBatch(); }

void OrinPlatform::OpenURL(const cString&) {}
