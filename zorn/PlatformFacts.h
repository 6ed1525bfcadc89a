#pragma once
// OrinPlatformFacts: what the platform object knows that the subsystems below the
// shell read: the window, the names, the screen mode and resolution row with its
// back-buffer and virtual (layout) sizes, the active and quit flags, the safe-area
// overlay and the screen-switch permission. The platform object (OrinPlatform, in
// app/) derives from it, so these are its own fields and always current; the one
// platform object in use publishes itself here, and xGetPlatformFacts reaches it
// from zorn/, render2d/, ui/, world/, menus/ and the platform layer without linking
// the shell. The window procedure writes the window, active and quit flags, as the
// platform's window messages say. Main thread only, except the quit flag, which a
// loading thread reads between its steps, the frame number, which the bitmap cache
// reads on whatever thread loads a bitmap, and the resolution record, which another
// thread reads whole through GetResolutionRecord (a font list scaled on the loading
// worker) while the main thread records a new row.

#include <atomic>
#include <cstdint>
#include <mutex>

#include "compat/window/WindowHandle.h"
#include "foundation/String.h"

class OrinPlatformFacts {
 public:
  // Row 11 (1024 x 768, its own layout row), full screen, active, not quitting.
  OrinPlatformFacts();
  virtual ~OrinPlatformFacts();
  OrinPlatformFacts(const OrinPlatformFacts&) = delete;
  OrinPlatformFacts& operator=(const OrinPlatformFacts&) = delete;

  plat::WindowHandle GetWindow() const { return m_window; }
  void SetWindow(plat::WindowHandle window) { m_window = window; }
  void* GetModule() const { return m_module; }
  cString GetApplicationName() const { return m_applicationName; }
  cString GetWindowTitle() const { return m_windowTitle; }
  cString GetSaveExtension() const { return m_saveExtension; }
  cString GetPlatformName() const { return m_platformName; }

  // The resolution row and its back-buffer (screen) size in pixels.
  int GetResolution() const { return m_resolution; }
  int GetWidth() const { return m_width; }
  int GetHeight() const { return m_height; }
  // The window's client area as the system has it, which the frame is stretched over
  // and the pointer's positions are given in: it need not be the back buffer's size (a
  // full-screen window has the display's size whatever row the game runs at). Without a
  // window, or with a minimised one, the back buffer's size.
  int GetClientWidth() const;
  int GetClientHeight() const;
  // The linked row and its size: the virtual screen of menus, scripts and the mouse.
  int GetVirtualRow() const { return m_virtualRow; }
  int GetVirtualWidth() const { return m_virtualWidth; }
  int GetVirtualHeight() const { return m_virtualHeight; }
  bool IsWindowed() const { return m_windowed; }
  // The row, its size and its linked row's size, read together under the lock that
  // recording a row holds: for a thread other than the main thread.
  struct ResolutionRecord {
    int row = 0;
    int width = 0;
    int height = 0;
    int virtualRow = 0;
    int virtualWidth = 0;
    int virtualHeight = 0;
  };
  ResolutionRecord GetResolutionRecord() const;

  bool IsActive() const { return m_active; }
  void SetActive(bool active) { m_active = active; }
  // The quit flag is never cleared once set (a fresh platform object starts clear).
  bool IsQuitting() const { return m_quit; }
  void SetQuitting() { m_quit = true; }
  // Quitting with an exit code, the web browser and the frame-rate and cursor-position
  // overlays belong to the platform object; this record alone only raises the quit flag
  // and shows no overlay.
  virtual void Quit(int /*exitCode*/) { m_quit = true; }
  virtual void OpenURL(const cString& /*address*/) {}
  virtual bool IsFPSShown() const { return false; }
  virtual void SetFPSShown(bool /*shown*/) {}
  virtual bool IsCursorPosShown() const { return false; }
  virtual void SetCursorPosShown(bool /*shown*/) {}

  // The number of the frame being drawn: the frame renderer begins each frame by
  // advancing it; 0 before the first frame (and where nothing draws frames). It wraps past
  // 0 to 1.
  uint32_t GetFrameNumber() const { return m_frameNumber.load(std::memory_order_relaxed); }
  void BeginFrame();

  bool IsScreenSwitchAllowed() const { return m_screenSwitchAllowed; }
  void SetScreenSwitchAllowed(bool allowed) { m_screenSwitchAllowed = allowed; }

  bool IsSafeAreaShown() const { return m_safeAreaShown; }
  void SetSafeAreaShown(bool shown) { m_safeAreaShown = shown; }
  // x, y, width, height; all -1 until computed.
  void GetSafeArea(int16_t* x, int16_t* y, int16_t* width, int16_t* height) const;

  // Records the row, its size, its linked row and that row's size. An unknown row
  // asserts "Unknown resolution" and changes nothing (false).
  bool RecordResolution(int row);
  // -1: the current row's class.
  int GetResolutionAspectClass(int row) const;

  // The switches of the screen mode that the display options use. The platform object
  // applies them to the window and the device; the facts alone record the row (with now
  // false as well) and change no mode.
  virtual bool SetResolution(int row, bool now);
  virtual void SetWindowed(bool windowed);
  // The adapter offers the row's size in full-screen mode.
  virtual bool IsResolutionSupported(int row) const;
  // A width or height of 0 or less gives the current row's class.
  int GetAspectClass(int width, int height) const;

 protected:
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
  // Held while the row and its sizes are recorded, and by GetResolutionRecord.
  mutable std::mutex m_resolutionLock;
  std::atomic<bool> m_quit{false};
  std::atomic<uint32_t> m_frameNumber{0};
  bool m_screenSwitchAllowed = false;
  bool m_safeAreaShown = false;
  int16_t m_safeArea[4] = {-1, -1, -1, -1};
};

// The platform object in use; before one exists, a default record that nothing
// changes.
OrinPlatformFacts* xGetPlatformFacts();
// Makes the facts those of the given object (null: none) and returns the previous.
OrinPlatformFacts* xPublishPlatformFacts(OrinPlatformFacts* facts);
