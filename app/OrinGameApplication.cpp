#include "app/OrinGameApplication.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <utility>

extern "C" {
#include <lua.h>
}

#include <boost/bind/bind.hpp>

#include "app/OrinPlatform.h"
#include "audio/SoundSystem.h"
#include "compat/window/Window.h"
#include "foundation/Debug.h"
#include "foundation/FileSystem.h"
#include "foundation/Logger.h"
#include "foundation/SettingsRegistry.h"
#include "foundation/TextLibrary.h"
#include "foundation/Timer.h"
#include "game/BuiltinEvents.h"
#include "game/EventManager.h"
#include "game/GameEvent.h"
#include "game/GameObjectManager.h"
#include "loading/OrinLoadingScreen.h"
#include "menus/ConversationMenuDefinition.h"
#include "net/CommsSystem.h"
#include "options/OptionParser.h"
#include "render2d/AssetSystem.h"
#include "render2d/Font.h"
#include "render2d/OrinFontSystem.h"
#include "render2d/ParticleRenderer.h"
#include "script/LuaCallbacks.h"
#include "script/LuaConstructorGuard.h"
#include "script/LuaConverters.h"
#include "script/LuaHost.h"
#include "scriptapi/ScriptApiHubs.h"
#include "ui/Desktop.h"
#include "ui/MenuAssetLibrary.h"
#include "ui/OrinInterface.h"
#include "world/FXContainerManager.h"
#include "zorn/GraphicsGlobals.h"
#include "zorn/OrinGraphics.h"
#include "zorn/Resolutions.h"
#include "zorn/texture_cache.h"

namespace {

enum GameOption {
  OPTION_PLATFORM,
  OPTION_RESOLUTION,
  OPTION_DEBUG,
  OPTION_SHOWFPS,
  OPTION_SHOWCURSORPOS,
  OPTION_SHOWSAFEAREA,
  OPTION_DEBUGCOMMSDELAY
};

const OptionDef kGameOptions[] = {
    {OPTION_PLATFORM, u"-p", OptionParser::kOneArgument},
    {OPTION_PLATFORM, u"-platform", OptionParser::kOneArgument},
    {OPTION_RESOLUTION, u"-r", OptionParser::kOneArgument},
    {OPTION_RESOLUTION, u"-resolution", OptionParser::kOneArgument},
    {OPTION_DEBUG, u"-d", OptionParser::kNoArgument},
    {OPTION_DEBUG, u"-debug", OptionParser::kNoArgument},
    {OPTION_SHOWFPS, u"-showfps", OptionParser::kNoArgument},
    {OPTION_SHOWCURSORPOS, u"-showcursorpos", OptionParser::kNoArgument},
    {OPTION_SHOWSAFEAREA, u"-showsafearea", OptionParser::kNoArgument},
    {OPTION_DEBUGCOMMSDELAY, u"-debugcommsdelay", OptionParser::kList},
    {-1, nullptr, 0},
};

int EnvironmentNumber(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::atoi(value) : 0;
}

bool IsQuitting() { return xGetPlatform()->IsQuitting(); }

// Ends an unattended run as closing its window does.
void PostClose() {
  plat::Message close;
  close.kind = plat::MessageKind::Close;
  close.window = xGetPlatform()->GetWindow();
  plat::PostMessage(close);
}

uint32_t Elapsed(uint32_t since) { return cTimer::GetSystemTime() - since; }

// A new Lua table of the arguments, the program path first, on the stack top.
luabind::object ArgumentTable(lua_State* L, int argc, const char16_t** argv) {
  luabind::object table = luabind::newtable(L);
  for (int index = 0; index < argc; ++index) table[index + 1] = cString(argv[index]);
  return table;
}

bool IsGlobalFunction(lua_State* L, const char* name) {
  lua_getglobal(L, name);
  const bool isFunction = lua_type(L, -1) == LUA_TFUNCTION;
  lua_pop(L, 1);
  return isFunction;
}

// The frame, tick and draw globals are called only when a script defined them.
void CallIfFunction(const char* name, int32_t time) {
  lua_State* L = s_luaState;
  if (!L) return;
  const bool isFunction = IsGlobalFunction(L, name);
  // Called every frame: an error repeated on every call is written once and counted.
  LuaFrameCallbackScope frame;
  if (isFunction) CallLuaGlobalVoid(L, name, time);
}

using LoadStep = void (*)();

// The start-up load's steps on the loading screen's worker, in order; the longer ones
// log what they took.
const LoadStep kLoadSteps[] = {
    [] {
      const cString fontFile =
          cString().Format(u"%s/Font.xml", TextLibrary::GetInstance()->GetLanguageName());
      const uint32_t start = cTimer::GetSystemTime();
      if (!xGetFontSystem()->LoadFontFile(fontFile))
        xAssertFailedF("false", "No Font File %s", fontFile.ToAnsi().c_str());
      xDebugPrintf("loading %s took %d ms \n", fontFile.ToAnsi().c_str(), int(Elapsed(start)));
    },
    [] {
      const uint32_t start = cTimer::GetSystemTime();
      xAddAssetFile(cString(u"Assets/Assets.xml"));
      xDebugPrintf("loading Assets.xml took %d ms \n", int(Elapsed(start)));
    },
    [] {
      const uint32_t start = cTimer::GetSystemTime();
      AddAssetGroupFile(cString(u"Assets/AssetGroups.xml"));
      xDebugPrintf("loading AssetGroups.xml took %d ms \n", int(Elapsed(start)));
    },
    [] {
      const uint32_t start = cTimer::GetSystemTime();
      xResolveAllAssets();
      xDebugPrintf(" resolving assets took %d ms \n", int(Elapsed(start)));
    },
    [] { TextLibrary::GetInstance()->AddStringFile(cString(u"GameText.xml")); },
    [] { ConversationMenuDefinition::GetInstance()->Load(cString(u"Assets/ConvDef.xml")); },
    [] {
      const uint32_t start = cTimer::GetSystemTime();
      AssetSystem::GetInstance()->PreloadAll();
      xDebugPrintf(" precaching assets took %d ms \n", int(Elapsed(start)));
    },
    [] {
      const uint32_t start = cTimer::GetSystemTime();
      xLoadParticleDirectory(cString(u"Assets/Particles"));
      xDebugPrintf(" loading particles took %d ms \n", int(Elapsed(start)));
    },
};

}  // namespace

OrinGameApplication::OrinGameApplication(const ApplicationSettings& settings)
    : OrinApplication(settings) {}

OrinGameApplication::~OrinGameApplication() = default;

void OrinGameApplication::ParseCommandLine(int argc, const char16_t** argv) {
  OrinPlatform* platform = xGetPlatform();
  OptionParser parser;
  if (!parser.Init(kGameOptions, argc, argv, 0)) return;
  while (parser.Next()) {
    if (parser.GetError() != OptionParser::kOk) continue;
    switch (parser.GetOptionId()) {
      case OPTION_RESOLUTION:
        if (platform->GetPlatformName() == cString(u"pc")) {
          const cString name(parser.GetArgument());
          for (int row = 0; row < kResolutionCount; ++row) {
            if (GetResolutionName(row) == name) {
              m_startResolution = static_cast<int16_t>(row);
              break;
            }
          }
        }
        break;
      case OPTION_DEBUG:
        platform->SetDebugFlag(true);
        platform->SetSafeAreaShown(true);
        platform->SetFPSShown(true);
        platform->SetCursorPosShown(true);
        break;
      case OPTION_SHOWFPS:
        platform->SetFPSShown(true);
        break;
      case OPTION_SHOWCURSORPOS:
        platform->SetCursorPosShown(true);
        break;
      case OPTION_SHOWSAFEAREA:
        platform->SetSafeAreaShown(true);
        break;
      default:
        break;
    }
  }
}

// The start-up's steps before the loading screen, in order.
const OrinGameApplication::Step OrinGameApplication::kStartupSteps[] = {
    [](OrinGameApplication&) { OrinApplication::StartSoundSystem(); },
    [](OrinGameApplication& game) { game.ScriptStateStep(); },
    [](OrinGameApplication& game) { game.StartupScriptStep(); },
    [](OrinGameApplication& game) { game.ServicesStep(); },
    [](OrinGameApplication& game) { game.PreloadStep(); },
    [](OrinGameApplication& game) { game.StartGameStep(); },
};

int OrinGameApplication::Initialize(void* module, int argc, const char16_t** argv) {
  m_ending = false;
  m_startupScriptRun = false;
  xGetGameClock().Start();
  LuaHost::DestroyInstance();
  OrinApplication::Initialize(module, argc, argv);
  TextLibrary* text = TextLibrary::GetInstance();
  if (text->GetLanguage() == LANGUAGE_NONE) text->SetLanguage(LANGUAGE_ENGLISH);

  SettingsRegistry* settings = SettingsRegistry::GetInstance();
  m_startResolution = static_cast<int16_t>(
      settings->Read(cString(u"resolution"), OrinGraphics::ChooseDefaultResolution(-1)));
  const bool windowed = settings->Read(cString(u"screen"), 0) != 0;
  // Scripts' memory budget in megabytes; a value below 1 keeps the default.
  const int scriptMegabytes = settings->Read(cString(u"ScriptMemoryBudget"), 0);
  LuaHost::SetMemoryBudget(scriptMegabytes > 0 ? std::size_t(scriptMegabytes) << 20
                                               : LuaHost::kDefaultMemoryBudget);
  // The texture cache's capacity in KB (model and beam textures), before anything loads; a
  // value below 1 keeps the default, one past the cache's 24 bits of KB is held there.
  const int textureKilobytes = settings->Read(cString(u"TextureCacheSize"), 0);
  if (textureKilobytes > 0)
    zorn::caching::set_texture_cache_size(uint32_t(std::min(textureKilobytes, 0xFFFFFF)));
  ParseCommandLine(argc, argv);
  // A window is made only of a size that fits the desktop's usable area (a window taller or
  // wider than it has parts off the screen): a row that does not (one kept from a larger
  // display, or asked for by "-r") gives way to the largest that does.
  if (windowed && xGetWindowMetrics().screenWidth > 0 &&
      !OrinGraphics::IsWindowFitting(m_startResolution)) {
    const int fitting = OrinGraphics::LargestFittingWindow();
    xGetLogger().Print(u"A window of %s does not fit the desktop: %s instead\n",
                       GetResolutionName(m_startResolution), GetResolutionName(fitting));
    m_startResolution = static_cast<int16_t>(fitting);
  }
  text->AddStringFile(cString(u"PlatformText.xml"));

  OrinPlatform* platform = xGetPlatform();
  const ApplicationSettings identity = GetApplicationSettings();
  const int16_t result =
      platform->Initialize(module, identity.GetApplicationName(), identity.GetWindowTitle(),
                           identity.GetSaveExtension(), windowed, m_startResolution, 101);
  if (result != 0) {
    xGetLogger().Print(u"Error opening orin\n");
    return result;
  }
  xGetLogger().Print(u"%s started\n", identity.GetApplicationName());

  m_loaded = false;
  m_frames = 0;
  m_frameLimit = EnvironmentNumber("VANTRELL_FRAME_LIMIT");
  m_screenshotFrame = EnvironmentNumber("VANTRELL_SCREENSHOT_FRAME");
  m_screenshotTime = EnvironmentNumber("VANTRELL_SCREENSHOT_TIME");
  m_timeLimit = EnvironmentNumber("VANTRELL_TIME_LIMIT");
  const char* request = std::getenv("VANTRELL_SCREENSHOT_REQUEST");
  m_screenshotRequest = request ? request : "";
  m_argc = argc;
  m_argv = argv;

  // The steps scripts see, in their order; the loading screen opens after them, so that
  // the start-up script and OnStart find no menu open, and what the script mounts serves
  // the screen. A step that quits (a start-up script's exit) ends the start-up: the load
  // that follows stops at once and the loop ends. A batch of the background loader that
  // the start-up script runs at its top level waits until the preload has read what its
  // screen shows (the start-up fonts and pictures), and opens before OnStart runs, in
  // front of the start-up load; one that OnStart runs opens at once.
  OrinLoadingScreen* screen = OrinLoadingScreen::GetInstance();
  screen->HoldRequests();
  for (const Step step : kStartupSteps) {
    if (IsQuitting()) break;
    if (step == kStartupSteps[std::size(kStartupSteps) - 1]) screen->ReleaseRequests();
    step(*this);
  }
  screen->ReleaseRequests();

  xGetLogger().Print(u"Begin load\n");
  OrinLoadingScreen::Show(
      cString(u"Assets/Screens/Loading.xml"), boost::bind(&OrinGameApplication::Load, this),
      boost::bind(&OrinGameApplication::OnLoaded, boost::placeholders::_1, argc, argv, this), true);
  // The start-up script or OnStart may have opened screens: the loading screen goes
  // behind them.
  if (screen->IsOpen()) screen->MoveToBack();
  return 0;
}

// The entry point's start of the sound system waits for the window: the game application
// starts it once the window is made, before any script runs.
void OrinGameApplication::StartSound() {}

void OrinGameApplication::ScriptStateStep() {
  RegisterBuiltinEvents();
  lua_State* L = s_luaState;
  OpenLuabindOnState(L);
  RegisterDebugScriptApis(L);
  RegisterEngineScriptApis(L);
  RegisterGameBindings(L);
  GuardScriptConstructors(L);
}

void OrinGameApplication::StartupScriptStep() {
  const cString startup(u"Assets/Scripts/Startup.lua");
  if (!xFileExists(startup))
    xAssertFailed("xFileExists(_T(\"Assets/Scripts/Startup.lua\"))", "Startup.lua not found");
  LuaHost::GetInstance()->RunFile(startup);
  m_startupScriptRun = true;
}

void OrinGameApplication::ServicesStep() {
  // The network service's terminate runs one re-entrant main-loop turn.
  CommsSystem::GetInstance()->SetStepFunction([] { xGetPlatform()->Step(); });
  xGetLogger().Print(u"Started CommsSystem\n");
  SoundSystem* sound = SoundSystem::GetInstance();
  xGetLogger().Print(u"Started SoundSystem\n");
  if (sound) SoundSystem::RegisterVolumeOptions();
}

void OrinGameApplication::PreloadStep() {
  xGetLogger().Print(u"Begin preload\n");
  const uint32_t preloadStart = cTimer::GetSystemTime();
  Preload();
  xGetLogger().Print(u"preload completed in %d ms\n", int(Elapsed(preloadStart)));
}

void OrinGameApplication::StartGameStep() {
  lua_State* L = s_luaState;
  RegisterMenuOpenerScriptApis(L);
  GuardScriptConstructors(L);
  CallLuaGlobalVoid(L, "OnStart", ArgumentTable(L, m_argc, m_argv));
  OnStarted();
}

void OrinGameApplication::RegisterGameBindings(lua_State*) {}

int OrinGameApplication::OnGameLoaded(int, int, const char16_t**) { return 0; }

void OrinGameApplication::Preload() {
  if (IsQuitting()) return;
  xResetAssetSystem();
  if (IsQuitting()) return;
  const cString language = TextLibrary::GetInstance()->GetLanguageName();
  xGetFontSystem()->LoadFontFile(cString().Format(u"%s/StartupFont.xml", language));
  if (IsQuitting()) return;
  TextLibrary::GetInstance()->AddStringFile(cString(u"PlatformText.xml"));
  if (IsQuitting()) return;
  xAddAssetFile(cString(u"Assets/StartupAssets.xml"));
  if (IsQuitting()) return;
  xResolveAllAssets();
}

int OrinGameApplication::Load() {
  // The loading screen's bar moves on after each step.
  constexpr int kSteps = int(std::size(kLoadSteps));
  for (int step = 0; step < kSteps; ++step) {
    if (IsQuitting()) return -1;
    kLoadSteps[step]();
    OrinLoadingScreen::ReportProgress(step + 1, kSteps);
  }
  return IsQuitting() ? -1 : 0;
}

void OrinGameApplication::OnLoaded(int result, int argc, const char16_t** argv,
                                   OrinGameApplication* application) {
  xGetLogger().Print(u"Loading result %d\n", result);
  OrinPlatform* platform = xGetPlatform();
  if (platform->IsQuitting()) return;
  platform->SetScreenSwitchAllowed(true);
  if (application->OnGameLoaded(result, argc, argv) != 0)
    xAssertFailed("0", "OrinGameApplication::OnLoaded has failed");
  application->m_loaded = true;
  application->m_frames = 0;
  application->m_loadedAt = xGetGameClock().GetTime();
  lua_State* L = s_luaState;
  if (L) CallLuaGlobalVoid(L, "OnLoaded", ArgumentTable(L, argc, argv));
}

void OrinGameApplication::OnFrame() {
  const uint32_t now = static_cast<uint32_t>(xGetGameClock().GetTime());
  FXContainerManager::GetInstance()->Update(static_cast<int32_t>(now));
  GameObjectManager::GetInstance()->Update(now);
  EventManager::GetInstance()->Update(now);
  CallIfFunction("OnFrame", static_cast<int32_t>(now));

  if (!m_loaded) return;
  ++m_frames;
  OrinGraphics* graphics = xGetGraphics();
  if (graphics && m_frames == m_screenshotFrame) graphics->RequestScreenshot();
  if (m_frameLimit > 0 && m_frames == m_frameLimit + 1) {
    xDebugPrintf("Frame limit %d reached\n", m_frameLimit);
    PostClose();
  }
  const int32_t sinceLoad = static_cast<int32_t>(now) - m_loadedAt;
  if (graphics && m_screenshotTime > 0 && sinceLoad >= m_screenshotTime) {
    m_screenshotTime = 0;
    graphics->RequestScreenshot();
  }
  // Removing the file both looks for it and answers it: one call a frame.
  if (graphics && !m_screenshotRequest.empty() && std::remove(m_screenshotRequest.c_str()) == 0)
    graphics->RequestScreenshot();
  if (m_timeLimit > 0 && sinceLoad >= m_timeLimit) {
    xDebugPrintf("Time limit %d reached at %d\n", m_timeLimit, int(sinceLoad));
    m_timeLimit = 0;
    PostClose();
  }
}

void OrinGameApplication::OnTick(int time) {
  OrinApplication::OnTick(time);
  const uint32_t start = plat::MessageClockMs();
  CallIfFunction("OnTick", time);
  OrinInterface::NoteTickWork("the scripts' OnTick", plat::MessageClockMs() - start);
}

void OrinGameApplication::Draw(bool gcOnly) {
  OrinApplication::Draw(gcOnly);
  CallIfFunction("OnDraw", xGetGameClock().GetTime());
}

void OrinGameApplication::CallOnEnd() {
  lua_State* L = s_luaState;
  if (!L) return;
  // Until the start-up script has run, the scripts have defined OnEnd or not yet: a game
  // that ends before it (its display lost as it starts) calls only one that is there.
  if (!m_startupScriptRun && !IsGlobalFunction(L, "OnEnd")) return;
  // The managers behind these globals are gone: a script that still reaches for them
  // gets a reported error instead of freed memory.
  lua_pushnil(L);
  lua_setglobal(L, "GameEventManager");
  lua_pushnil(L);
  lua_setglobal(L, "GameObjectManager");
  CallLuaGlobalVoid(L, "OnEnd");
}

void OrinGameApplication::EndWithoutDisplay() {
  if (m_ending) return;
  m_ending = true;
  CallOnEnd();
  if (OrinLoadingScreen::HasInstance()) OrinLoadingScreen::GetInstance()->JoinFinishedWorker();
}

int OrinGameApplication::Shutdown() {
  const bool ended = std::exchange(m_ending, true);
  // No queued load starts, and no completion runs, while everything closes.
  if (OrinLoadingScreen::HasInstance()) OrinLoadingScreen::GetInstance()->Abandon();
  cDesktop::GetInstance()->CloseAllMenus(cDesktop::WhatStays::kTakenOff);
  OrinLoadingScreen::DestroyInstance();
  EventManager::DestroyInstance();
  GameObjectManager::DestroyInstance();
  if (!ended) CallOnEnd();
  GameEvent::ReleaseAllScriptReferences();
  // The special effects' manager lives as long as the process, and its containers hold
  // their parents and elements, script objects among them: they let them go now, while
  // the script state stands (an object released after it closed would reach into it).
  if (FXContainerManager::HasInstance()) FXContainerManager::GetInstance()->StopAll();
  // The texts cut at their bound since each place was told, counted.
  xTellWrappedTextCutCounts();
  xShutdownAssetSystem();
  TextLibrary::DestroyInstance();
  CommsSystem::DestroyInstance();
  return OrinApplication::Shutdown();
}
