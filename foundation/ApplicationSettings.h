#pragma once
// ApplicationSettings: the start-up identity of the application (name, window title,
// registry company path, save-file extension, mods flag, sprite render flag, sound
// memory budget), and the process-wide copy that the foundation and the shell read
// through the x-getters below. The application's constructor installs its settings
// with xSetApplicationSettings; its destructor installs settings with an empty name.

#include "foundation/String.h"

class OrinApplication;

class ApplicationSettings {
 public:
  // Defaults from the name: title = name, company path "Tolbrook\<name>", save
  // extension = the first three characters of the name followed by "save" (only
  // "save" for a shorter name), mods enabled, sprite render flag off, budget 0.
  explicit ApplicationSettings(const cString& name = cString());

  const cString& GetApplicationName() const { return m_name; }
  const cString& GetWindowTitle() const { return m_windowTitle; }
  const cString& GetCompanyPath() const { return m_companyPath; }
  const cString& GetSaveExtension() const { return m_saveExtension; }
  bool GetModsEnabled() const { return m_modsEnabled; }
  bool GetSpriteRenderFlag() const { return m_spriteRenderFlag; }
  int GetSoundMemoryBudget() const { return m_soundMemoryBudget; }

  ApplicationSettings& SetCompanyPath(const cString& path);
  ApplicationSettings& SetSaveExtension(const cString& extension);
  ApplicationSettings& SetWindowTitle(const cString& title);
  ApplicationSettings& SetModsEnabled(bool enabled);
  ApplicationSettings& SetSoundMemoryBudget(int kilobytes);
  ApplicationSettings& SetSpriteRenderFlag(bool flag);

 private:
  cString m_name;
  cString m_windowTitle;
  cString m_companyPath;
  cString m_saveExtension;
  bool m_modsEnabled = true;
  bool m_spriteRenderFlag = false;
  int m_soundMemoryBudget = 0;  // KB; 0 or less means the sound system's default
};

// Copies the settings into the process-wide record and stores the application.
void xSetApplicationSettings(OrinApplication* application, const ApplicationSettings& settings);
// The process-wide record (settings with an empty name until the first set).
ApplicationSettings GetApplicationSettings();
OrinApplication* xGetApplication();
cString xGetApplicationName();
cString xGetWindowTitle();
cString xGetSaveExtension();
// The registry store's company path ("Software\%s" is formed from it).
cString xGetCompanyPath();
bool xGetModsEnabled();
int xGetSoundMemoryBudget();

// The platform name ("pc" unless start-up chose an emulated platform); the platform
// object sets it, the user-folder lookup reads it.
cString xGetPlatformName();
void xSetPlatformName(const cString& name);
