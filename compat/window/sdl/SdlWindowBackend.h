#pragma once
// The window backend users run: SDL2 windows with OpenGL 3.3 core contexts. SDL's video
// system is started with the first window and stopped with the backend (unless it was
// left to the system). Without a display (and without SDL_VIDEODRIVER naming a driver) it
// falls back to SDL's "offscreen" driver, which still gives GL contexts through EGL, and
// tells so. On an X display it watches the connection (X11Connection.h); it catches the
// system's requests to end (Window.h).

#include "compat/window/WindowBackend.h"
#include "compat/window/sdl/SdlEventTranslator.h"

#include <SDL.h>

namespace plat {

class SdlWindowBackend : public WindowBackend {
 public:
  SdlWindowBackend();
  ~SdlWindowBackend() override;
  void LeaveToSystem() override;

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
  void DisableScreenSaver() override;

  bool GLMakeCurrent(WindowObject* window) override;
  bool GLIsCurrent(WindowObject* window) override;
  void GLSwapBuffers(WindowObject* window) override;
  void GLDrawableSize(WindowObject* window, int* width, int* height) override;
  void GLSetSwapInterval(int interval) override;
  int GLSwapInterval() override;
  void* GLGetProcAddress(const char* name) override;

  void CaptureMouse(WindowObject* window, bool captured) override;
  void ClipCursor(WindowObject* window, const Rect* clientRect) override;
  void WarpCursor(WindowObject* window, int32_t x, int32_t y) override;
  void ShowCursor(bool shown) override;
  bool SetCursorImage(const uint8_t* rgba, int width, int height, int hotX, int hotY) override;
  void ResetCursorImage() override;

 private:
  bool StartVideo(std::string* error);

  bool m_leftToSystem = false;
  bool m_eventsStarted = false;
  bool m_videoStarted = false;
  SDL_Cursor* m_cursor = nullptr;
  const std::vector<WindowObject*>* m_pollWindows = nullptr;  // valid during Poll only
  SdlEventTranslator m_translator;
};

}  // namespace plat
