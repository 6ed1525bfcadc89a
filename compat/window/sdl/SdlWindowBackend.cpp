#include "compat/window/sdl/SdlWindowBackend.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "compat/window/sdl/X11Connection.h"

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <link.h>
#endif

namespace plat {
namespace {

struct SdlWindow : WindowObject {
  SDL_Window* native = nullptr;
  SDL_GLContext context = nullptr;
  uint32_t id = 0;
};

SdlWindow* AsSdl(WindowObject* window) { return static_cast<SdlWindow*>(window); }

SDL_Window* Native(WindowObject* window) { return window ? AsSdl(window)->native : nullptr; }

#if defined(__SANITIZE_ADDRESS__)
// Under the address sanitizer, the GL driver's libraries that a new context loaded stay
// loaded until the process ends: unloaded, their frames in leak reports have no module
// name, and tests/gl-driver.lsan.supp could not tell the driver's own allocations, which
// it keeps to the end, from ours.
void KeepDriverLoaded() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        const char* name = info->dlpi_name;
        if (name != nullptr && name[0] != 0 &&
            (std::strstr(name, "/dri/") != nullptr || std::strstr(name, "mesa") != nullptr ||
             std::strstr(name, "gallium") != nullptr || std::strstr(name, "libLLVM") != nullptr)) {
          dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        }
        return 0;
      },
      nullptr);
}
#else
void KeepDriverLoaded() {}
#endif

// A window's framebuffer has 24 bits of depth and 8 of stencil when the driver offers
// them, so that the graphics layer can draw into it with a depth-stencil buffer and
// present without a copy; without them it draws into framebuffers of its own.
void SetContextAttributes(bool depthStencil) {
  SDL_GL_ResetAttributes();
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depthStencil ? 24 : 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, depthStencil ? 8 : 0);
}

// The place and size of the display a full-screen window covers; false when the video
// system does not know them.
bool DisplayBounds(SDL_Window* window, SDL_Rect* bounds) {
  const int display = window ? SDL_GetWindowDisplayIndex(window) : 0;
  return SDL_GetDisplayBounds(display < 0 ? 0 : display, bounds) == 0 && bounds->w > 0 &&
         bounds->h > 0;
}

}  // namespace

SdlWindowBackend::SdlWindowBackend()
    : m_translator(
          [this](uint32_t sdlWindowId) -> WindowHandle {
            if (!m_pollWindows || m_pollWindows->empty()) return nullptr;
            for (WindowObject* window : *m_pollWindows) {
              if (sdlWindowId != 0 && AsSdl(window)->id == sdlWindowId) return window;
            }
            return m_pollWindows->front();
          },
          [](WindowHandle window, int* x, int* y) {
            if (SDL_Window* native = Native(window)) SDL_GetWindowPosition(native, x, y);
          },
          [](WindowHandle window) { return Native(window); }) {
  // A window closing is a Close message for the engine, not a quit of its own.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  // The layer catches the system's requests to end itself (SDL would answer every one the
  // same way, and never end a process whose main thread does not pump).
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  CatchEndSignals();
  m_eventsStarted = SDL_InitSubSystem(SDL_INIT_EVENTS) == 0;
}

SdlWindowBackend::~SdlWindowBackend() {
  if (m_leftToSystem) return;
  if (m_cursor) SDL_FreeCursor(m_cursor);
  if (m_videoStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  if (m_eventsStarted) SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

void SdlWindowBackend::LeaveToSystem() { m_leftToSystem = true; }

bool SdlWindowBackend::StartVideo(std::string* error) {
  if (m_videoStarted) return true;
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  const bool driverAsked = asked && *asked;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    const std::string first = SDL_GetError();
    // No display: the offscreen driver still renders, unless a driver was asked for.
    if (driverAsked) {
      *error = "video start failed: " + first;
      return false;
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      *error = "video start failed: " + first + "; offscreen: " + SDL_GetError();
      return false;
    }
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  const bool offscreen = driver && std::strcmp(driver, "offscreen") == 0;
  // Drawing offscreen though nobody asked for it (SDL itself takes that driver when no
  // other starts, as the layer does): whoever started the game hears once why nothing
  // shows.
  static std::atomic<bool> told{false};
  if (offscreen && !driverAsked && !told.exchange(true)) {
    const char* display = std::getenv("DISPLAY");
    TellDisplay(std::string("No display could be opened (") +
                (display && *display ? std::string("DISPLAY=") + display
                                     : std::string("DISPLAY is not set")) +
                "): drawing offscreen, nothing is shown");
  }
  if (driver && std::strcmp(driver, "x11") == 0) WatchX11Connection();
  m_videoStarted = true;
  return true;
}

std::unique_ptr<WindowObject> SdlWindowBackend::CreateWindow(const std::string& title, int width,
                                                             int height,
                                                             const WindowOptions& options,
                                                             std::string* error) {
  if (!StartVideo(error)) return nullptr;
  // A full-screen window is made the display's size from the start. Asked for another
  // size, the video system reports the display's size at once but leaves the window
  // itself as asked until a window manager enlarges it, and with none (a bare X server)
  // the frame would be drawn for a window larger than the one shown.
  SDL_Rect bounds;
  if (!options.windowed && DisplayBounds(nullptr, &bounds)) width = bounds.w, height = bounds.h;
  Uint32 flags = options.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
  if (options.openGL) flags |= SDL_WINDOW_OPENGL;
  if (!options.windowed) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  if (options.resizable) flags |= SDL_WINDOW_RESIZABLE;

  auto window = std::make_unique<SdlWindow>();
  // With a depth-stencil buffer first where asked; a driver that has none gets the window
  // without.
  auto create = [&](bool depthStencil) {
    if (options.openGL) SetContextAttributes(depthStencil);
    window->native = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                      width, height, flags);
    if (!window->native) {
      *error = std::string("window creation failed: ") + SDL_GetError();
      return false;
    }
    if (!options.openGL) return true;
    window->context = SDL_GL_CreateContext(window->native);
    if (window->context) return true;
    *error = std::string("OpenGL 3.3 core context creation failed: ") + SDL_GetError();
    SDL_DestroyWindow(window->native);
    window->native = nullptr;
    return false;
  };
  const bool depthStencil = options.openGL && options.depthStencil;
  if (!create(depthStencil) && !(depthStencil && create(false))) return nullptr;
  window->id = SDL_GetWindowID(window->native);
  if (options.openGL) {
    SDL_GL_MakeCurrent(window->native, window->context);
    KeepDriverLoaded();
  }
  if (!options.iconPath.empty()) {
    if (SDL_Surface* icon = SDL_LoadBMP(options.iconPath.c_str())) {
      SDL_SetWindowIcon(window->native, icon);
      SDL_FreeSurface(icon);
    }
  }
  SDL_GetWindowSize(window->native, &window->clientWidth, &window->clientHeight);
  SDL_StartTextInput();
  return window;
}

void SdlWindowBackend::DestroyWindow(WindowObject* window) {
  SdlWindow* sdl = AsSdl(window);
  if (sdl->context) {
    if (SDL_GL_GetCurrentContext() == sdl->context) SDL_GL_MakeCurrent(sdl->native, nullptr);
    SDL_GL_DeleteContext(sdl->context);
    sdl->context = nullptr;
  }
  if (sdl->native) SDL_DestroyWindow(sdl->native);
  sdl->native = nullptr;
}

void SdlWindowBackend::Poll(const std::vector<WindowObject*>& windows, std::vector<Message>* out) {
  if (!m_eventsStarted) return;
  m_pollWindows = &windows;
  SDL_Event event;
  while (SDL_PollEvent(&event)) m_translator.Translate(event, out);
  m_pollWindows = nullptr;
  // The system's first request to end closes the main window (one made before it came
  // hears it too).
  if (!windows.empty() && TakeEndRequest()) {
    Message close;
    close.kind = MessageKind::Close;
    close.window = windows.front();
    out->push_back(close);
  }
}

void SdlWindowBackend::SetTitle(WindowObject* window, const std::string& title) {
  SDL_SetWindowTitle(Native(window), title.c_str());
}

void SdlWindowBackend::Show(WindowObject* window, bool shown) {
  if (shown) {
    SDL_ShowWindow(Native(window));
  } else {
    SDL_HideWindow(Native(window));
  }
}

void SdlWindowBackend::Minimize(WindowObject* window) { SDL_MinimizeWindow(Native(window)); }

void SdlWindowBackend::Restore(WindowObject* window) { SDL_RestoreWindow(Native(window)); }

bool SdlWindowBackend::IsMinimized(WindowObject* window) {
  return SDL_GetWindowFlags(Native(window)) & SDL_WINDOW_MINIMIZED;
}

bool SdlWindowBackend::IsShown(WindowObject* window) {
  return SDL_GetWindowFlags(Native(window)) & SDL_WINDOW_SHOWN;
}

bool SdlWindowBackend::IsActive(WindowObject* window) {
  return SDL_GetWindowFlags(Native(window)) & SDL_WINDOW_INPUT_FOCUS;
}

bool SdlWindowBackend::SetFullscreen(WindowObject* window, bool fullscreen) {
  SDL_Window* native = Native(window);
  // Made the display's place and size while still a window, for the reason CreateWindow
  // gives; the caller sizes the window again when it leaves full screen. A window manager
  // gives the window back the place it had when it went full screen: its frame's corner
  // (not its client area's, which would leave the title bar above the display) is put at
  // the display's.
  SDL_Rect bounds;
  if (fullscreen && !(SDL_GetWindowFlags(native) & SDL_WINDOW_FULLSCREEN) &&
      DisplayBounds(native, &bounds)) {
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(native, &top, &left, &bottom, &right) != 0) top = left = 0;
    SDL_SetWindowPosition(native, bounds.x + left, bounds.y + top);
    SDL_SetWindowSize(native, bounds.w, bounds.h);
  }
  return SDL_SetWindowFullscreen(native, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0;
}

bool SdlWindowBackend::IsFullscreen(WindowObject* window) {
  return SDL_GetWindowFlags(Native(window)) & SDL_WINDOW_FULLSCREEN;
}

void SdlWindowBackend::SetSize(WindowObject* window, int width, int height) {
  SDL_SetWindowSize(Native(window), width, height);
}

void SdlWindowBackend::SetPosition(WindowObject* window, int x, int y) {
  SDL_SetWindowPosition(Native(window), x, y);
}

void SdlWindowBackend::GetPosition(WindowObject* window, int* x, int* y) {
  SDL_GetWindowPosition(Native(window), x, y);
}

void SdlWindowBackend::GetSize(WindowObject* window, int* width, int* height) {
  SDL_GetWindowSize(Native(window), width, height);
}

FrameMetrics SdlWindowBackend::GetFrameMetrics(WindowObject* window) {
  FrameMetrics metrics;
  std::string ignored;
  if (!StartVideo(&ignored)) return metrics;
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
    metrics.screenWidth = mode.w;
    metrics.screenHeight = mode.h;
  }
  metrics.usableWidth = metrics.screenWidth;
  metrics.usableHeight = metrics.screenHeight;
  SDL_Window* native = Native(window);
  const int display = native ? std::max(SDL_GetWindowDisplayIndex(native), 0) : 0;
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(display, &usable) == 0 && usable.w > 0 && usable.h > 0) {
    metrics.usableWidth = usable.w;
    metrics.usableHeight = usable.h;
    metrics.usableLeft = usable.x;
    metrics.usableTop = usable.y;
  }
  return metrics;
}

WindowFrame SdlWindowBackend::GetWindowFrame(WindowObject* window) {
  // The video system keeps the frame its window manager last said it put round the window
  // (reading it asks the display nothing); a full-screen window has none, and a driver
  // without window managers tells none.
  WindowFrame frame;
  SDL_Window* native = Native(window);
  if (!native || (SDL_GetWindowFlags(native) & SDL_WINDOW_FULLSCREEN) ||
      SDL_GetWindowBordersSize(native, &frame.top, &frame.left, &frame.bottom, &frame.right) != 0)
    return WindowFrame{};
  return frame;
}

void SdlWindowBackend::DisableScreenSaver() {
  if (m_videoStarted) SDL_DisableScreenSaver();
}

bool SdlWindowBackend::GLMakeCurrent(WindowObject* window) {
  SdlWindow* sdl = AsSdl(window);
  return sdl->context && SDL_GL_MakeCurrent(sdl->native, sdl->context) == 0;
}

bool SdlWindowBackend::GLIsCurrent(WindowObject* window) {
  SdlWindow* sdl = AsSdl(window);
  return sdl->context != nullptr && SDL_GL_GetCurrentContext() == sdl->context;
}

void SdlWindowBackend::GLSwapBuffers(WindowObject* window) {
  if (AsSdl(window)->context) SDL_GL_SwapWindow(Native(window));
}

void SdlWindowBackend::GLDrawableSize(WindowObject* window, int* width, int* height) {
  *width = *height = 0;
  if (IsMinimized(window)) return;
  SDL_GL_GetDrawableSize(Native(window), width, height);
}

void SdlWindowBackend::GLSetSwapInterval(int interval) {
  if (SDL_GL_GetCurrentContext()) SDL_GL_SetSwapInterval(interval);
}

int SdlWindowBackend::GLSwapInterval() {
  return SDL_GL_GetCurrentContext() ? SDL_GL_GetSwapInterval() : 0;
}

void* SdlWindowBackend::GLGetProcAddress(const char* name) {
  return m_videoStarted ? SDL_GL_GetProcAddress(name) : nullptr;
}

void SdlWindowBackend::CaptureMouse(WindowObject*, bool captured) {
  // Drivers without capture (offscreen) refuse; the layer still keeps its own state.
  if (m_videoStarted) SDL_CaptureMouse(captured ? SDL_TRUE : SDL_FALSE);
}

void SdlWindowBackend::ClipCursor(WindowObject* window, const Rect* clientRect) {
  if (!clientRect) {
    SDL_SetWindowMouseRect(Native(window), nullptr);
    return;
  }
  SDL_Rect rect{clientRect->left, clientRect->top, clientRect->right - clientRect->left,
                clientRect->bottom - clientRect->top};
  SDL_SetWindowMouseRect(Native(window), &rect);
}

void SdlWindowBackend::WarpCursor(WindowObject* window, int32_t x, int32_t y) {
  SDL_WarpMouseInWindow(Native(window), x, y);
}

void SdlWindowBackend::ShowCursor(bool shown) {
  if (m_videoStarted) SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
}

bool SdlWindowBackend::SetCursorImage(const uint8_t* rgba, int width, int height, int hotX,
                                      int hotY) {
  if (!m_videoStarted) return false;
  // SDL copies the pixels into the cursor; the surface only borrows them meanwhile.
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<uint8_t*>(rgba), width, height, 32, width * 4, SDL_PIXELFORMAT_RGBA32);
  if (!surface) return false;
  SDL_Cursor* cursor = SDL_CreateColorCursor(surface, hotX, hotY);
  SDL_FreeSurface(surface);
  if (!cursor) return false;
  SDL_SetCursor(cursor);
  if (m_cursor) SDL_FreeCursor(m_cursor);
  m_cursor = cursor;
  return true;
}

void SdlWindowBackend::ResetCursorImage() {
  if (!m_videoStarted) return;
  if (SDL_Cursor* arrow = SDL_GetDefaultCursor()) SDL_SetCursor(arrow);
  if (m_cursor) SDL_FreeCursor(m_cursor);
  m_cursor = nullptr;
}

}  // namespace plat
