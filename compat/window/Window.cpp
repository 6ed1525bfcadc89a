#include "compat/window/Window.h"

#include "compat/window/LostDisplayBackend.h"
#include "compat/window/WindowBackend.h"
#include "compat/window/null/NullWindowBackend.h"
#include "compat/window/sdl/SdlWindowBackend.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <deque>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace plat {
namespace {

// How much of a stall (time without a pump) a timer makes up with ticks of its own.
constexpr uint32_t kTimerBacklogMs = 1000;
// The periods a timer takes (as the system's timers: a shorter one would tick on every
// pump; a longer one could not be told from a time in the past).
constexpr uint32_t kTimerMinimumMs = 10;
constexpr uint32_t kTimerMaximumMs = 0x7FFFFFFFu;
// The widest side of a window manager's frame taken (real ones are a few tens of pixels).
constexpr int32_t kFrameSideMaximum = 4096;

struct Timer {
  WindowObject* window = nullptr;
  uint32_t id = 0;
  uint32_t period = 0;
  uint32_t last = 0;
};

struct PendingWarp {
  bool pending = false;
  WindowObject* window = nullptr;
  int32_t x = 0;
  int32_t y = 0;
};

uint32_t SteadyMilliseconds() {
  using namespace std::chrono;
  const auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  return static_cast<uint32_t>(ms);
}

// Everything the layer keeps between calls. Main thread only.
struct Layer {
  std::unique_ptr<WindowBackend> backend;
  // The backend whose display was lost, left to the system, while a LostDisplayBackend
  // stands in for it.
  std::unique_ptr<WindowBackend> lostBackend;
  std::vector<std::unique_ptr<WindowObject>> windows;  // creation order; the first is the main one
  std::deque<Message> queue;
  std::vector<Message> batch;
  std::vector<Timer> timers;
  // Set while the pump hands out a run of ticks, which began at tickingSince.
  bool ticking = false;
  uint32_t tickingSince = 0;
  // Periods a run that lasted longer than the period did not hand out.
  uint64_t droppedTicks = 0;
  std::array<bool, vk::Count> keys{};
  std::function<uint32_t()> clock;
  bool quitPosted = false;
  int exitCode = 0;
  bool captured = false;
  bool clipped = false;
  bool cursorShown = true;
  WindowObject* cursorWindow = nullptr;
  int32_t cursorX = 0;
  int32_t cursorY = 0;
  PendingWarp warp;
  std::string lastError;
  // The frame a window manager last put round a window of the process; none before one is
  // seen (see FrameMetrics).
  WindowFrame knownFrame;

  // At exit the system takes back what the backend holds: asking it now could wait on a
  // display that is gone, and the program has shut the layer down where it ended.
  ~Layer() {
    if (backend) backend->LeaveToSystem();
    if (lostBackend) lostBackend->LeaveToSystem();
  }

  WindowBackend& Backend() {
    if (IsDisplayLost() && !dynamic_cast<LostDisplayBackend*>(backend.get())) {
      if (backend) backend->LeaveToSystem();
      lostBackend = std::move(backend);
      backend = std::make_unique<LostDisplayBackend>();
    }
    if (!backend) backend = std::make_unique<SdlWindowBackend>();
    return *backend;
  }

  std::vector<WindowObject*> LiveWindows() const {
    std::vector<WindowObject*> live;
    live.reserve(windows.size());
    for (const auto& window : windows) live.push_back(window.get());
    return live;
  }

  bool Owns(WindowHandle handle) const {
    if (!handle) return false;
    return std::any_of(windows.begin(), windows.end(),
                       [handle](const auto& w) { return w.get() == handle; });
  }

  void ClearState() {
    queue.clear();
    timers.clear();
    ticking = false;
    droppedTicks = 0;
    keys.fill(false);
    quitPosted = false;
    exitCode = 0;
    captured = false;
    clipped = false;
    cursorShown = true;
    cursorWindow = nullptr;
    cursorX = cursorY = 0;
    warp = PendingWarp{};
    lastError.clear();
    knownFrame = WindowFrame{};
  }

  // Windows still open are destroyed without Destroy messages: their procedures may
  // belong to objects that are already gone (at exit, for one).
  void Shutdown() {
    while (!windows.empty()) DestroyWindow(windows.back().get(), false);
    backend.reset();
    ClearState();
  }

  void DestroyWindow(WindowObject* window, bool notify) {
    auto found = std::find_if(windows.begin(), windows.end(),
                              [window](const auto& w) { return w.get() == window; });
    if (found == windows.end()) return;
    if (notify && window->procedure) {
      Message destroy;
      destroy.kind = MessageKind::Destroy;
      destroy.window = window;
      destroy.time = Now();
      WindowProcedure procedure = window->procedure;  // the procedure may replace itself
      procedure(destroy);
    }
    // The procedure may have destroyed the window itself.
    found = std::find_if(windows.begin(), windows.end(),
                         [window](const auto& w) { return w.get() == window; });
    if (found == windows.end()) return;
    std::unique_ptr<WindowObject> owned = std::move(*found);
    windows.erase(found);
    queue.erase(std::remove_if(queue.begin(), queue.end(),
                               [window](const Message& m) { return m.window == window; }),
                queue.end());
    timers.erase(std::remove_if(timers.begin(), timers.end(),
                                [window](const Timer& t) { return t.window == window; }),
                 timers.end());
    if (cursorWindow == window) cursorWindow = nullptr;
    if (warp.window == window) warp = PendingWarp{};
    if (captured || clipped) {
      Backend().ClipCursor(window, nullptr);
      Backend().CaptureMouse(window, false);
      captured = clipped = false;
    }
    Backend().DestroyWindow(owned.get());
  }

  uint32_t Now() const { return clock ? clock() : SteadyMilliseconds(); }

  // Reads the frame round the window: one that the window manager has put there becomes
  // the known frame, and the window hears of it when it was not framed so before (it has
  // just been framed, after showing or leaving full screen, or its frame changed).
  void ObserveFrame(WindowObject* window) {
    if (!window) return;
    WindowFrame frame = Backend().GetWindowFrame(window);
    // A side wider than any frame is a fault of the system's answer; none is negative.
    for (int32_t* side : {&frame.top, &frame.left, &frame.bottom, &frame.right})
      *side = std::clamp<int32_t>(*side, 0, kFrameSideMaximum);
    if (frame == window->frame) return;
    window->frame = frame;
    if (frame.IsEmpty()) return;
    knownFrame = frame;
    Message changed;
    changed.kind = MessageKind::FrameChanged;
    changed.window = window;
    changed.time = Now();
    queue.push_back(changed);
  }

  // The display's metrics with the known frame taken off the usable area.
  FrameMetrics FramedMetrics(WindowObject* window) {
    ObserveFrame(window);
    FrameMetrics metrics = Backend().GetFrameMetrics(window);
    metrics.usableWidth = std::max(0, metrics.usableWidth - knownFrame.left - knownFrame.right);
    metrics.usableHeight = std::max(0, metrics.usableHeight - knownFrame.top - knownFrame.bottom);
    metrics.usableLeft += knownFrame.left;
    metrics.usableTop += knownFrame.top;
    return metrics;
  }

  // Takes what the system produced, dropping the echo of a warp.
  void Gather() {
    batch.clear();
    Backend().Poll(LiveWindows(), &batch);
    const uint32_t now = Now();
    for (Message& message : batch) {
      if (message.kind == MessageKind::MouseMove && warp.pending) {
        if (message.window == warp.window && message.x == warp.x && message.y == warp.y) {
          warp.pending = false;
          continue;
        }
      }
      message.time = now;
      queue.push_back(message);
    }
    // The window manager frames the main window a little after it shows (or leaves full
    // screen), and says so in what the poll has just read.
    if (!windows.empty()) ObserveFrame(windows.front().get());
  }

  void SetKey(uint32_t key, bool down) {
    if (key < keys.size()) keys[key] = down;
  }

  // The table follows the messages as they are handed out, like the desktop system's.
  void Track(const Message& message) {
    if (IsMouseMessage(message.kind)) {
      cursorWindow = message.window;
      cursorX = message.x;
      cursorY = message.y;
      return;
    }
    switch (message.kind) {
      case MessageKind::KeyDown:
      case MessageKind::SysKeyDown:
      case MessageKind::KeyUp:
      case MessageKind::SysKeyUp: {
        const bool down =
            message.kind == MessageKind::KeyDown || message.kind == MessageKind::SysKeyDown;
        SetKey(message.virtualKey, down);
        keys[vk::Shift] = keys[vk::LShift] || keys[vk::RShift];
        keys[vk::Control] = keys[vk::LControl] || keys[vk::RControl];
        keys[vk::Menu] = keys[vk::LMenu] || keys[vk::RMenu];
        break;
      }
      case MessageKind::Activate:
        // Keys released while another window had the focus are never seen.
        if (!message.active) ClearKeys();
        break;
      case MessageKind::Size:
        // A minimised window keeps the size it will come back with.
        if (WindowObject* window = message.window;
            window && message.sizeKind != SizeKind::Minimized) {
          window->clientWidth = message.width;
          window->clientHeight = message.height;
        }
        break;
      default:
        break;
    }
  }

  void ClearKeys() { keys.fill(false); }

  // A timer whose period had ended at the time given (a timer started after it is not).
  Timer* DueTimer(uint32_t at) {
    for (Timer& timer : timers) {
      if (static_cast<int32_t>(at - timer.last) >= static_cast<int32_t>(timer.period))
        return &timer;
    }
    return nullptr;
  }

  // Of a stall longer than a second (or a period), only the last second is made up, as the
  // game clock takes at most a second of it.
  void HoldBacklog(Timer& timer) const {
    const uint32_t kept = std::max(kTimerBacklogMs, timer.period);
    if (tickingSince - timer.last > kept) timer.last = tickingSince - kept;
  }

  // The periods of the timer that had ended when the run began and were not handed out are
  // given up (and counted): the timer is due next at the end of its current period.
  void DropBacklog(Timer& timer) {
    HoldBacklog(timer);
    const uint32_t missed = (tickingSince - timer.last) / timer.period;
    timer.last += missed * timer.period;
    droppedTicks += missed;
  }

  // The next timer the run hands a tick out for. Ticks whose handling takes longer than the
  // periods they stand for would make every run longer than the one before (each run's
  // time comes due as ticks in the next), so a run stops catching up once it has lasted a
  // timer's period: what that timer has not handed out of its backlog is dropped. A run
  // therefore lasts at most about a period and one tick longer, and a frame gets the ticks
  // of its own length and about a period's more.
  Timer* NextTick() {
    Timer* timer = DueTimer(tickingSince);
    while (timer && Now() - tickingSince >= timer->period) {
      DropBacklog(*timer);
      timer = DueTimer(tickingSince);
    }
    return timer;
  }

  void Dispatch(const Message& message) {
    WindowObject* window = message.window;
    if (window && window->procedure) {
      WindowProcedure procedure = window->procedure;
      procedure(message);
    } else {
      DefaultWindowProcedure(message);
    }
  }

  PumpResult Pump(Message* taken) {
    Gather();
    if (quitPosted) {
      quitPosted = false;
      return PumpResult::Quit;
    }
    while (!queue.empty()) {
      Message message = queue.front();
      queue.pop_front();
      if (message.window && !Owns(message.window)) continue;
      Track(message);
      if (taken) *taken = message;
      Dispatch(message);
      return PumpResult::Dispatched;
    }
    // A run of ticks hands out the periods that had ended when it began; those that end
    // while it runs (ticks that take longer than the period, a long run of made-up ones)
    // wait for the next run, after a turn with nothing to pump, on which the main loop
    // draws its frame.
    if (!ticking) {
      ticking = true;
      tickingSince = Now();
    }
    if (Timer* timer = NextTick()) {
      // Periods that passed while nothing pumped (a long frame) are each handed out, one a
      // pump, so that a timer ticks at its period whatever the frame rate.
      HoldBacklog(*timer);
      timer->last += timer->period;
      Message tick;
      tick.kind = MessageKind::Timer;
      tick.window = timer->window;
      tick.timerId = timer->id;
      tick.time = Now();
      if (taken) *taken = tick;
      Dispatch(tick);
      return PumpResult::Dispatched;
    }
    ticking = false;
    return PumpResult::Idle;
  }
};

Layer& TheLayer() {
  static Layer layer;
  return layer;
}

WindowObject* Live(WindowHandle handle) {
  Layer& layer = TheLayer();
  return layer.Owns(handle) ? handle : nullptr;
}

}  // namespace

// --- Message ------------------------------------------------------------------------

uint32_t Message::WParam() const {
  if (IsMouseMessage(kind)) return mouseKeys;
  switch (kind) {
    case MessageKind::KeyDown:
    case MessageKind::KeyUp:
    case MessageKind::SysKeyDown:
    case MessageKind::SysKeyUp:
      return virtualKey;
    case MessageKind::Char:
      return character;
    case MessageKind::MouseWheel:
      return (static_cast<uint32_t>(static_cast<uint16_t>(wheelDelta)) << 16) |
             (mouseKeys & 0xFFFF);
    case MessageKind::Activate:
      return (minimized ? 0x10000u : 0u) | (active ? 1u : 0u);
    case MessageKind::Size:
      return static_cast<uint32_t>(sizeKind);
    case MessageKind::Timer:
      return timerId;
    case MessageKind::SysCommand:
      return static_cast<uint32_t>(sysCommand);
    case MessageKind::NcMouseMove:
    case MessageKind::NcLButtonDown:
    case MessageKind::NcLButtonDoubleClick:
      return static_cast<uint32_t>(hitTest);
    default:
      return 0;
  }
}

int32_t Message::LParam() const {
  const auto pack = [](int32_t low, int32_t high) {
    return static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16) |
                                static_cast<uint16_t>(low));
  };
  if (IsMouseMessage(kind)) return pack(x, y);
  switch (kind) {
    case MessageKind::KeyDown:
    case MessageKind::KeyUp:
    case MessageKind::SysKeyDown:
    case MessageKind::SysKeyUp: {
      const bool up = kind == MessageKind::KeyUp || kind == MessageKind::SysKeyUp;
      const bool sys = kind == MessageKind::SysKeyDown || kind == MessageKind::SysKeyUp;
      uint32_t bits = 1;  // repeat count
      bits |= static_cast<uint32_t>(scanCode & 0xFF) << 16;
      if (extended) bits |= 1u << 24;
      if (sys && virtualKey != vk::F10) bits |= 1u << 29;  // Alt held
      if (repeat || up) bits |= 1u << 30;                  // key was down before
      if (up) bits |= 1u << 31;
      return static_cast<int32_t>(bits);
    }
    case MessageKind::Char:
      return 1;
    case MessageKind::SetCursor:
      return static_cast<int32_t>(hitTest) | (0x0200 << 16);  // hit test; caused by a move
    case MessageKind::MouseWheel:
    case MessageKind::Move:
    case MessageKind::NcMouseMove:
    case MessageKind::NcLButtonDown:
    case MessageKind::NcLButtonDoubleClick:
      return pack(x, y);
    case MessageKind::Size:
      return pack(width, height);
    default:
      return 0;
  }
}

// --- Windows ------------------------------------------------------------------------

WindowHandle CreateWindow(const std::string& title, int width, int height,
                          const WindowOptions& options) {
  Layer& layer = TheLayer();
  if (width <= 0 || height <= 0) {
    layer.lastError = "window size must be positive";
    return nullptr;
  }
  std::string error;
  std::unique_ptr<WindowObject> window =
      layer.Backend().CreateWindow(title, width, height, options, &error);
  if (!window) {
    layer.lastError = error.empty() ? "window creation failed" : error;
    return nullptr;
  }
  window->procedure = options.procedure;
  if (window->clientWidth == 0) {
    window->clientWidth = width;
    window->clientHeight = height;
  }
  WindowObject* handle = window.get();
  layer.windows.push_back(std::move(window));
  if (handle->procedure) {
    Message create;
    create.kind = MessageKind::Create;
    create.window = handle;
    create.time = layer.Now();
    create.width = handle->clientWidth;
    create.height = handle->clientHeight;
    WindowProcedure procedure = handle->procedure;
    procedure(create);
  }
  return handle;
}

WindowHandle CreateWindow(const std::string& title, int width, int height, bool windowed,
                          bool hidden) {
  WindowOptions options;
  options.windowed = windowed;
  options.hidden = hidden;
  return CreateWindow(title, width, height, options);
}

void DestroyWindow(WindowHandle window) { TheLayer().DestroyWindow(window, true); }

bool IsWindow(WindowHandle window) { return TheLayer().Owns(window); }

void SetWindowProcedure(WindowHandle window, WindowProcedure procedure) {
  if (WindowObject* w = Live(window)) w->procedure = std::move(procedure);
}

MessageResult DefaultWindowProcedure(const Message& message) {
  switch (message.kind) {
    case MessageKind::Close:
      if (message.window) {
        DestroyWindow(message.window);
      } else {
        PostQuitMessage(0);  // a quit request from the system with no window to close
      }
      return 0;
    case MessageKind::SysKeyDown:
      // Alt+F4 asks the window to close.
      if (message.virtualKey == vk::F4 && !message.repeat && message.window) {
        Message close;
        close.kind = MessageKind::Close;
        close.window = message.window;
        PostMessage(close);
      }
      return 0;
    case MessageKind::SysCommand:
      switch (message.sysCommand) {
        case SysCommand::Close: {
          Message close;
          close.kind = MessageKind::Close;
          close.window = message.window;
          PostMessage(close);
          break;
        }
        case SysCommand::Minimize:
          MinimizeWindow(message.window);
          break;
        case SysCommand::Restore:
          RestoreWindow(message.window);
          break;
        default:
          break;
      }
      return 0;
    default:
      return 0;
  }
}

void SetWindowTitle(WindowHandle window, const std::string& title) {
  if (WindowObject* w = Live(window)) TheLayer().Backend().SetTitle(w, title);
}

void ShowWindow(WindowHandle window, bool shown) {
  if (WindowObject* w = Live(window)) TheLayer().Backend().Show(w, shown);
}

void MinimizeWindow(WindowHandle window) {
  if (WindowObject* w = Live(window)) TheLayer().Backend().Minimize(w);
}

void RestoreWindow(WindowHandle window) {
  if (WindowObject* w = Live(window)) TheLayer().Backend().Restore(w);
}

bool IsWindowShown(WindowHandle window) {
  WindowObject* w = Live(window);
  return w && TheLayer().Backend().IsShown(w);
}

bool IsMinimized(WindowHandle window) {
  WindowObject* w = Live(window);
  return w && TheLayer().Backend().IsMinimized(w);
}

bool IsWindowActive(WindowHandle window) {
  WindowObject* w = Live(window);
  return w && TheLayer().Backend().IsActive(w);
}

bool SetFullscreen(WindowHandle window, bool fullscreen) {
  WindowObject* w = Live(window);
  if (!w || !TheLayer().Backend().SetFullscreen(w, fullscreen)) return false;
  // Full screen it has no frame; out of it, it is framed anew (and hears of it).
  w->frame = WindowFrame{};
  return true;
}

bool IsFullscreen(WindowHandle window) {
  WindowObject* w = Live(window);
  return w && TheLayer().Backend().IsFullscreen(w);
}

void SetWindowSize(WindowHandle window, int width, int height) {
  if (width <= 0 || height <= 0) return;
  if (WindowObject* w = Live(window)) TheLayer().Backend().SetSize(w, width, height);
}

void SetWindowPosition(WindowHandle window, int x, int y) {
  WindowObject* w = Live(window);
  if (!w) return;
  Layer& layer = TheLayer();
  WindowBackend& backend = layer.Backend();
  // A window its window manager has framed is placed by its client area. One it has not
  // framed yet (hidden, just shown, or out of full screen) is placed by its frame's corner
  // and framed round it: the corner goes where the known frame puts the client area at the
  // point asked for.
  if (!backend.IsFullscreen(w) && backend.GetWindowFrame(w).IsEmpty()) {
    x -= layer.knownFrame.left;
    y -= layer.knownFrame.top;
  }
  backend.SetPosition(w, x, y);
}

void KeepWindowInUsableArea(WindowHandle window) {
  WindowObject* w = Live(window);
  if (!w) return;
  Layer& layer = TheLayer();
  WindowBackend& backend = layer.Backend();
  if (backend.IsFullscreen(w)) return;
  const FrameMetrics metrics = layer.FramedMetrics(w);
  // Under a window manager, a window it has not framed yet (just shown, or out of full
  // screen) is placed by its frame's corner, and where its client area lands is not known
  // until the frame comes: it stays, and hears when the frame comes (FrameChanged).
  if (w->frame.IsEmpty() && !layer.knownFrame.IsEmpty()) return;
  if (metrics.usableWidth <= 0 || metrics.usableHeight <= 0) return;
  int x = 0, y = 0, width = 0, height = 0;
  backend.GetPosition(w, &x, &y);
  backend.GetSize(w, &width, &height);
  // The far edge first, then the near one: a window larger than the area starts at its start.
  const int left =
      std::max(metrics.usableLeft, std::min(x, metrics.usableLeft + metrics.usableWidth - width));
  const int top =
      std::max(metrics.usableTop, std::min(y, metrics.usableTop + metrics.usableHeight - height));
  if (left != x || top != y) backend.SetPosition(w, left, top);
}

Rect GetWindowRect(WindowHandle window) {
  Rect rect;
  WindowObject* w = Live(window);
  if (!w) return rect;
  int x = 0, y = 0, width = 0, height = 0;
  WindowBackend& backend = TheLayer().Backend();
  backend.GetPosition(w, &x, &y);
  backend.GetSize(w, &width, &height);
  rect.left = x;
  rect.top = y;
  rect.right = x + width;
  rect.bottom = y + height;
  return rect;
}

Rect GetClientRect(WindowHandle window) {
  Rect rect;
  WindowObject* w = Live(window);
  if (!w) return rect;
  int width = 0, height = 0;
  TheLayer().Backend().GetSize(w, &width, &height);
  rect.right = width;
  rect.bottom = height;
  return rect;
}

void ClientToScreen(WindowHandle window, int32_t* x, int32_t* y) {
  WindowObject* w = Live(window);
  if (!w) return;
  int left = 0, top = 0;
  TheLayer().Backend().GetPosition(w, &left, &top);
  if (x) *x += left;
  if (y) *y += top;
}

FrameMetrics GetFrameMetrics(WindowHandle window) { return TheLayer().FramedMetrics(Live(window)); }

void DisableScreenSaver() { TheLayer().Backend().DisableScreenSaver(); }

std::string LastError() { return TheLayer().lastError; }

// --- OpenGL ---------------------------------------------------------------------------

bool GLMakeCurrent(WindowHandle window) {
  WindowObject* w = Live(window);
  return w && TheLayer().Backend().GLMakeCurrent(w);
}

bool GLIsCurrent(WindowHandle window) {
  WindowObject* w = Live(window);
  return w && TheLayer().Backend().GLIsCurrent(w);
}

void GLSwapBuffers(WindowHandle window) {
  if (WindowObject* w = Live(window)) TheLayer().Backend().GLSwapBuffers(w);
}

void GLDrawableSize(WindowHandle window, int* width, int* height) {
  int w = 0, h = 0;
  if (WindowObject* object = Live(window)) TheLayer().Backend().GLDrawableSize(object, &w, &h);
  if (width) *width = w;
  if (height) *height = h;
}

void GLSetSwapInterval(int interval) { TheLayer().Backend().GLSetSwapInterval(interval); }

int GLSwapInterval() { return TheLayer().Backend().GLSwapInterval(); }

void* GLGetProcAddress(const char* name) {
  return name ? TheLayer().Backend().GLGetProcAddress(name) : nullptr;
}

// --- Pump -----------------------------------------------------------------------------

PumpResult PumpMessage(Message* taken) { return TheLayer().Pump(taken); }

void PostQuitMessage(int exitCode) {
  Layer& layer = TheLayer();
  layer.quitPosted = true;
  layer.exitCode = exitCode;
}

int QuitExitCode() { return TheLayer().exitCode; }

bool TakeQuitMessage() { return std::exchange(TheLayer().quitPosted, false); }

bool IsCloseAsked() {
  Layer& layer = TheLayer();
  if (layer.quitPosted) return true;
  // Without a window there is nothing the system could have said (and no backend to start).
  if (layer.backend && !layer.windows.empty()) layer.Gather();
  return std::any_of(layer.queue.begin(), layer.queue.end(),
                     [](const Message& message) { return message.kind == MessageKind::Close; });
}

void PostMessage(const Message& message) {
  Layer& layer = TheLayer();
  if (message.window && !layer.Owns(message.window)) return;
  Message posted = message;
  posted.time = layer.Now();
  layer.queue.push_back(posted);
}

void StartTimer(WindowHandle window, uint32_t id, uint32_t periodMs) {
  Layer& layer = TheLayer();
  if (window && !layer.Owns(window)) return;
  const uint32_t now = layer.Now();
  periodMs = std::clamp(periodMs, kTimerMinimumMs, kTimerMaximumMs);
  for (Timer& timer : layer.timers) {
    if (timer.window == window && timer.id == id) {
      timer.period = periodMs;
      timer.last = now;
      return;
    }
  }
  layer.timers.push_back(Timer{window, id, periodMs, now});
}

void StopTimer(WindowHandle window, uint32_t id) {
  auto& timers = TheLayer().timers;
  timers.erase(std::remove_if(timers.begin(), timers.end(),
                              [&](const Timer& t) { return t.window == window && t.id == id; }),
               timers.end());
}

uint64_t DroppedTimerTicks() { return TheLayer().droppedTicks; }

uint32_t MessageClockMs() { return TheLayer().Now(); }

void SetMessageClock(std::function<uint32_t()> clock) { TheLayer().clock = std::move(clock); }

// --- Keyboard -------------------------------------------------------------------------

bool IsKeyDown(uint32_t virtualKey) {
  const Layer& layer = TheLayer();
  return virtualKey < layer.keys.size() && layer.keys[virtualKey];
}

void ClearKeyStates() { TheLayer().ClearKeys(); }

// --- Mouse and cursor -----------------------------------------------------------------

void CaptureMouse(WindowHandle window) {
  Layer& layer = TheLayer();
  if (WindowObject* w = Live(window)) {
    layer.Backend().CaptureMouse(w, true);
    layer.captured = true;
  }
}

void ReleaseMouse() {
  Layer& layer = TheLayer();
  if (!layer.captured) return;
  layer.captured = false;
  WindowObject* main = layer.windows.empty() ? nullptr : layer.windows.front().get();
  layer.Backend().CaptureMouse(main, false);
}

bool HasMouseCapture() { return TheLayer().captured; }

void ClipCursor(WindowHandle window, const Rect* clientRect) {
  Layer& layer = TheLayer();
  WindowObject* w = Live(window);
  if (!clientRect) {
    if (!w && !layer.windows.empty()) w = layer.windows.front().get();
    if (w) layer.Backend().ClipCursor(w, nullptr);
    layer.clipped = false;
    return;
  }
  if (!w || clientRect->right <= clientRect->left || clientRect->bottom <= clientRect->top) {
    return;
  }
  layer.Backend().ClipCursor(w, clientRect);
  layer.clipped = true;
}

bool IsCursorClipped() { return TheLayer().clipped; }

void WarpCursor(WindowHandle window, int32_t x, int32_t y) {
  Layer& layer = TheLayer();
  WindowObject* w = Live(window);
  if (!w) return;
  layer.warp = PendingWarp{true, w, x, y};
  layer.cursorWindow = w;
  layer.cursorX = x;
  layer.cursorY = y;
  layer.Backend().WarpCursor(w, x, y);
}

void GetCursorPosition(WindowHandle window, int32_t* x, int32_t* y) {
  Layer& layer = TheLayer();
  int32_t px = layer.cursorX;
  int32_t py = layer.cursorY;
  // A position seen over another window is moved into this one's client coordinates.
  if (layer.cursorWindow && window && layer.cursorWindow != window && Live(window)) {
    int ox = 0, oy = 0, wx = 0, wy = 0;
    layer.Backend().GetPosition(layer.cursorWindow, &ox, &oy);
    layer.Backend().GetPosition(window, &wx, &wy);
    px += ox - wx;
    py += oy - wy;
  }
  if (x) *x = px;
  if (y) *y = py;
}

void ShowSystemCursor(bool shown) {
  Layer& layer = TheLayer();
  layer.cursorShown = shown;
  layer.Backend().ShowCursor(shown);
}

bool IsSystemCursorShown() { return TheLayer().cursorShown; }

bool SetCursorImage(const uint8_t* rgba, int width, int height, int hotX, int hotY) {
  if (!rgba || width <= 0 || height <= 0 || width > 1024 || height > 1024) return false;
  if (hotX < 0 || hotY < 0 || hotX >= width || hotY >= height) return false;
  return TheLayer().Backend().SetCursorImage(rgba, width, height, hotX, hotY);
}

void ResetCursorImage() { TheLayer().Backend().ResetCursorImage(); }

// --- Backends -------------------------------------------------------------------------

NullWindowBackend& InstallNullWindowBackend() {
  Layer& layer = TheLayer();
  layer.Shutdown();
  auto backend = std::make_unique<NullWindowBackend>();
  NullWindowBackend& result = *backend;
  layer.backend = std::move(backend);
  return result;
}

void InstallSdlWindowBackend() {
  Layer& layer = TheLayer();
  layer.Shutdown();
  layer.backend = std::make_unique<SdlWindowBackend>();
}

void ShutdownWindowLayer() { TheLayer().Shutdown(); }

}  // namespace plat
