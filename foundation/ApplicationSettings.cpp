/*
 * Builds an application's start-up settings and keeps one process-wide copy of them behind a
 * mutex. Setters return the object, so calls can be chained before xSetApplicationSettings
 * installs the result. Readers receive copies, so later changes to a settings object reach them
 * only after another install.
 */
#include "foundation/ApplicationSettings.h"

#include <mutex>

#include "foundation/Debug.h"

// A three-letter name is used whole: "Orb" gives "Orbsave", while "Go" gives just "save".
ApplicationSettings::ApplicationSettings(const cString& name)
    : m_name(name),
      m_windowTitle(name),
      m_companyPath(cString(u"Tolbrook\\") + name),
      m_saveExtension((name.GetLength() >= 3 ? name.Left(3) : cString()) + cString(u"save")) {}

ApplicationSettings& ApplicationSettings::SetCompanyPath(const cString& path) {
  m_companyPath = path;
  return *this;
}

// Replaces the whole extension; no part of the name is put before it.
ApplicationSettings& ApplicationSettings::SetSaveExtension(const cString& extension) {
  m_saveExtension = extension;
  return *this;
}

ApplicationSettings& ApplicationSettings::SetWindowTitle(const cString& title) {
  m_windowTitle = title;
  return *this;
}

ApplicationSettings& ApplicationSettings::SetModsEnabled(bool enabled) {
  m_modsEnabled = enabled;
  return *this;
}

ApplicationSettings& ApplicationSettings::SetSoundMemoryBudget(int kilobytes) {
  m_soundMemoryBudget = kilobytes;
  return *this;
}

ApplicationSettings& ApplicationSettings::SetSpriteRenderFlag(bool flag) {
  m_spriteRenderFlag = flag;
  return *this;
}

namespace {

// The settings are written at start-up and shutdown and read from any thread.
struct ProcessSettings {
  std::mutex mutex;
  ApplicationSettings settings;
  OrinApplication* application = nullptr;
  cString platformName{u"pc"};
};

// The local static is initialised once even when threads race here, and leaving it undestroyed
// lets destructors of other statics still call the getters.
ProcessSettings& Process() {
  static ProcessSettings* process = new ProcessSettings();  // lives until exit, never destroyed
  return *process;
}

}  // namespace

void xSetApplicationSettings(OrinApplication* application, const ApplicationSettings& settings) {
  cString appname;
  {
    ProcessSettings& process = Process();
    std::lock_guard<std::mutex> lock(process.mutex);
    process.settings = settings;
    process.application = application;
    // Copied under the lock so that the check below needs no access to the shared record after
    // release.
    appname = process.settings.GetApplicationName();
  }
  ASSERT(appname == settings.GetApplicationName(), "problem setting appname");
}

// Returns by value because a reference would be read after the lock is gone.
ApplicationSettings GetApplicationSettings() {
  ProcessSettings& process = Process();
  std::lock_guard<std::mutex> lock(process.mutex);
  return process.settings;
}

// The lock covers reading the pointer, not use of the object behind it.
OrinApplication* xGetApplication() {
  ProcessSettings& process = Process();
  std::lock_guard<std::mutex> lock(process.mutex);
  return process.application;
}

// Each of these getters takes its own snapshot, so two calls can straddle an install; take one
// GetApplicationSettings copy when values must match.
cString xGetApplicationName() { return GetApplicationSettings().GetApplicationName(); }
cString xGetWindowTitle() { return GetApplicationSettings().GetWindowTitle(); }
cString xGetSaveExtension() { return GetApplicationSettings().GetSaveExtension(); }
cString xGetCompanyPath() { return GetApplicationSettings().GetCompanyPath(); }
bool xGetModsEnabled() { return GetApplicationSettings().GetModsEnabled(); }
int xGetSoundMemoryBudget() { return GetApplicationSettings().GetSoundMemoryBudget(); }

cString xGetPlatformName() {
  ProcessSettings& process = Process();
  std::lock_guard<std::mutex> lock(process.mutex);
  return process.platformName;
}

// Kept apart from the settings, so installing new ones leaves the platform name unchanged.
void xSetPlatformName(const cString& name) {
  ProcessSettings& process = Process();
  std::lock_guard<std::mutex> lock(process.mutex);
  process.platformName = name;
}
