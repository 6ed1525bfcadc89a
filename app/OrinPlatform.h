#pragma once
// OrinPlatform: the one platform object of the process. It owns the graphics object,
// knows the window, the application's names, the emulated platform, the screen
// resolution and window mode, whether the window is active, whether the process is
// quitting (and with which exit code) and the debug overlays. It runs the main loop
// (Run) and offers one re-entrant turn (Step) for code that must keep the window and
// the network alive while it waits.
//
// The object is a static, constructed before the entry point runs; xGetPlatform
// reaches it. All operations run on the main thread.

#include <cstdint>
#include <functional>

#include "compat/window/WindowHandle.h"
#include "foundation/String.h"
#include "foundation/Timer.h"

class OrinGraphics;
class OrinPlatformImpl;

class OrinPlatform {
 public:
  OrinPlatform();
  ~OrinPlatform();
  OrinPlatform(const OrinPlatform&) = delete;
  OrinPlatform& operator=(const OrinPlatform&) = delete;

  // 0 on success, 1 when already initialised, 2 when the graphics object can not be
  // allocated, or the graphics layer's or the input service's own code.
  int16_t Initialize(void* module, const cString& applicationName, const cString& windowTitle,
                     const cString& saveExtension, bool windowed, int resolution, int16_t iconId);
  int Run();
  int Step();
  int Shutdown();
  void Quit(int exitCode);

  // With now false a change of row is applied to the window and the device as well.
  // False when the row is unknown (the state stays as it was).
  bool SetResolution(int row, bool now);
  void SetWindowed(bool windowed);
  bool IsResolutionSupported(int row) const;
  // -1: the current row's class.
  int GetResolutionAspectClass(int row) const;
  int GetAspectClass(int width, int height) const;

  cString GetApplicationName() const { return m_applicationName; }
  cString GetWindowTitle() const { return m_windowTitle; }
  cString GetSaveExtension() const { return m_saveExtension; }
  cString GetPlatformName() const { return m_platformName; }
  void SetPlatformName(const cString& name);

  void SetDebugFlag(bool debug) { m_debug = debug; }
  bool GetDebugFlag() const { return m_debug; }
  void SetSafeAreaShown(bool shown) { m_safeAreaShown = shown; }
  bool IsSafeAreaShown() const { return m_safeAreaShown; }
  // x, y, width, height; all -1 until computed.
  void GetSafeArea(int16_t* x, int16_t* y, int16_t* width, int16_t* height) const;
  void SetFPSShown(bool shown);
  bool IsFPSShown() const { return m_fpsShown; }
  void SetCursorPosShown(bool shown) { m_cursorPosShown = shown; }
  bool IsCursorPosShown() const { return m_cursorPosShown; }
  // The overlays' display routines (no caller in the frame loop).
  void UpdateFPS();
  void UpdateCursorPos();

  void BeginSprites();
  void EndSprites();
  void OpenURL(const cString& address);

  // State read by the window procedure and the graphics layer.
  bool IsInitialized() const { return m_initialized; }
  bool IsQuitting() const { return m_quit; }
  void SetQuitting() { m_quit = true; }
  int GetExitCode() const { return m_exitCode; }
  bool IsActive() const { return m_active; }
  void SetActive(bool active) { m_active = active; }
  bool IsWindowed() const { return m_windowed; }
  bool IsScreenSwitchAllowed() const { return m_screenSwitchAllowed; }
  void SetScreenSwitchAllowed(bool allowed) { m_screenSwitchAllowed = allowed; }
  plat::WindowHandle GetWindow() const { return m_window; }
  void SetWindow(plat::WindowHandle window) { m_window = window; }
  void* GetModule() const { return m_module; }
  int GetResolution() const { return m_resolution; }
  int GetWidth() const { return m_width; }
  int GetHeight() const { return m_height; }
  int GetVirtualRow() const { return m_virtualRow; }
  int GetVirtualWidth() const { return m_virtualWidth; }
  int GetVirtualHeight() const { return m_virtualHeight; }
  bool GetDepthClass(int depthClass) const;
  OrinGraphics* GetGraphics() const { return m_graphics; }

  // The sleep of the main loop (20 ms turns while inactive); tests replace it, an
  // empty function restores the real one.
  static void SetSleepFunction(std::function<void(uint32_t)> sleep);

 private:
  void ComputeSafeArea();

  OrinPlatformImpl* m_impl = nullptr;
  bool m_debug = false;
  bool m_safeAreaShown = false;
  int16_t m_safeArea[4] = {-1, -1, -1, -1};
  bool m_fpsShown = false;
  int m_fpsFrames = 0;
  cTimer m_fpsTimer;
  bool m_cursorPosShown = false;
  int16_t m_lastCursorX = 0;
  int16_t m_lastCursorY = 0;
  bool m_initialized = false;
  void* m_module = nullptr;
  plat::WindowHandle m_window = nullptr;
  cString m_applicationName;
  cString m_windowTitle;
  cString m_saveExtension;
  cString m_platformName;
  bool m_windowed = false;
  bool m_active = true;
  int16_t m_resolution = 11;
  int16_t m_width = 1024;
  int16_t m_height = 768;
  int16_t m_virtualRow = 11;
  int16_t m_virtualWidth = 1024;
  int16_t m_virtualHeight = 768;
  bool m_depthClass[4] = {false, false, false, false};
  bool m_quit = false;
  int m_exitCode = 0;
  bool m_screenSwitchAllowed = false;
  OrinGraphics* m_graphics = nullptr;
};

// The one platform object.
OrinPlatform* xGetPlatform();
// The graphics object (null until the platform is initialised).
OrinGraphics* xGetGraphics();

// The current resolution row, width and height, published for the drawing code.
extern int16_t g_currentResolution;
extern int16_t g_currentWidth;
extern int16_t g_currentHeight;

// Script functions of the platform, over one stored user id (initially 0).
int PlayerToUser(int player);
int UserToPlayer(int user);
void RegisterPlayer(int player, int user);
void UnregisterPlayer(int player);
