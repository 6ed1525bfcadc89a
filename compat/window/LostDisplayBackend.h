#pragma once
// The backend that stands in for one whose display was lost: it reaches no system. Its
// windows stay as the layer knows them (sizes, frames), nothing is shown or read, no GL
// context is current, and a new window can not be made.

#include "compat/window/WindowBackend.h"

namespace plat {

class LostDisplayBackend : public WindowBackend {
 public:
  std::unique_ptr<WindowObject> CreateWindow(const std::string& title, int width, int height,
                                             const WindowOptions& options,
                                             std::string* error) override;
  void DestroyWindow(WindowObject*) override {}
  void Poll(const std::vector<WindowObject*>&, std::vector<Message>*) override {}

  void SetTitle(WindowObject*, const std::string&) override {}
  void Show(WindowObject*, bool) override {}
  void Minimize(WindowObject*) override {}
  void Restore(WindowObject*) override {}
  bool IsMinimized(WindowObject*) override { return false; }
  bool IsShown(WindowObject*) override { return false; }
  bool IsActive(WindowObject*) override { return false; }
  bool SetFullscreen(WindowObject*, bool) override { return false; }
  bool IsFullscreen(WindowObject*) override { return false; }
  void SetSize(WindowObject*, int, int) override {}
  void SetPosition(WindowObject*, int, int) override {}
  void GetPosition(WindowObject*, int* x, int* y) override;
  void GetSize(WindowObject* window, int* width, int* height) override;
  FrameMetrics GetFrameMetrics(WindowObject*) override { return FrameMetrics{}; }
  WindowFrame GetWindowFrame(WindowObject* window) override;
  void DisableScreenSaver() override {}

  bool GLMakeCurrent(WindowObject*) override { return false; }
  bool GLIsCurrent(WindowObject*) override { return false; }
  void GLSwapBuffers(WindowObject*) override {}
  void GLDrawableSize(WindowObject*, int* width, int* height) override;
  void GLSetSwapInterval(int) override {}
  int GLSwapInterval() override { return 0; }
  void* GLGetProcAddress(const char*) override { return nullptr; }

  void CaptureMouse(WindowObject*, bool) override {}
  void ClipCursor(WindowObject*, const Rect*) override {}
  void WarpCursor(WindowObject*, int32_t, int32_t) override {}
  void ShowCursor(bool) override {}
  bool SetCursorImage(const uint8_t*, int, int, int, int) override { return false; }
  void ResetCursorImage() override {}
};

}  // namespace plat
