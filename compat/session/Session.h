#pragma once
// The session layer: what start-up asks of the user's session before the game runs.
// A second instance of the game is refused through a lock file; a remote session is
// never detected; there is no parental-controls registry, so the access check always
// passes ("absent"); component-model start and stop have nothing to do; session lock
// notifications never arrive. A null backend (null/NullSessionBackend.h) lets tests give
// other answers.

#include "compat/window/WindowHandle.h"

#include <string>

namespace plat {

// False on this platform.
bool IsRemoteSession();

enum class InstanceLock {
  Acquired,        // this process is the only instance (or already held the lock)
  AlreadyRunning,  // another process of this user holds the lock
  Unavailable,     // no lock file could be used; start-up may go on
};

// Takes the single-instance lock of an application for the rest of the process's life
// (or until ReleaseSingleInstance). The lock is an advisory lock on
// "$XDG_RUNTIME_DIR/<name>.lock", or "<config folder>/<name>.lock" without a runtime
// folder; the system drops it when the process ends, however it ends.
InstanceLock AcquireSingleInstance(const std::string& applicationName);
void ReleaseSingleInstance();
// Where the lock of an application lives (empty when no folder can be used).
std::string SingleInstanceLockPath(const std::string& applicationName);

// Component-model start (true: started) and stop; nothing to do on this platform.
bool InitComponentModel();
void ShutdownComponentModel();

// The parental-controls service is absent: false, and every access check passes.
bool GamesExplorerAvailable();
bool VerifyParentalAccess(const std::string& executablePath);

// Session lock and unlock notifications: not supported, registration fails.
bool IsSessionNotificationSupported();
bool RegisterSessionNotifications(WindowHandle window);
void UnregisterSessionNotifications(WindowHandle window);

// Primary language id (English 0x09, French 0x0C, German 0x07, ...) of the user's
// message locale: LC_ALL, then LC_MESSAGES, then LANG; English when none is set or known.
int UserInterfaceLanguage();

// --- Backends ---
class NullSessionBackend;
// Replaces the answers by a null backend's (returned) until InstallSystemSessionBackend.
NullSessionBackend& InstallNullSessionBackend();
void InstallSystemSessionBackend();

}  // namespace plat
