/*
 * Connects the engine to the game: device loss and reset, activation, drawing, input and shutdown
 * arrive here and are passed on to the interface, sound, particle, beam and script objects. The
 * constructor installs the object as the application hooks and the destructor takes it out again.
 * Start-up begins the game clock and then settles the text language from several sources, of which
 * a later one overrides an earlier: the system, the stored setting, the command line. File-level
 * variables hold the sound state from a deactivation to the next activation.
 */
#include "app/OrinApplication.h"

#include "Platform/PC/Source/OrinWinProc.h"
#include "app/DisplayOptions.h"
#include "app/OrinPlatform.h"
#include "audio/SoundSystem.h"
#include "compat/session/Session.h"
#include "foundation/SettingsRegistry.h"
#include "foundation/TextLibrary.h"
#include "foundation/Timer.h"
#include "loading/OrinLoadingScreen.h"
#include "options/OptionParser.h"
#include "render2d/BeamImpl.h"
#include "render2d/BeamList.h"
#include "render2d/ParticleRenderer.h"
#include "script/LuaHost.h"
#include "ui/Cursor.h"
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
// Primary language id used in place of the system's; a negative value means none is set, while 0
// counts as set.
int g_languageOverride = -1;

// Primary language ids of the desktop system.
constexpr int LANG_FRENCH = 0x0C, LANG_GERMAN = 0x07, LANG_SPANISH = 0x0A, LANG_ITALIAN = 0x10,
              LANG_JAPANESE = 0x11, LANG_KOREAN = 0x12, LANG_DUTCH = 0x13, LANG_POLISH = 0x15,
              LANG_PORTUGUESE = 0x16, LANG_RUSSIAN = 0x19;

// An id outside the ten cases gives English.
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

// Names the command line accepts, compared without regard to case. Both spellings of Portuguese
// give 11.
const LanguageName kLanguageOptionNames[] = {
    {u"English", 0}, {u"French", 1},     {u"German", 2},      {u"Spanish", 3}, {u"Italian", 4},
    {u"Polish", 5},  {u"Russian", 6},    {u"Japanese", 7},    {u"Korean", 8},  {u"Taiwanese", 9},
    {u"Dutch", 10},  {u"Portugese", 11}, {u"Portuguese", 11},
};

}  // namespace

OrinApplication::OrinApplication(const ApplicationSettings& settings) {
  // The flag outlives any one application object, so a new one must not start with the suspension
  // of the last.
  g_soundSuspended = false;
  xSetApplicationSettings(this, settings);
  xSetApplicationHooks(this);
}

OrinApplication::~OrinApplication() {
  // Another object may have installed itself as the hooks since; in that case they stay.
  if (xGetApplicationHooks() == this) xSetApplicationHooks(nullptr);
  xSetApplicationSettings(nullptr, ApplicationSettings(cString()));
}

void OrinApplication::SetUserInterfaceLanguageOverride(int primaryLanguage) {
  g_languageOverride = primaryLanguage;
}

void OrinApplication::OnDeviceLost() {
  if (boost::shared_ptr<Cursor> cursor = OrinInterface::GetCurrentCursor())
    cursor->SetActive(false);
  ParticleRenderer::GetInstance()->ReleaseDeviceObjects();
  for (const boost::shared_ptr<beams::beam>& beam : xGetBeamList()) {
    // A beam can be without a renderer, and then has nothing to be told.
    if (beams::beam::beam_impl* renderer = beam->renderer()) renderer->OnDeviceLost();
  }
}

void OrinApplication::OnDeviceReset() {
  if (boost::shared_ptr<Cursor> cursor = OrinInterface::GetCurrentCursor()) cursor->SetActive(true);
  ParticleRenderer::GetInstance()->ResetDevice();
  for (const boost::shared_ptr<beams::beam>& beam : xGetBeamList()) {
    if (beams::beam::beam_impl* renderer = beam->renderer()) renderer->OnDeviceReset();
  }
  // A Direct3D 9 reset puts render states back to their defaults, so depth testing, culling and
  // lighting are switched off again here. Without a device there is nothing to set.
  if (IDirect3DDevice9* device = zorn::get_d3d_device()) {
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
  }
  ClearKeyboardState();
}

void OrinApplication::OnDeactivate() {
  // A second pass would read the volumes already muted: with music at 0.8, the first call
  // remembers 0.8 and sets 0, and another would remember 0 and leave the game silent after
  // activation.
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
  // A key released while another window had the focus is not reported to this one, and would
  // otherwise still count as held.
  ClearKeyboardState();
  xUpdateWindowMetrics(0);
  xUpdateWindowMetrics(1);
  if (OrinInterface::IsGamepadActive()) GamepadManager::GetInstance()->ResetAll();
  // The steps above run on every activation, the sound part only when a deactivation has muted it.
  // The flag is cleared so that a repeated activation does not overwrite volumes changed since.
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
  // Asks for the instance first, so a tick without a loading screen does nothing.
  if (OrinLoadingScreen::HasInstance()) OrinLoadingScreen::GetInstance()->CompleteClosedLoad();
}

void OrinApplication::DrawInterface() { OrinInterface::Draw(); }

bool OrinApplication::IsFrameCutShort() { return cDesktop::WasFrameCutShort(); }

void OrinApplication::OnSceneEnded() {
  if (OrinInterface::IsMouseActive()) OrinInterface::RefreshCursors();
}

void OrinApplication::OnScreenOffsetChanged(const int16_t before[2], const int16_t after[2]) {
  cDesktop* desktop = cDesktop::GetInstance();
  desktop->OffsetAllMenus(-before[0], 0);
  desktop->ReloadAllMenus();
  desktop->OffsetAllMenus(after[0], after[1]);
}

void OrinApplication::OnWindowFrameChanged() { DisplayOptions::KeepWindowFitting(); }

// --- Input ---

void OrinApplication::PollInput(uint32_t time) {
  if (OrinInterface::IsGamepadActive()) GamepadManager::GetInstance()->Update(time);
}

KeyMessageInput OrinApplication::TranslateKey(plat::MessageKind kind, uint32_t wParam,
                                              int32_t lParam) {
  using Meaning = KeyMessageInput::Meaning;
  KeyMessageInput input;
  input.key = TranslateKeyMessage(kind, wParam, lParam);
  input.routable = xIsRoutableKey(input.key);
  // The tests are exclusive and the first match decides. A key that matches none keeps the meaning
  // KeyMessageInput starts with.
  if (xIsCharacter(input.key, KEY_ENTER)) {
    input.meaning = Meaning::kEnterCharacter;
  } else if (xIsCharacter(input.key, KEY_ESCAPE)) {
    input.meaning = Meaning::kEscapeCharacter;
  } else if (xIsKeyCode(input.key, KEY_CTRL_ESCAPE)) {
    input.meaning = Meaning::kCtrlEscape;
  } else if (xIsKeyCode(input.key, KEY_ALT_F4)) {
    input.meaning = Meaning::kAltF4;
  } else if (xIsKeyCode(input.key, KEY_F10)) {
    input.meaning = Meaning::kF10;
  }
  // The left and the right key count alike.
  input.altDown = IsKeyDown(KEY_LALT) || IsKeyDown(KEY_RALT);
  input.ctrlDown = IsKeyDown(KEY_LCTRL) || IsKeyDown(KEY_RCTRL);
  return input;
}

bool OrinApplication::OnKey(uint32_t key) { return OrinInterface::OnKey(key); }

bool OrinApplication::IsCursorActive() {
  const boost::shared_ptr<Cursor> cursor = OrinInterface::GetCurrentCursor();
  // No current cursor counts as an inactive one; the same holds for visibility below.
  return cursor && cursor->IsActive();
}

bool OrinApplication::IsCursorVisible() {
  const boost::shared_ptr<Cursor> cursor = OrinInterface::GetCurrentCursor();
  return cursor && cursor->IsVisible();
}

bool OrinApplication::OnMouse(MouseInput input, int x, int y) {
  switch (input) {
    case MouseInput::kLeftDown:
      return OrinInterface::OnMouseLeftDown(x, y);
    case MouseInput::kLeftDoubleClick:
      return OrinInterface::OnMouseLeftDoubleClick(x, y);
    case MouseInput::kLeftUp:
      return OrinInterface::OnMouseLeftUp(x, y);
    case MouseInput::kRightDown:
      return OrinInterface::OnMouseRightDown(x, y);
    case MouseInput::kRightUp:
      return OrinInterface::OnMouseRightUp(x, y);
    case MouseInput::kCenterDown:
      return OrinInterface::OnMouseCenterDown(x, y);
    case MouseInput::kCenterUp:
      return OrinInterface::OnMouseCenterUp(x, y);
    case MouseInput::kMove:
      return OrinInterface::OnMouseMove(x, y);
  }
  // Reached only by a value that none of the cases names, which counts as not handled.
  return false;
}

bool OrinApplication::OnMouseWheel(int x, int y, int direction) {
  return OrinInterface::OnMouseWheel(x, y, direction);
}

bool OrinApplication::OnInterfaceTimer(int32_t time) { return OrinInterface::OnTimer(time); }

void OrinApplication::StartSound() { StartSoundSystem(); }

void OrinApplication::StartSoundSystem() {
  // A budget of zero or less counts as not given and becomes 16384.
  const int budget = xGetSoundMemoryBudget() > 0 ? xGetSoundMemoryBudget() : 16384;
  SoundSystem::GetInstance()->Init(1024, 32, budget, 0);
}

int OrinApplication::Initialize(void*, int argc, const char16_t** argv) {
  xGetGameClock().Start();
  // The order matters: the command line is read after the system language and the stored setting,
  // so that it overrides both.
  ChooseLanguage();
  ParseLanguageOption(argc, argv);
  TextLibrary* text = TextLibrary::GetInstance();
  // Last resort when the steps above have left no language set.
  if (text->GetLanguage() == LANGUAGE_NONE) text->SetLanguage(LANGUAGE_ENGLISH);
  LuaHost::GetInstance()->EnableDebuggerIfRequested();
  return 0;
}

void OrinApplication::ChooseLanguage() {
  // The low ten bits of a Windows language id are the primary language and the rest the
  // sublanguage: 0x0416 & 0x3FF gives 0x16, Portuguese. The mask applies to an override as well.
  const int primary =
      (g_languageOverride >= 0 ? g_languageOverride : plat::UserInterfaceLanguage()) & 0x3FF;
  TextLibrary* text = TextLibrary::GetInstance();
  text->SetLanguage(LanguageOfPrimary(primary));
  SettingsRegistry* settings = SettingsRegistry::GetInstance();
  const cString key(u"language");
  // A stored language replaces the system's, which was set first so that it stands when nothing is
  // stored.
  if (settings->ValueExists(key)) {
    cString stored = settings->Read(key, cString());
    // The stored value may carry the option along with the name: "-l French" loses its first three
    // characters and leaves "French".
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
    // An option with an error is passed over, and the ones after it still count.
    if (parser.GetError() != OptionParser::kOk) continue;
    const cString argument(parser.GetArgument());
    // An unknown name matches nothing and keeps the language set so far. Of several known names
    // the last wins: "-l French -language Dutch" sets 1 and then 10.
    for (const LanguageName& entry : kLanguageOptionNames) {
      if (argument.CompareNoCase(entry.name) == 0) {
        TextLibrary::GetInstance()->SetLanguage(entry.language);
        break;
      }
    }
  }
}

int OrinApplication::Shutdown() {
  // The beams, the sound and the script host go first, while the platform is still up; the
  // platform shuts down last.
  ClearBeamList();
  SoundSystem::Destroy();
  LuaHost::DestroyInstance();
  xGetPlatform()->Shutdown();
  return 0;
}
