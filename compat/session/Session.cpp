/*
 * Passes the session layer's free functions on to one installed backend, and works out here what
 * needs only the environment and folders: the lock file's path and the interface language. The
 * backend sits in one process-wide pointer, filled with the system backend by the first call that
 * finds it empty. Control also comes back: the system backend's AcquireSingleInstance asks
 * SingleInstanceLockPath here which file to lock. Nothing guards the pointer, so a backend must
 * not be installed while another thread is in a session call.
 */
#include "compat/session/Session.h"

#include "compat/session/null/NullSessionBackend.h"
#include "compat/session/system/SystemSessionBackend.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace plat {
namespace {

std::unique_ptr<SessionBackend>& Installed() {
  static std::unique_ptr<SessionBackend> backend;
  return backend;
}

// The reference lasts only until the next install, which destroys the object behind it, so callers
// fetch it anew for each call.
SessionBackend& Backend() {
  auto& backend = Installed();
  if (!backend) backend = std::make_unique<SystemSessionBackend>();
  return *backend;
}

bool IsDirectory(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// An absolute folder named by an environment variable, or empty.
std::string FolderFromEnvironment(const char* variable) {
  const char* value = std::getenv(variable);
  if (!value || value[0] != '/') return {};
  return value;
}

// The application name as one safe file name.
std::string FileName(const std::string& applicationName) {
  // Bytes outside the allowed set become '_', so no '/' survives and the name stays inside its
  // folder: "../x" turns into ".._x" and then "_.._x". Names that differ only in replaced
  // characters, such as "a b" and "a_b", share one lock.
  std::string name;
  for (unsigned char c : applicationName) {
    name += (std::isalnum(c) || c == '.' || c == '-' || c == '_') ? static_cast<char>(c) : '_';
  }
  if (name.empty() || name[0] == '.') name.insert(0, "_");
  return name;
}

struct Language {
  const char* code;
  int id;
};

// Codes are in lower case because UserInterfaceLanguage lowers the locale before comparing. The
// three Norwegian codes share one id.
constexpr Language kLanguages[] = {
    {"ar", 0x01}, {"bg", 0x02}, {"ca", 0x03}, {"zh", 0x04}, {"cs", 0x05}, {"da", 0x06},
    {"de", 0x07}, {"el", 0x08}, {"en", 0x09}, {"es", 0x0A}, {"fi", 0x0B}, {"fr", 0x0C},
    {"he", 0x0D}, {"hu", 0x0E}, {"is", 0x0F}, {"it", 0x10}, {"ja", 0x11}, {"ko", 0x12},
    {"nl", 0x13}, {"nb", 0x14}, {"nn", 0x14}, {"no", 0x14}, {"pl", 0x15}, {"pt", 0x16},
    {"ro", 0x18}, {"ru", 0x19}, {"hr", 0x1A}, {"sk", 0x1B}, {"sq", 0x1C}, {"sv", 0x1D},
    {"th", 0x1E}, {"tr", 0x1F}, {"id", 0x21}, {"uk", 0x22},
};

constexpr int kEnglish = 0x09;

}  // namespace

bool IsRemoteSession() { return Backend().IsRemoteSession(); }

InstanceLock AcquireSingleInstance(const std::string& applicationName) {
  return Backend().AcquireSingleInstance(applicationName);
}

void ReleaseSingleInstance() { Backend().ReleaseSingleInstance(); }

std::string SingleInstanceLockPath(const std::string& applicationName) {
  const std::string file = FileName(applicationName);
  const std::string runtime = FolderFromEnvironment("XDG_RUNTIME_DIR");
  if (!runtime.empty() && IsDirectory(runtime)) return runtime + "/" + file + ".lock";

  std::string config = FolderFromEnvironment("XDG_CONFIG_HOME");
  if (config.empty()) {
    const std::string home = FolderFromEnvironment("HOME");
    if (!home.empty()) config = home + "/.config";
  }
  if (!config.empty()) {
    // mkdir makes only the last folder of the path and its result is ignored: the check after it
    // decides, so a missing parent leads on to the shared folder.
    if (!IsDirectory(config)) ::mkdir(config.c_str(), 0700);
    if (IsDirectory(config)) return config + "/" + file + ".lock";
  }
  // Last resort: a shared folder, so the name carries the user.
  return "/tmp/" + file + "-" + std::to_string(::geteuid()) + ".lock";
}

bool InitComponentModel() { return Backend().InitComponentModel(); }

void ShutdownComponentModel() { Backend().ShutdownComponentModel(); }

bool GamesExplorerAvailable() { return Backend().GamesExplorerAvailable(); }

bool VerifyParentalAccess(const std::string& executablePath) {
  return Backend().VerifyParentalAccess(executablePath);
}

bool IsSessionNotificationSupported() { return false; }

bool RegisterSessionNotifications(WindowHandle window) {
  return Backend().RegisterSessionNotifications(window);
}

void UnregisterSessionNotifications(WindowHandle window) {
  Backend().UnregisterSessionNotifications(window);
}

// The first variable that is set and not empty decides alone: LC_ALL=C gives "c", which matches no
// entry, so the answer is English even when LANG names French.
int UserInterfaceLanguage() {
  const char* locale = nullptr;
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value && *value) {
      locale = value;
      break;
    }
  }
  if (!locale) return kEnglish;
  // "fr_FR.UTF-8", "pt_BR", "de": the letters before the territory.
  std::string code;
  for (const char* p = locale; *p && std::isalpha(static_cast<unsigned char>(*p)); ++p) {
    code += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
  }
  for (const Language& language : kLanguages) {
    if (code == language.code) return language.id;
  }
  return kEnglish;
}

NullSessionBackend& InstallNullSessionBackend() {
  auto backend = std::make_unique<NullSessionBackend>();
  // Taken before the move, which empties the local pointer; the object itself stays where it is,
  // owned by Installed().
  NullSessionBackend& result = *backend;
  Installed() = std::move(backend);
  return result;
}

// Replacing a system backend runs its destructor, which releases a single-instance lock it holds.
void InstallSystemSessionBackend() { Installed() = std::make_unique<SystemSessionBackend>(); }

}  // namespace plat
