#pragma once
// The window backend for tests: no display, no GL. Windows are plain records; what the
// system would say is injected with Inject (it comes out of the next pump as if the
// system had produced it), and what the layer asked of the system is recorded for the
// test to read. Installed with plat::InstallNullWindowBackend(). As the SDL backend's, a
// full-screen window has the screen's size (SetScreenSize) whatever size it was asked
// for; a size asked for while it is full screen is the one it takes when it leaves.

#include "compat/window/WindowBackend.h"

#include <deque>
#include <string>
#include <vector>

namespace plat {

struct NullWindow : WindowObject {
  std::string title;
  bool shown = true;
  bool minimized = false;
  bool active = true;
  bool fullscreen = false;
  // The size the window takes when it leaves full screen.
  int32_t windowedWidth = 0;
  int32_t windowedHeight = 0;
  int32_t x = 0;
  int32_t y = 0;
  int swaps = 0;  // GLSwapBuffers calls
  // The window manager has put its frame round the window (see SetWindowManagerFrame).
  bool framed = false;
};

class NullWindowBackend : public WindowBackend {
 public:
  // --- Injection ---
  // Queues a message as the system's; a null window means the main (first) window.
  void Inject(const Message& message);
  // The next CreateWindow fails (once).
  void FailNextCreate() { m_failNextCreate = true; }
  void SetScreenSize(int width, int height) { m_screenWidth = width, m_screenHeight = height; }
  // The usable size GetFrameMetrics reports (as a display with panels, or a window
  // manager's frame, leaves it; 0 for the screen's size) and where it starts.
  void SetUsableSize(int width, int height, int left = 0, int top = 0) {
    m_usableWidth = width, m_usableHeight = height, m_usableLeft = left, m_usableTop = top;
  }
  // The frame a window manager puts round a window (all 0: no window manager). As a real
  // one does, it frames a window late: the window reads no frame until the first poll
  // after it shows or leaves full screen, and none while hidden or full screen; a window
  // not framed yet is placed by its frame's corner (SetPosition), the client area inside.
  void SetWindowManagerFrame(int top, int left, int bottom, int right) {
    m_windowManagerFrame = WindowFrame{top, left, bottom, right};
  }
  // SetCursorImage answers false, as a system without colour cursors would.
  void RefuseCursorImages(bool refuse) { m_refuseCursorImages = refuse; }

  // --- Records ---
  struct CursorImage {
    int width = 0;
    int height = 0;
    int hotX = 0;
    int hotY = 0;
    std::vector<uint8_t> rgba;
  };
  struct Warp {
    WindowObject* window;
    int32_t x;
    int32_t y;
  };
  static NullWindow* Get(WindowHandle window) { return static_cast<NullWindow*>(window); }
  bool mouseCaptured() const { return m_captured; }
  bool cursorClipped() const { return m_clipped; }
  const Rect& clipRect() const { return m_clipRect; }
  bool cursorShown() const { return m_cursorShown; }
  bool hasCursorImage() const { return m_hasCursorImage; }
  const CursorImage& cursorImage() const { return m_cursorImage; }
  const std::vector<Warp>& warps() const { return m_warps; }
  int swapInterval() const { return m_swapInterval; }
  WindowObject* currentContext() const { return m_current; }
  int createdWindows() const { return m_created; }
  int destroyedWindows() const { return m_destroyed; }

  // --- Backend ---
  std::unique_ptr<WindowObject> CreateWindow(const std::string& title, int width, int height,
                                             const WindowOptions& options,
                                             std::string* error) override;
  void DestroyWindow(WindowObject* window) override;
  void Poll(const std::vector<WindowObject*>& windows, std::vector<Message>* out) override;

  void SetTitle(WindowObject* window, const std::string& title) override;
  void Show(WindowObject* window, bool shown) override;
  void Minimize(WindowObject* window) override;
  void Restore(WindowObject* window) override;
  bool IsMinimized(WindowObject* window) override;
  bool IsShown(WindowObject* window) override;
  bool IsActive(WindowObject* window) override;
  bool SetFullscreen(WindowObject* window, bool fullscreen) override;
  bool IsFullscreen(WindowObject* window) override;
  void SetSize(WindowObject* window, int width, int height) override;
  void SetPosition(WindowObject* window, int x, int y) override;
  void GetPosition(WindowObject* window, int* x, int* y) override;
  void GetSize(WindowObject* window, int* width, int* height) override;
  FrameMetrics GetFrameMetrics(WindowObject* window) override;
  WindowFrame GetWindowFrame(WindowObject* window) override;
  void DisableScreenSaver() override {}

  bool GLMakeCurrent(WindowObject* window) override;
  bool GLIsCurrent(WindowObject* window) override { return m_current == window; }
  void GLSwapBuffers(WindowObject* window) override;
  void GLDrawableSize(WindowObject* window, int* width, int* height) override;
  void GLSetSwapInterval(int interval) override { m_swapInterval = interval; }
  int GLSwapInterval() override { return m_swapInterval; }
  void* GLGetProcAddress(const char*) override { return nullptr; }

  void CaptureMouse(WindowObject* window, bool captured) override;
  void ClipCursor(WindowObject* window, const Rect* clientRect) override;
  void WarpCursor(WindowObject* window, int32_t x, int32_t y) override;
  void ShowCursor(bool shown) override { m_cursorShown = shown; }
  bool SetCursorImage(const uint8_t* rgba, int width, int height, int hotX, int hotY) override;
  void ResetCursorImage() override;

 private:
  // The window's client area changes, as the system reports with a Size message.
  void Resize(WindowObject* window, int width, int height);

  std::deque<Message> m_injected;
  bool m_failNextCreate = false;
  bool m_refuseCursorImages = false;
  int m_screenWidth = 1920;
  int m_screenHeight = 1080;
  int m_usableWidth = 0;
  int m_usableHeight = 0;
  int m_usableLeft = 0;
  int m_usableTop = 0;
  WindowFrame m_windowManagerFrame;
  bool m_captured = false;
  bool m_clipped = false;
  Rect m_clipRect;
  bool m_cursorShown = true;
  bool m_hasCursorImage = false;
  CursorImage m_cursorImage;
  std::vector<Warp> m_warps;
  int m_swapInterval = 0;
  WindowObject* m_current = nullptr;
  int m_created = 0;
  int m_destroyed = 0;
};

}  // namespace plat
