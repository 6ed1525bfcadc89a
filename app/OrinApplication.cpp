#include "app/OrinApplication.h"

#include "Platform/PC/Source/OrinWinProc.h"
#include "app/OrinPlatform.h"
#include "app/loading/OrinLoadingScreen.h"
#include "app/options/OptionParser.h"
#include "audio/SoundSystem.h"
#include "compat/session/Session.h"
#include "foundation/SettingsRegistry.h"
#include "foundation/TextLibrary.h"
#include "foundation/Timer.h"
#include "render2d/BeamImpl.h"
#include "render2d/BeamList.h"
#include "render2d/ParticleRenderer.h"
#include "script/LuaHost.h"
#include "ui/Desktop.h"
#include "ui/GamepadManager.h"
#include "ui/KeyTranslation.h"
#include "ui/OrinInterface.h"
#include "zorn/GraphicsGlobals.h"

namespace {

// Volumes remembered while the window is inactive. Ctrl+Escape deactivates without the
// window losing activation, so a second deactivation can come before any activation:
// only the first one remembers, and only the first activation after it restores.
float g_soundVolume = 1.0f;
float g_musicVolume = 1.0f;
bool g_soundSuspended = false;
int g_languageOverride = -1;

// Primary language ids of the desktop system.
constexpr int LANG_FRENCH = 0x0C, LANG_GERMAN = 0x07, LANG_SPANISH = 0x0A, LANG_ITALIAN = 0x10,
              LANG_JAPANESE = 0x11, LANG_KOREAN = 0x12, LANG_DUTCH = 0x13, LANG_POLISH = 0x15,
              LANG_PORTUGUESE = 0x16, LANG_RUSSIAN = 0x19;

int LanguageOfPrimary(int primary) {
  switch (primary) {
    case LANG_GERMAN:
      return LANGUAGE_GERMAN;
    case LANG_SPANISH:
      return LANGUAGE_SPANISH;
    case LANG_FRENCH:
      return LANGUAGE_FRENCH;
    case LANG_ITALIAN:
      return LANGUAGE_ITALIAN;
    case LANG_JAPANESE:
      return LANGUAGE_JAPANESE;
    case LANG_KOREAN:
      return LANGUAGE_KOREAN;
    case LANG_DUTCH:
      return LANGUAGE_DUTCH;
    case LANG_POLISH:
      return LANGUAGE_POLISH;
    case LANG_PORTUGUESE:
      return LANGUAGE_PORTUGESE;
    case LANG_RUSSIAN:
      return LANGUAGE_RUSSIAN;
    default:
      return LANGUAGE_ENGLISH;
  }
}

struct LanguageName {
  const char16_t* name;
  int language;
};

const LanguageName kLanguageOptionNames[] = {
    {u"English", 0}, {u"French", 1},     {u"German", 2},      {u"Spanish", 3}, {u"Italian", 4},
    {u"Polish", 5},  {u"Russian", 6},    {u"Japanese", 7},    {u"Korean", 8},  {u"Taiwanese", 9},
    {u"Dutch", 10},  {u"Portugese", 11}, {u"Portuguese", 11},
};

}  // namespace

OrinApplication::OrinApplication(const ApplicationSettings& settings) {
  g_soundSuspended = false;
  xSetApplicationSettings(this, settings);
  xSetApplicationHooks(this);
}

OrinApplication::~OrinApplication() {
  if (xGetApplicationHooks() == this) xSetApplicationHooks(nullptr);
  xSetApplicationSettings(nullptr, ApplicationSettings(cString()));
}

void OrinApplication::SetUserInterfaceLanguageOverride(int primaryLanguage) {
  g_languageOverride = primaryLanguage;
}

void OrinApplication::OnDeviceLost() {
  ParticleRenderer::GetInstance()->ReleaseDeviceObjects();
  for (const boost::shared_ptr<beams::beam>& beam : xGetBeamList()) {
    if (beams::beam::beam_impl* renderer = beam->renderer()) renderer->OnDeviceLost();
  }
}

void OrinApplication::OnDeviceReset() {
  ParticleRenderer::GetInstance()->ResetDevice();
  for (const boost::shared_ptr<beams::beam>& beam : xGetBeamList()) {
    if (beams::beam::beam_impl* renderer = beam->renderer()) renderer->OnDeviceReset();
  }
  if (IDirect3DDevice9* device = zorn::get_d3d_device()) {
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
  }
  ClearKeyboardState();
}

void OrinApplication::OnDeactivate() {
  if (g_soundSuspended) return;
  g_soundSuspended = true;
  SoundSystem* sound = SoundSystem::GetInstance();
  g_soundVolume = sound->GetSoundVolume();
  g_musicVolume = sound->GetMusicVolume();
  sound->SetSoundVolume(0.0f);
  sound->SetMusicVolume(0.0f);
  sound->PauseAll();
}

void OrinApplication::OnActivate() {
  ClearKeyboardState();
  xUpdateWindowMetrics(0);
  xUpdateWindowMetrics(1);
  if (OrinInterface::IsGamepadActive()) GamepadManager::GetInstance()->ResetAll();
  if (!g_soundSuspended) return;
  g_soundSuspended = false;
  SoundSystem* sound = SoundSystem::GetInstance();
  sound->SetSoundVolume(g_soundVolume);
  sound->SetMusicVolume(g_musicVolume);
  sound->ResumeAll();
}

void OrinApplication::Draw(bool) {
  cDesktop::GetInstance()->BroadcastDraw(xGetGameClock().GetTime());
  if (LuaHost::IsDebuggerRequested() && LuaHost::HasInstance())
    LuaHost::GetInstance()->UpdateDebugger();
}

void OrinApplication::OnTick(int) {
  if (OrinLoadingScreen::HasInstance()) OrinLoadingScreen::GetInstance()->CompleteClosedLoad();
}

void OrinApplication::StartSound() { StartSoundSystem(); }

void OrinApplication::StartSoundSystem() {
  const int budget = xGetSoundMemoryBudget() > 0 ? xGetSoundMemoryBudget() : 16384;
  SoundSystem::GetInstance()->Init(1024, 32, budget, 0);
}

int OrinApplication::Initialize(void*, int argc, const char16_t** argv) {
  xGetGameClock().Start();
  ChooseLanguage();
  ParseLanguageOption(argc, argv);
  TextLibrary* text = TextLibrary::GetInstance();
  if (text->GetLanguage() == LANGUAGE_NONE) text->SetLanguage(LANGUAGE_ENGLISH);
  LuaHost::GetInstance()->EnableDebuggerIfRequested();
  return 0;
}

void OrinApplication::ChooseLanguage() {
  const int primary =
      (g_languageOverride >= 0 ? g_languageOverride : plat::UserInterfaceLanguage()) & 0x3FF;
  TextLibrary* text = TextLibrary::GetInstance();
  text->SetLanguage(LanguageOfPrimary(primary));
  SettingsRegistry* settings = SettingsRegistry::GetInstance();
  const cString key(u"language");
  if (settings->ValueExists(key)) {
    cString stored = settings->Read(key, cString());
    if (stored.Left(3) == cString(u"-l ")) stored = stored.Substring(3, stored.GetLength());
    text->SetLanguageByName(stored);
  }
}

void OrinApplication::ParseLanguageOption(int argc, const char16_t** argv) {
  static const OptionDef kTable[] = {
      {0, u"-l", OptionParser::kOneArgument},
      {0, u"-language", OptionParser::kOneArgument},
      {-1, nullptr, 0},
  };
  OptionParser parser;
  if (!parser.Init(kTable, argc, argv, 0)) return;
  while (parser.Next()) {
    if (parser.GetError() != OptionParser::kOk) continue;
    const cString argument(parser.GetArgument());
    for (const LanguageName& entry : kLanguageOptionNames) {
      if (argument.CompareNoCase(entry.name) == 0) {
        TextLibrary::GetInstance()->SetLanguage(entry.language);
        break;
      }
    }
  }
}

int OrinApplication::Shutdown() {
  ClearBeamList();
  SoundSystem::Destroy();
  LuaHost::DestroyInstance();
  xGetPlatform()->Shutdown();
  return 0;
}
