#include "app/VantrellApplication.h"

#include <cstdlib>

#include "app/OrinPlatform.h"
#include "app/options/OptionParser.h"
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
#include "game/GameObjectManager.h"
#include "net/CommsSystem.h"
#include "render2d/AssetSystem.h"
#include "script/LuaCallbacks.h"
#include "script/LuaHost.h"
#include "scriptapi/ScriptApiHubs.h"
#include "ui/Desktop.h"
#include "zorn/OrinGraphics.h"
#include "zorn/Resolutions.h"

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

}  // namespace

ApplicationSettings VantrellApplication::MakeSettings() {
  ApplicationSettings settings(cString(u"Vantrell"));
  settings.SetCompanyPath(cString(u"Morvane\\Vantrell"))
      .SetSaveExtension(cString(u"vtrsave"))
      .SetSpriteRenderFlag(true);
  return settings;
}

VantrellApplication::VantrellApplication() : OrinApplication(MakeSettings()) {}

VantrellApplication::~VantrellApplication() = default;

void VantrellApplication::ParseCommandLine(int argc, const char16_t** argv) {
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

int VantrellApplication::Initialize(void* module, int argc, const char16_t** argv) {
  TextLibrary::GetInstance()->SetLanguageDirSuffix(cString(u"_eu"));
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
  ParseCommandLine(argc, argv);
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
  RegisterBuiltinEvents();

  lua_State* L = s_luaState;
  OpenLuabindOnState(L);
  RegisterDebugScriptApis(L);
  RegisterEngineScriptApis(L);

  // Until a loading screen loads the asset index, it is added here, with the sound
  // volume options, so that the start-up script can play the demo's sounds by name at
  // the stored volumes.
  SoundSystem::RegisterVolumeOptions();
  const cString index(u"Assets/Assets.xml");
  if (xFileExists(index) && xAddAssetFile(index)) xResolveAllAssets();

  const cString startup(u"Assets/Scripts/Startup.lua");
  if (xFileExists(startup)) LuaHost::GetInstance()->RunFile(startup);

  m_frameLimit = EnvironmentNumber("VANTRELL_FRAME_LIMIT");
  m_screenshotFrame = EnvironmentNumber("VANTRELL_SCREENSHOT_FRAME");
  return 0;
}

void VantrellApplication::OnFrame() {
  const uint32_t now = static_cast<uint32_t>(xGetGameClock().GetTime());
  GameObjectManager::GetInstance()->Update(now);
  EventManager::GetInstance()->Update(now);
  ++m_frames;
  OrinGraphics* graphics = xGetGraphics();
  if (graphics && m_frames == m_screenshotFrame) graphics->RequestScreenshot();
  if (m_frameLimit > 0 && m_frames == m_frameLimit + 1) {
    xDebugPrintf("Frame limit %d reached\n", m_frameLimit);
    plat::Message close;
    close.kind = plat::MessageKind::Close;
    close.window = xGetPlatform()->GetWindow();
    plat::PostMessage(close);
  }
}

int VantrellApplication::Shutdown() {
  cDesktop::GetInstance()->CloseAllMenus();
  EventManager::DestroyInstance();
  GameObjectManager::DestroyInstance();
  xShutdownAssetSystem();
  TextLibrary::DestroyInstance();
  CommsSystem::DestroyInstance();
  return OrinApplication::Shutdown();
}
