#include "app/WinMain.h"

#include <string>
#include <thread>
#include <vector>

#include "app/DisplayOptions.h"
#include "app/OrinApplication.h"
#include "app/OrinPlatform.h"
#include "compat/files/Files.h"
#include "compat/session/Session.h"
#include "compat/shell/CommandLine.h"
#include "compat/shell/Shell.h"
#include "compat/window/Window.h"
#include "foundation/ApplicationSettings.h"
#include "foundation/ArchiveSystem.h"
#include "foundation/ContentPacks.h"
#include "foundation/Debug.h"
#include "foundation/FileSystem.h"
#include "foundation/Logger.h"
#include "foundation/MemoryArenas.h"
#include "foundation/Timer.h"
#include "options/OptionParser.h"
#include "script/LuaHost.h"
#include "ui/GamepadManager.h"
#include "ui/OrinInterface.h"

namespace {

void* LuaAllocate(void* userData, void* block, std::size_t oldSize, std::size_t newSize,
                  const char* kind) {
  return xLuaAlloc(userData, block, oldSize, newSize, kind);
}

// A script's os.exit ends the game through its own shutdown.
void ExitFromScript(int code) { xGetPlatform()->Quit(code); }

void OpenStartupLog(const cString& fileName) { xGetLogger().Open(fileName, 3, true); }

// The thread WinMain runs on: the game's main thread.
std::thread::id g_mainThread;

// The display went away, and the window layer ends the process once this returns: what a
// normal end keeps that needs no display is kept. An open confirmation of a display change
// is refused (the settings keep the mode from before it), and the application ends (the
// scripts' OnEnd). Only on the main thread, whose state they are.
void EndWithoutTheDisplay() {
  if (std::this_thread::get_id() != g_mainThread) return;
  DisplayOptions::RefuseOpenConfirmation();
  if (OrinApplication* application = xGetApplication()) application->EndWithoutDisplay();
}

// While WinMain runs, what the window layer tells of the display goes to the debug log and
// output, and a lost display ends the game as above.
class DisplayEndScope {
 public:
  DisplayEndScope() {
    g_mainThread = std::this_thread::get_id();
    plat::SetDisplayReport([](const std::string& line) { xDebugPrintf("%s\n", line.c_str()); });
    plat::SetDisplayLostHandler(&EndWithoutTheDisplay);
  }
  ~DisplayEndScope() {
    plat::SetDisplayLostHandler(nullptr);
    plat::SetDisplayReport(nullptr);
  }
  DisplayEndScope(const DisplayEndScope&) = delete;
  DisplayEndScope& operator=(const DisplayEndScope&) = delete;
};

enum EngineOption {
  OPTION_RUNTESTS,
  OPTION_PLATFORM,
  OPTION_RESOLUTION,
  OPTION_LOG,
  OPTION_LANGUAGE,
  OPTION_DISABLE_DISKEMU,
  OPTION_NONINTERACTIVE,
  OPTION_TILDE,
  OPTION_SM,
};

const OptionDef kEngineOptions[] = {
    {OPTION_RUNTESTS, u"-runtests", OptionParser::kNoArgument},
    {OPTION_RUNTESTS, u"-runtestsonly", OptionParser::kNoArgument},
    {OPTION_PLATFORM, u"-p", OptionParser::kOneArgument},
    {OPTION_PLATFORM, u"-platform", OptionParser::kOneArgument},
    {OPTION_RESOLUTION, u"-r", OptionParser::kOneArgument},
    {OPTION_RESOLUTION, u"-resolution", OptionParser::kOneArgument},
    {OPTION_LOG, u"-log", OptionParser::kOneArgument},
    {OPTION_LANGUAGE, u"-l", OptionParser::kNoArgument},
    {OPTION_DISABLE_DISKEMU, u"-disable-diskemu", OptionParser::kNoArgument},
    {OPTION_NONINTERACTIVE, u"-noninteractive", OptionParser::kNoArgument},
    {OPTION_TILDE, u"-t", OptionParser::kNoArgument},
    {OPTION_TILDE, u"-tilde", OptionParser::kNoArgument},
    {OPTION_SM, u"-sm", OptionParser::kOneArgument},
    {-1, nullptr, 0},
};

void ApplyPlatformOption(const std::u16string& value) {
  OrinPlatform* platform = xGetPlatform();
  if (value == u"xbox" || value == u"xbox-narrow") {
    platform->SetPlatformName(cString(u"xbox360"));
    OrinInterface::SetIsMouseActive(false);
  } else if (value == u"ds") {
    platform->SetPlatformName(cString(u"ds"));
    OrinInterface::SetIsMouseActive(true);
  } else if (value == u"wii" || value == u"wii-narrow") {
    platform->SetPlatformName(cString(u"wii"));
    OrinInterface::SetIsMouseActive(true);
  } else if (value == u"psp") {
    platform->SetPlatformName(cString(u"psp"));
    OrinInterface::SetIsMouseActive(false);
  }
}

}  // namespace

cString xDebugLogNameFromArgument(const cString& argument) {
  const cString normalized = xNormalizePathSlash(argument);
  cString name = xGetFileFromFileName(normalized);
  // A drive prefix ("C:name") names another folder as well.
  const int colon = name.ReverseFind(u':');
  if (colon != cString::npos) name = name.Substring(colon + 1, name.GetLength());
  if (name.IsEmpty() || name == cString(u".") || name == cString(u"..")) return cString();
  return name;
}

bool xFindAssetsDirectory() {
  // The archive search path is rooted at the folder current when it started.
  cArchiveSystem::Shutdown();
  const cString current = xGetCurrentDirectory();
  if (xFileExists(cString(u"Assets\\Assets.xml")) || xFileExists(cString(u"Assets.zip"))) {
    xGetLogger().Print(u"found assets at %s\n", current);
    return true;
  }
  const cString executable(plat::ExecutablePath());
  const cString folder = xGetPathFromFileName(executable);
  if (folder.IsEmpty() || (!xFileExists(folder + cString(u"Assets\\Assets.xml")) &&
                           !xFileExists(folder + cString(u"Assets.zip")))) {
    xGetLogger().Print(u"Error: Couldnt find assets at %s\n", current);
    return false;
  }
  xGetLogger().Print(u"Changing current dir to %s\n", folder);
  plat::SetCurrentDirectory(xToDiskPath(folder));
  cArchiveSystem::Shutdown();
  return true;
}

bool xVerifyGameExplorerAccess() {
  if (!plat::GamesExplorerAvailable()) return true;
  const std::string path = plat::ExecutablePath();
  if (path.empty()) return true;
  xDebugPrintf("Binary path %s\n", path.c_str());
  const bool access = plat::VerifyParentalAccess(path);
  xDebugPrintf("VerifyAccess %s\n", access ? "Succeeded" : "Failed");
  return access;
}

bool xIsSessionNotificationSupported() { return plat::IsSessionNotificationSupported(); }

bool xRegisterSessionNotification(void* window) {
  if (!xIsSessionNotificationSupported()) return false;
  const bool registered =
      plat::RegisterSessionNotifications(static_cast<plat::WindowHandle>(window));
  xDebugPrintf("WTSRegisterSessionNotification %s\n", registered ? "Succeeded" : "Failed");
  return registered;
}

void xUnregisterSessionNotification(void* window) {
  if (!xIsSessionNotificationSupported()) return;
  plat::UnregisterSessionNotifications(static_cast<plat::WindowHandle>(window));
  xDebugPrintf("WTSUnRegisterSessionNotification %s\n", "Succeeded");
}

void xMountGameArchives() {
  cArchiveSystem* archives = cArchiveSystem::GetInstance();
  archives->AddSearchPath(cString().Format(u"%s/Assets.zip", xGetCurrentDirectory()), false);
  xLoadContentPacks();
  xAddUpdatePack();
}

void xLoadContentPacks() {
  cContentPacks* packs = cContentPacks::GetInstance();
  for (const cString& id : packs->GetPackIds()) packs->AddPack(id);
}

void xAddUpdatePack() {
  cArchiveSystem::GetInstance()->AddSearchPath(
      cString().Format(u"%s/Update.zip", xGetCurrentDirectory()), false);
}

void ParseEngineCommandLine(int argc, const char16_t** argv) {
  OrinInterface::SetIsGamepadActive(true);
  OrinInterface::SetIsMouseActive(true);
  OptionParser parser;
  if (!parser.Init(kEngineOptions, argc, argv, 0)) return;
  while (parser.Next()) {
    if (parser.GetError() != OptionParser::kOk) continue;
    switch (parser.GetOptionId()) {
      case OPTION_PLATFORM:
        ApplyPlatformOption(parser.GetArgument());
        break;
      case OPTION_LOG: {
        const cString name = xDebugLogNameFromArgument(cString(parser.GetArgument()));
        if (!name.IsEmpty()) OpenStartupLog(name);
        break;
      }
      case OPTION_TILDE:
        LuaHost::SetDebuggerRequested(true);
        break;
      default:
        break;
    }
  }
}

int WinMain(void* instance, int argc, const char* const* argv) {
  LuaHost::SetAllocator(&LuaAllocate);
  LuaHost::SetExitHandler(&ExitFromScript);
  xGetGameClock().Start();
  const cString applicationName = xGetApplicationName();
  // A second instance is refused before the log opens: opening it would empty the
  // running game's log, and the refusal reports nothing.
  if (plat::AcquireSingleInstance(applicationName.ToUTF8()) == plat::InstanceLock::AlreadyRunning)
    return 0;
  OpenStartupLog(applicationName + cString(u".txt"));
  const DisplayEndScope displayEnd;

  if (plat::IsRemoteSession()) {
    xDebugPrintf("Cannot run %s in remote session\n", applicationName.ToUTF8().c_str());
    return 0;
  }
  // A start without the game's data fails, and says so to whoever started it.
  if (!xFindAssetsDirectory()) return 1;

  const bool componentModel = plat::InitComponentModel();
  if (componentModel && !xVerifyGameExplorerAccess()) return 0;

  // The wide argument array, held for the whole run; the option walks reorder the
  // pointers in place.
  const std::vector<std::u16string> arguments = plat::CommandLine(argc, argv);
  std::vector<const char16_t*> wideArgv;
  for (const std::u16string& argument : arguments) wideArgv.push_back(argument.c_str());
  wideArgv.push_back(nullptr);
  const int wideArgc = static_cast<int>(arguments.size());

  xMountGameArchives();
  ParseEngineCommandLine(wideArgc, wideArgv.data());

  // The application starts the sound system (the game application once its window shows
  // its loading screen, see OrinGameApplication).
  OrinApplication* application = xGetApplication();
  if (application)
    application->StartSound();
  else
    OrinApplication::StartSoundSystem();
  if (application) {
    const int result = application->Initialize(instance, wideArgc, wideArgv.data());
    if (result != 0) return result;
  }

  plat::WindowHandle window = xGetPlatform()->GetWindow();
  if (window) xRegisterSessionNotification(window);
  PollXInputGamepads();
  xGetPlatform()->Run();
  if (window) xUnregisterSessionNotification(window);

  if (application) {
    const int result = application->Shutdown();
    if (result != 0) return result;
  }
  plat::ShutdownComponentModel();
  return xGetPlatform()->GetExitCode();
}
