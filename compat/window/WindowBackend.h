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

// A window as the layer knows it; backends derive their own kind from it.
struct WindowObject {
  virtual ~WindowObject() = default;
  WindowProcedure procedure;
  int32_t clientWidth = 0;
  int32_t clientHeight = 0;
};

class WindowBackend {
 public:
  virtual ~WindowBackend() = default;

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
  // window: the one whose frame the usable size leaves room for, or null.
  virtual FrameMetrics GetFrameMetrics(WindowObject* window) = 0;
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

}  // namespace plat
