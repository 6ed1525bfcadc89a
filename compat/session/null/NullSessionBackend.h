#pragma once

#include "compat/session/SessionBackend.h"

#include <string>
#include <vector>

// The session backend for tests: answers are fields the test sets, calls are recorded.
// Installed with plat::InstallNullSessionBackend().
namespace plat {

class NullSessionBackend : public SessionBackend {
 public:
  // --- Answers ---
  bool remoteSession = false;
  InstanceLock instanceLock = InstanceLock::Acquired;
  bool componentModelStarts = true;
  bool gamesExplorer = false;
  bool parentalAccess = true;
  bool notificationsRegister = false;

  // --- Records ---
  std::vector<std::string> lockRequests;
  int lockReleases = 0;
  int componentModelStarted = 0;
  int componentModelStopped = 0;
  std::vector<std::string> accessChecks;
  std::vector<WindowHandle> registered;
  std::vector<WindowHandle> unregistered;

  bool IsRemoteSession() override { return remoteSession; }
  InstanceLock AcquireSingleInstance(const std::string& applicationName) override {
    lockRequests.push_back(applicationName);
    return instanceLock;
  }
  void ReleaseSingleInstance() override { ++lockReleases; }
  bool InitComponentModel() override {
    ++componentModelStarted;
    return componentModelStarts;
  }
  void ShutdownComponentModel() override { ++componentModelStopped; }
  bool GamesExplorerAvailable() override { return gamesExplorer; }
  bool VerifyParentalAccess(const std::string& executablePath) override {
    accessChecks.push_back(executablePath);
    return parentalAccess;
  }
  bool RegisterSessionNotifications(WindowHandle window) override {
    registered.push_back(window);
    return notificationsRegister;
  }
  void UnregisterSessionNotifications(WindowHandle window) override {
    unregistered.push_back(window);
  }
};

}  // namespace plat
