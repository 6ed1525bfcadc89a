#pragma once
// What a backend of the window layer provides. The layer itself (Window.cpp) keeps the
// message queue, timers, key-state table, capture and clip state and calls a backend
// only for what the system has to do. One backend is installed at a time.

#include "compat/window/Window.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace plat {

// The frame a window manager has put round a window, in pixels on each side.
struct WindowFrame {
  int32_t top = 0;
  int32_t left = 0;
  int32_t bottom = 0;
  int32_t right = 0;
  bool IsEmpty() const { return top == 0 && left == 0 && bottom == 0 && right == 0; }
  bool operator==(const WindowFrame& other) const {
    return top == other.top && left == other.left && bottom == other.bottom && right == other.right;
  }
  bool operator!=(const WindowFrame& other) const { return !(*this == other); }
};

// A window as the layer knows it; backends derive their own kind from it.
struct WindowObject {
  virtual ~WindowObject() = default;
  WindowProcedure procedure;
  int32_t clientWidth = 0;
  int32_t clientHeight = 0;
  // The frame round the window as last read; none while it is not framed (full screen,
  // hidden, not framed yet, or no window manager). Each time it is framed anew, the window
  // hears of it (FrameChanged).
  WindowFrame frame;
};

class WindowBackend {
 public:
  virtual ~WindowBackend() = default;

  // From now on the backend asks the system nothing, not even as it is destroyed: its
  // display is gone, or the process is ending and the system takes everything back.
  virtual void LeaveToSystem() {}

  // Returns null on failure with the reason in *error.
  virtual std::unique_ptr<WindowObject> CreateWindow(const std::string& title, int width,
                                                     int height, const WindowOptions& options,
                                                     std::string* error) = 0;
  virtual void DestroyWindow(WindowObject* window) = 0;

  // Appends the messages the system has produced since the last call. `windows` lists
  // the live windows, the first being the main one (for events that name no window).
  virtual void Poll(const std::vector<WindowObject*>& windows, std::vector<Message>* out) = 0;

  virtual void SetTitle(WindowObject* window, const std::string& title) = 0;
  virtual void Show(WindowObject* window, bool shown) = 0;
  virtual void Minimize(WindowObject* window) = 0;
  virtual void Restore(WindowObject* window) = 0;
  virtual bool IsMinimized(WindowObject* window) = 0;
  virtual bool IsShown(WindowObject* window) = 0;
  virtual bool IsActive(WindowObject* window) = 0;
  virtual bool SetFullscreen(WindowObject* window, bool fullscreen) = 0;
  virtual bool IsFullscreen(WindowObject* window) = 0;
  virtual void SetSize(WindowObject* window, int width, int height) = 0;
  virtual void SetPosition(WindowObject* window, int x, int y) = 0;
  virtual void GetPosition(WindowObject* window, int* x, int* y) = 0;
  virtual void GetSize(WindowObject* window, int* width, int* height) = 0;
  // The screen and the usable area of the display the window is on (null: the first),
  // without any window manager's frame taken off (the layer does that).
  virtual FrameMetrics GetFrameMetrics(WindowObject* window) = 0;
  // The frame round the window as its window manager tells it now: none while the window
  // is full screen, hidden or not framed yet, or without a window manager.
  virtual WindowFrame GetWindowFrame(WindowObject* window) = 0;
  virtual void DisableScreenSaver() = 0;

  virtual bool GLMakeCurrent(WindowObject* window) = 0;
  virtual bool GLIsCurrent(WindowObject* window) = 0;
  virtual void GLSwapBuffers(WindowObject* window) = 0;
  virtual void GLDrawableSize(WindowObject* window, int* width, int* height) = 0;
  virtual void GLSetSwapInterval(int interval) = 0;
  virtual int GLSwapInterval() = 0;
  virtual void* GLGetProcAddress(const char* name) = 0;

  virtual void CaptureMouse(WindowObject* window, bool captured) = 0;
  // clientRect null frees the pointer.
  virtual void ClipCursor(WindowObject* window, const Rect* clientRect) = 0;
  virtual void WarpCursor(WindowObject* window, int32_t x, int32_t y) = 0;
  virtual void ShowCursor(bool shown) = 0;
  virtual bool SetCursorImage(const uint8_t* rgba, int width, int height, int hotX, int hotY) = 0;
  virtual void ResetCursorImage() = 0;
};

// What the backends tell of the display (SetDisplayReport's function, else standard
// error).
void TellDisplay(const std::string& line);

// The backend that found its display gone calls this, naming it: the display is marked
// lost, and the process ends as SetDisplayLostHandler says.
[[noreturn]] void EndForLostDisplay(const std::string& display);

// Catches SIGINT, SIGTERM and SIGHUP (see Window.h), once a process; a signal set to be
// ignored (SIGHUP under nohup) stays ignored. TakeEndRequest answers true once, for the
// first request caught.
void CatchEndSignals();
bool TakeEndRequest();

}  // namespace plat
