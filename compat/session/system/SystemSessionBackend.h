#pragma once
// The session backend users run: a lock file for the single instance, fixed answers for
// everything the desktop system would have had a service for.

#include "compat/session/SessionBackend.h"

namespace plat {

class SystemSessionBackend : public SessionBackend {
 public:
  ~SystemSessionBackend() override;

  bool IsRemoteSession() override { return false; }
  InstanceLock AcquireSingleInstance(const std::string& applicationName) override;
  void ReleaseSingleInstance() override;
  bool InitComponentModel() override { return true; }
  void ShutdownComponentModel() override {}
  bool GamesExplorerAvailable() override { return false; }
  bool VerifyParentalAccess(const std::string&) override { return true; }
  bool RegisterSessionNotifications(WindowHandle) override { return false; }
  void UnregisterSessionNotifications(WindowHandle) override {}

 private:
  int m_lockFile = -1;
  std::string m_lockName;
};

}  // namespace plat
