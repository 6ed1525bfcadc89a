#pragma once
// The process entry of the game and its start-up helpers. WinMain prepares the
// foundation services, refuses to run where the game must not (remote session, second
// instance, parental controls), finds the folder that holds the game data, mounts the
// archives, reads the engine's command-line options, starts the sound system, then
// hands control to the one application object and the platform's main loop.

#include "foundation/String.h"

// argc and argv as the process received them (UTF-8); the wide argument array built
// from them is shared by every option table and the application. Returns the exit code.
int WinMain(void* instance, int argc, const char* const* argv);

// Makes the folder that holds "Assets/Assets.xml" or "Assets.zip" the current folder
// (the current one, else the executable's); false when neither has the data.
bool xFindAssetsDirectory();
bool xVerifyGameExplorerAccess();
bool xIsSessionNotificationSupported();
bool xRegisterSessionNotification(void* window);
void xUnregisterSessionNotification(void* window);
void xMountGameArchives();
void xLoadContentPacks();
void xAddUpdatePack();
void ParseEngineCommandLine(int argc, const char16_t** argv);

// The name under which "-log" reopens the debug log: the file part of the argument,
// so the log stays in the "Debug Logs" folder; empty when the argument names no file.
cString xDebugLogNameFromArgument(const cString& argument);
