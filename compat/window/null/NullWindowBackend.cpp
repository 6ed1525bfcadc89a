/*
 * Plays the part of a window system using plain records, so window code can run with no display.
 * Calls change a window's record at once, while the Size, Activate and MouseMove messages they
 * cause wait in the m_injected queue until Poll hands them out, in order, with those queued
 * through Inject. Poll also puts the pretend window manager's frame on windows that are shown and
 * not full screen, so positions and frames read differently before and after it. Each window
 * passed in must be a NullWindow, because Get casts without checking.
 */
#include "compat/window/null/NullWindowBackend.h"

namespace plat {

void NullWindowBackend::Inject(const Message& message) { m_injected.push_back(message); }

std::unique_ptr<WindowObject> NullWindowBackend::CreateWindow(const std::string& title, int width,
                                                              int height,
                                                              const WindowOptions& options,
                                                              std::string* error) {
  // The flag is cleared before returning, so only one creation fails, and a failed one leaves
  // m_created and m_current as they were.
  if (m_failNextCreate) {
    m_failNextCreate = false;
    *error = "window creation refused (null backend)";
    return nullptr;
  }
  auto window = std::make_unique<NullWindow>();
  window->title = title;
  window->shown = !options.hidden;
  window->fullscreen = !options.windowed;
  window->windowedWidth = width;
  window->windowedHeight = height;
  // With the default 1920x1080 screen, a full-screen window asked for at 640x480 gets a 1920x1080
  // client area and keeps 640x480 for when it leaves full screen.
  window->clientWidth = window->fullscreen ? m_screenWidth : width;
  window->clientHeight = window->fullscreen ? m_screenHeight : height;
  // m_current only borrows the pointer, since the caller receives ownership of the window.
  if (options.openGL) m_current = window.get();
  ++m_created;
  return window;
}

void NullWindowBackend::DestroyWindow(WindowObject* window) {
  // The caller owns and frees the object; forgetting it here keeps m_current from dangling.
  if (m_current == window) m_current = nullptr;
  ++m_destroyed;
}

void NullWindowBackend::Poll(const std::vector<WindowObject*>& windows, std::vector<Message>* out) {
  for (WindowObject* window : windows) {
    NullWindow* w = Get(window);
    if (w->shown && !w->fullscreen) w->framed = true;
  }
  while (!m_injected.empty()) {
    Message message = m_injected.front();
    m_injected.pop_front();
    // A message without a window goes to the first one in the list, and keeps its null window if
    // the list is empty.
    if (!message.window && !windows.empty()) message.window = windows.front();
    out->push_back(message);
  }
}

void NullWindowBackend::SetTitle(WindowObject* window, const std::string& title) {
  Get(window)->title = title;
}

void NullWindowBackend::Show(WindowObject* window, bool shown) {
  NullWindow* w = Get(window);
  w->shown = shown;
  if (!shown) w->framed = false;
}

void NullWindowBackend::Minimize(WindowObject* window) {
  NullWindow* w = Get(window);
  // A repeated call queues nothing, so each real change is reported once.
  if (w->minimized) return;
  w->minimized = true;
  Message size;
  size.kind = MessageKind::Size;
  size.window = window;
  size.sizeKind = SizeKind::Minimized;
  Inject(size);
  // Size is queued before Activate, and a window that was already inactive gets no second
  // deactivation.
  if (w->active) {
    w->active = false;
    Message activate;
    activate.kind = MessageKind::Activate;
    activate.window = window;
    activate.minimized = true;
    Inject(activate);
  }
}

void NullWindowBackend::Restore(WindowObject* window) {
  NullWindow* w = Get(window);
  if (!w->minimized) return;
  w->minimized = false;
  w->active = true;
  Message size;
  size.kind = MessageKind::Size;
  size.window = window;
  // Minimize left the client size alone, so the size from before is reported again.
  size.width = w->clientWidth;
  size.height = w->clientHeight;
  Inject(size);
  Message activate;
  activate.kind = MessageKind::Activate;
  activate.window = window;
  activate.active = true;
  Inject(activate);
}

bool NullWindowBackend::IsMinimized(WindowObject* window) { return Get(window)->minimized; }

bool NullWindowBackend::IsShown(WindowObject* window) { return Get(window)->shown; }

bool NullWindowBackend::IsActive(WindowObject* window) { return Get(window)->active; }

bool NullWindowBackend::SetFullscreen(WindowObject* window, bool fullscreen) {
  NullWindow* w = Get(window);
  // Asking for the present mode succeeds without a Size message and keeps the frame.
  if (w->fullscreen == fullscreen) return true;
  w->fullscreen = fullscreen;
  w->framed = false;
  Resize(window, fullscreen ? m_screenWidth : w->windowedWidth,
         fullscreen ? m_screenHeight : w->windowedHeight);
  return true;
}

bool NullWindowBackend::IsFullscreen(WindowObject* window) { return Get(window)->fullscreen; }

void NullWindowBackend::SetSize(WindowObject* window, int width, int height) {
  NullWindow* w = Get(window);
  // The windowed size is stored even in full screen, where the client area stays as it is and no
  // Size message is queued.
  w->windowedWidth = width;
  w->windowedHeight = height;
  if (!w->fullscreen) Resize(window, width, height);
}

// The new client size can be read at once through GetSize, but its Size message arrives only with
// the next Poll.
void NullWindowBackend::Resize(WindowObject* window, int width, int height) {
  window->clientWidth = width;
  window->clientHeight = height;
  Message size;
  size.kind = MessageKind::Size;
  size.window = window;
  size.width = width;
  size.height = height;
  Inject(size);
}

void NullWindowBackend::SetPosition(WindowObject* window, int x, int y) {
  NullWindow* w = Get(window);
  // A window not framed yet is placed by the corner its frame will have.
  if (!w->framed && !w->fullscreen) {
    // With a frame of left 4 and top 24, asking for (100, 100) stores (104, 124), the client
    // area's corner.
    x += m_windowManagerFrame.left;
    y += m_windowManagerFrame.top;
  }
  w->x = x;
  w->y = y;
}

void NullWindowBackend::GetPosition(WindowObject* window, int* x, int* y) {
  *x = Get(window)->x;
  *y = Get(window)->y;
}

void NullWindowBackend::GetSize(WindowObject* window, int* width, int* height) {
  *width = window->clientWidth;
  *height = window->clientHeight;
}

FrameMetrics NullWindowBackend::GetFrameMetrics(WindowObject*) {
  FrameMetrics metrics;
  metrics.screenWidth = m_screenWidth;
  metrics.screenHeight = m_screenHeight;
  // Width and height fall back to the screen's separately, so setting just one of them works.
  metrics.usableWidth = m_usableWidth > 0 ? m_usableWidth : m_screenWidth;
  metrics.usableHeight = m_usableHeight > 0 ? m_usableHeight : m_screenHeight;
  metrics.usableLeft = m_usableLeft;
  metrics.usableTop = m_usableTop;
  return metrics;
}

WindowFrame NullWindowBackend::GetWindowFrame(WindowObject* window) {
  const NullWindow* w = Get(window);
  return w->framed && w->shown && !w->fullscreen ? m_windowManagerFrame : WindowFrame{};
}

bool NullWindowBackend::GLMakeCurrent(WindowObject* window) {
  m_current = window;
  return true;
}

void NullWindowBackend::GLSwapBuffers(WindowObject* window) { ++Get(window)->swaps; }

void NullWindowBackend::GLDrawableSize(WindowObject* window, int* width, int* height) {
  // A minimized window has nothing to draw on, yet GetSize still reports its client area.
  const bool minimized = Get(window)->minimized;
  *width = minimized ? 0 : window->clientWidth;
  *height = minimized ? 0 : window->clientHeight;
}

void NullWindowBackend::CaptureMouse(WindowObject*, bool captured) { m_captured = captured; }

void NullWindowBackend::ClipCursor(WindowObject*, const Rect* clientRect) {
  m_clipped = clientRect != nullptr;
  // The rectangle is copied, so the caller's need not outlive the call; null lifts the clip and
  // empties the record.
  m_clipRect = clientRect ? *clientRect : Rect{};
}

void NullWindowBackend::WarpCursor(WindowObject* window, int32_t x, int32_t y) {
  m_warps.push_back(Warp{window, x, y});
  // Like a real pointer warp, the move is reported back as motion.
  Message move;
  move.kind = MessageKind::MouseMove;
  move.window = window;
  move.x = x;
  move.y = y;
  Inject(move);
}

bool NullWindowBackend::SetCursorImage(const uint8_t* rgba, int width, int height, int hotX,
                                       int hotY) {
  // A refusal leaves the previously recorded image in place.
  if (m_refuseCursorImages) return false;
  m_hasCursorImage = true;
  m_cursorImage.width = width;
  m_cursorImage.height = height;
  m_cursorImage.hotX = hotX;
  m_cursorImage.hotY = hotY;
  // The caller must supply four bytes a pixel with no row padding, so a 32x32 image is read as
  // 4096 bytes.
  m_cursorImage.rgba.assign(rgba, rgba + static_cast<size_t>(width) * height * 4);
  return true;
}

void NullWindowBackend::ResetCursorImage() {
  m_hasCursorImage = false;
  m_cursorImage = CursorImage{};
}

}  // namespace plat
