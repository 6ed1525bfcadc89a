/*
 * Lets a test steer start-up through chosen outcomes without a lock file or a desktop service. The
 * test sets the answer fields through the reference InstallNullSessionBackend returns, runs the
 * code under test, then reads the records. The two groups are independent: a recorded call is
 * noted whatever it answers, while IsRemoteSession and GamesExplorerAvailable leave no record.
 */
#pragma once
// The session backend for tests: answers are fields the test sets, calls are recorded.
// Installed with plat::InstallNullSessionBackend().

#include "compat/session/SessionBackend.h"

#include <string>
#include <vector>

namespace plat {

class NullSessionBackend : public SessionBackend {
 public:
  // --- Answers ---
  bool m_remoteSession = false;
  // Given to every request, whatever the name or earlier calls: releasing the lock does not change
  // it.
  InstanceLock m_instanceLock = InstanceLock::Acquired;
  bool m_componentModelStarts = true;
  bool m_gamesExplorer = false;
  bool m_parentalAccess = true;
  bool m_notificationsRegister = false;

  // --- Records ---
  std::vector<std::string> m_lockRequests;
  int m_lockReleases = 0;
  // Counts attempts, including those answered with false.
  int m_componentModelStarted = 0;
  int m_componentModelStopped = 0;
  std::vector<std::string> m_accessChecks;
  // Handles in call order, repeats kept; unregistering a window does not take it out of this list.
  std::vector<WindowHandle> m_registered;
  std::vector<WindowHandle> m_unregistered;

  bool IsRemoteSession() override { return m_remoteSession; }
  InstanceLock AcquireSingleInstance(const std::string& applicationName) override {
    m_lockRequests.push_back(applicationName);
    return m_instanceLock;
  }
  void ReleaseSingleInstance() override { ++m_lockReleases; }
  bool InitComponentModel() override {
    ++m_componentModelStarted;
    return m_componentModelStarts;
  }
  void ShutdownComponentModel() override { ++m_componentModelStopped; }
  bool GamesExplorerAvailable() override { return m_gamesExplorer; }
  bool VerifyParentalAccess(const std::string& executablePath) override {
    m_accessChecks.push_back(executablePath);
    return m_parentalAccess;
  }
  bool RegisterSessionNotifications(WindowHandle window) override {
    m_registered.push_back(window);
    return m_notificationsRegister;
  }
  void UnregisterSessionNotifications(WindowHandle window) override {
    m_unregistered.push_back(window);
  }
};

}  // namespace plat
