#pragma once
// What a backend of the session layer answers. One is installed at a time.

#include "compat/session/Session.h"

namespace plat {

class SessionBackend {
 public:
  virtual ~SessionBackend() = default;
  virtual bool IsRemoteSession() = 0;
  virtual InstanceLock AcquireSingleInstance(const std::string& applicationName) = 0;
  virtual void ReleaseSingleInstance() = 0;
  virtual bool InitComponentModel() = 0;
  virtual void ShutdownComponentModel() = 0;
  virtual bool GamesExplorerAvailable() = 0;
  virtual bool VerifyParentalAccess(const std::string& executablePath) = 0;
  virtual bool RegisterSessionNotifications(WindowHandle window) = 0;
  virtual void UnregisterSessionNotifications(WindowHandle window) = 0;
};

}  // namespace plat
