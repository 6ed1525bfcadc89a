#pragma once
// OrinPlatform: the one platform object of the process. It owns the graphics object,
// knows the window, the application's names, the emulated platform, the screen
// resolution and window mode, whether the window is active, whether the process is
// quitting (and with which exit code) and the debug overlays. It runs the main loop
// (Run) and offers one re-entrant turn (Step) for code that must keep the window and
// the network alive while it waits.
//
// The object is a static, constructed before the entry point runs; xGetPlatform
// reaches it. What the subsystems below the shell read of it (window, names, screen
// mode, resolution and sizes, active and quit flags, safe area) is its base
// OrinPlatformFacts, which the platform object in use publishes (xGetPlatformFacts).
// All operations run on the main thread.

#include <cstdint>
#include <functional>

#include "foundation/String.h"
#include "foundation/Timer.h"
#include "zorn/PlatformFacts.h"

class OrinGraphics;
class OrinPlatformImpl;

class OrinPlatform : public OrinPlatformFacts {
 public:
  OrinPlatform();
  ~OrinPlatform() override;
  OrinPlatform(const OrinPlatform&) = delete;
  OrinPlatform& operator=(const OrinPlatform&) = delete;

  // Makes the given object the one xGetPlatform returns and whose facts are published
  // (null: the process's own) and returns the previous one. Tests start each case
  // from a fresh object this way.
  static OrinPlatform* ExchangeInstance(OrinPlatform* platform);

  // 0 on success, 1 when already initialised, 2 when the graphics object can not be
  // allocated, or the graphics layer's or the input service's own code.
  int16_t Initialize(void* module, const cString& applicationName, const cString& windowTitle,
                     const cString& saveExtension, bool windowed, int resolution, int16_t iconId);
  // The main loop. A turn that runs out of memory (std::bad_alloc) is reported
  // and the next turn goes on; after kOutOfMemoryTurnLimit such turns in a row
  // the loop ends with kOutOfMemoryExitCode. When the loop ends, a confirmation of a new
  // display mode still open counts as refused (DisplayOptions::RefuseOpenConfirmation).
  static constexpr int kOutOfMemoryTurnLimit = 3;
  static constexpr int kOutOfMemoryExitCode = 3;
  int Run();
  int Step();
  int Shutdown();
  // The first request wins: later ones change neither the flag nor the code.
  void Quit(int exitCode) override;

  // With now false a change of row is applied to the window and the device as well.
  // False when the row is unknown (the state stays as it was).
  bool SetResolution(int row, bool now) override;
  void SetWindowed(bool windowed) override;
  bool IsResolutionSupported(int row) const override;

  void SetPlatformName(const cString& name);

  void SetDebugFlag(bool debug) { m_debug = debug; }
  bool GetDebugFlag() const { return m_debug; }
  // Showing the frame rate restarts its one-second count.
  void SetFPSShown(bool shown) override;
  bool IsFPSShown() const override { return m_fpsShown; }
  void SetCursorPosShown(bool shown) override { m_cursorPosShown = shown; }
  bool IsCursorPosShown() const override { return m_cursorPosShown; }
  // The overlays' display routines (no caller in the frame loop).
  void UpdateFPS();
  void UpdateCursorPos();

  void BeginSprites();
  void EndSprites();
  void OpenURL(const cString& address) override;

  bool IsInitialized() const { return m_initialized; }
  int GetExitCode() const { return m_exitCode; }
  bool GetDepthClass(int depthClass) const;
  OrinGraphics* GetGraphics() const { return m_graphics; }

  // The sleep of the main loop (20 ms turns while inactive); tests replace it, an
  // empty function restores the real one.
  static void SetSleepFunction(std::function<void(uint32_t)> sleep);

 private:
  void ComputeSafeArea();
  void CreateParticleObjects();

  OrinPlatformImpl* m_impl = nullptr;
  bool m_debug = false;
  bool m_fpsShown = false;
  int m_fpsFrames = 0;
  cTimer m_fpsTimer;
  bool m_cursorPosShown = false;
  int16_t m_lastCursorX = 0;
  int16_t m_lastCursorY = 0;
  bool m_initialized = false;
  bool m_depthClass[4] = {false, false, false, false};
  int m_exitCode = 0;
  OrinGraphics* m_graphics = nullptr;
};

// The one platform object.
OrinPlatform* xGetPlatform();
