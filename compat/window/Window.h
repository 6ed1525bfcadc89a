#pragma once
// The window layer: the game's window, its OpenGL context, the message pump and its
// timers, the mouse cursor and a key-state table. Everything here runs on the main
// thread. Two backends stand behind these functions: the SDL one (the default) and a
// null one for tests (see null/NullWindowBackend.h), which is installed with
// InstallNullWindowBackend().

#include "compat/window/Message.h"
#include "compat/window/VirtualKeys.h"
#include "compat/window/WindowHandle.h"

#include <cstdint>
#include <functional>
#include <string>

namespace plat {

// Answer of a window procedure (the desktop system's LRESULT).
using MessageResult = intptr_t;

// A window procedure: receives every message dispatched to its window, and the Create
// and Destroy messages synchronously. Messages it does not handle it passes to
// DefaultWindowProcedure.
using WindowProcedure = std::function<MessageResult(const Message&)>;

struct WindowOptions {
  bool windowed = true;  // false: full screen on the desktop's display mode
  bool hidden = false;   // created hidden (tests, or shown later with ShowWindow)
  bool openGL = true;    // create an OpenGL 3.3 core profile context with the window
  // The OpenGL window's framebuffer has a 24-bit depth and 8-bit stencil buffer where the
  // driver has one; false: neither.
  bool depthStencil = true;
  bool resizable = false;
  std::string iconPath;       // an image file for the window icon; empty: none
  WindowProcedure procedure;  // may be empty; SetWindowProcedure sets it later
};

struct Rect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;   // exclusive
  int32_t bottom = 0;  // exclusive
};

// Sizes of the window frame and of the screen. The frame and caption sizes are 0 on
// this platform: client and window coordinates coincide (a window is sized by its client
// area, and the window manager's frame goes round it). The usable size is the largest
// client area a window can have without any part of it leaving the display's usable area
// (what panels and docks leave free), the frame the window manager puts round the window
// taken off; the screen's size where the system tells nothing. The usable left and top are
// where such a client area starts, in screen pixels.
//
// A window manager frames a window a little after it shows or leaves full screen; until
// then the window reads no frame, as on a display without one. So the frame taken off is
// the last one a window manager put round a window of the process (a FrameChanged message
// tells the window when one becomes known or changes), also for a window full screen or
// not framed yet, and for none; no frame before any was seen.
struct FrameMetrics {
  int32_t dialogFrameWidth = 0;
  int32_t dialogFrameHeight = 0;
  int32_t captionHeight = 0;
  int32_t screenWidth = 0;
  int32_t screenHeight = 0;
  int32_t usableWidth = 0;
  int32_t usableHeight = 0;
  int32_t usableLeft = 0;
  int32_t usableTop = 0;
};

// --- Windows -----------------------------------------------------------------------

// Creates a window with a client area of width x height (UTF-8 title). With openGL
// (the default) it carries an OpenGL 3.3 core profile context, made current, and its
// framebuffer has a 24-bit depth and 8-bit stencil buffer where the driver has one. Returns
// null on failure (LastError says why). Headless runs use SDL's "offscreen" video driver
// (SDL_VIDEODRIVER=offscreen); when no display can be opened the layer falls back to it,
// and tells so once (SetDisplayReport).
WindowHandle CreateWindow(const std::string& title, int width, int height,
                          const WindowOptions& options);
WindowHandle CreateWindow(const std::string& title, int width, int height, bool windowed = true,
                          bool hidden = false);

// Sends Destroy to the window's procedure, then destroys the window and its context.
// Messages still queued for it are dropped. Null or an unknown handle: nothing.
void DestroyWindow(WindowHandle window);
bool IsWindow(WindowHandle window);

void SetWindowProcedure(WindowHandle window, WindowProcedure procedure);

// What the desktop system does with a message nobody handled: Close destroys the
// window; everything else answers 0.
MessageResult DefaultWindowProcedure(const Message& message);

void SetWindowTitle(WindowHandle window, const std::string& title);
void ShowWindow(WindowHandle window, bool shown);
void MinimizeWindow(WindowHandle window);
void RestoreWindow(WindowHandle window);
bool IsMinimized(WindowHandle window);
bool IsWindowShown(WindowHandle window);   // shown (ShowWindow, or not created hidden)
bool IsWindowActive(WindowHandle window);  // has the keyboard focus
// Switches between windowed and full screen (full screen keeps the desktop's mode; the
// drawable then has the screen's size). Returns false when the system refused.
bool SetFullscreen(WindowHandle window, bool fullscreen);
bool IsFullscreen(WindowHandle window);
void SetWindowSize(WindowHandle window, int width, int height);  // client size
// The client area's top left corner, in screen pixels (a window manager's frame goes round
// it, where one is known also for a window it has not framed yet).
void SetWindowPosition(WindowHandle window, int x, int y);
// Moves a window (not full screen) whose client area leaves the display's usable area back
// onto it, as little as it must; one larger than the area keeps its top left corner there.
// A window a window manager has not framed yet stays: it hears when it is (FrameChanged).
void KeepWindowInUsableArea(WindowHandle window);
Rect GetWindowRect(WindowHandle window);  // screen pixels
Rect GetClientRect(WindowHandle window);  // (0, 0, width, height)
void ClientToScreen(WindowHandle window, int32_t* x, int32_t* y);
// The window (null: none yet) is the one whose frame the usable size leaves room for.
FrameMetrics GetFrameMetrics(WindowHandle window = nullptr);
void DisableScreenSaver();

// Text of the last failure of CreateWindow or of a GL call here.
std::string LastError();

// --- OpenGL (used by the graphics layer) -------------------------------------------

bool GLMakeCurrent(WindowHandle window);
// Whether the window's context is the current one on this thread (cheap to ask).
bool GLIsCurrent(WindowHandle window);
void GLSwapBuffers(WindowHandle window);
// Size of the window's default framebuffer in pixels (0, 0 when minimised or unknown).
void GLDrawableSize(WindowHandle window, int* width, int* height);
// 0 immediate, 1 wait for the vertical retrace, -1 adaptive; on the current context.
void GLSetSwapInterval(int interval);
// The current context's swap interval as the driver took it (0 where it has none).
int GLSwapInterval();
// Address of a GL entry point of the current context (for loaders that ask).
void* GLGetProcAddress(const char* name);

// --- Message pump ------------------------------------------------------------------

enum class PumpResult { Dispatched = 0, Idle = 1, Quit = 2 };

// One step of the pump: gathers what the system has to say, then takes one message.
// A posted quit comes first (Quit), then queued messages (Dispatched: handed to its
// window's procedure, or to DefaultWindowProcedure, and copied to *taken), then one due
// timer tick (Dispatched); with nothing to take: Idle. Never blocks.
PumpResult PumpMessage(Message* taken = nullptr);

// Makes the next PumpMessage answer Quit (once).
void PostQuitMessage(int exitCode = 0);
int QuitExitCode();
// Takes a posted quit off the queue without pumping (a peek for the quit that removes
// it); answers whether one was there. A loop that ended by a flag of its own leaves none
// behind to end the thread's next loop at its first pump.
bool TakeQuitMessage();

// Queues a message as if the system had produced it (tests, and the layer itself).
void PostMessage(const Message& message);

// Whether a window has been asked to close, or a quit posted, and waits to be pumped:
// what the system produced meanwhile joins the queue first, and nothing is handed out.
// For work that would rather stop early than hold a close up (a frame that takes long).
bool IsCloseAsked();

// Timers, driven by the pump: when a timer's period has passed since it was started or
// its last period ended and nothing else is waiting, the pump hands out one Timer message
// for it. Periods that passed without a pump (a long frame) are handed out one a pump
// after it, those of the last second of a longer stall only, so a timer ticks at its
// period whatever the frame rate. A run of ticks hands out only the periods that had
// ended when it began: those that end during it wait until the pump has been idle once,
// so slow ticks never keep the pump from going idle. A run that has lasted a timer's
// period hands out no more of that timer's missed periods: they are dropped (and counted),
// so ticks that take longer than their period never make the next run longer still.
// Starting a running id restarts it with the new period; periods are taken between 10 ms
// and 2^31 - 1 ms.
void StartTimer(WindowHandle window, uint32_t id, uint32_t periodMs);
void StopTimer(WindowHandle window, uint32_t id);
// The missed periods dropped so far, of every timer (since the layer was last shut down).
uint64_t DroppedTimerTicks();

// The layer's millisecond clock (monotonic, wraps at 2^32), used for message times and
// timers. Tests replace it; an empty function restores the real one.
uint32_t MessageClockMs();
void SetMessageClock(std::function<uint32_t()> clock);

// --- Keyboard state ----------------------------------------------------------------

// The layer's own key-state table, updated as the pump hands out key messages (the
// system's own table does not see injected events). Both the sided (LShift, RControl,
// ...) and the plain (Shift, Control, Menu) codes of modifiers are kept.
bool IsKeyDown(uint32_t virtualKey);
void ClearKeyStates();

// --- Mouse and cursor --------------------------------------------------------------

// Keeps mouse messages coming to the window while a button is held outside it.
void CaptureMouse(WindowHandle window);
void ReleaseMouse();
bool HasMouseCapture();
// Confines the pointer to a rectangle of the window's client area; null frees it.
void ClipCursor(WindowHandle window, const Rect* clientRect);
bool IsCursorClipped();
// Moves the pointer to a client position. The motion this causes is not reported as a
// MouseMove message (the caller already knows where the pointer went).
void WarpCursor(WindowHandle window, int32_t x, int32_t y);
// Last pointer position the pump saw (or a warp set), in client pixels of the window.
void GetCursorPosition(WindowHandle window, int32_t* x, int32_t* y);
void ShowSystemCursor(bool shown);
bool IsSystemCursorShown();
// A colour cursor from 32-bit pixels, RGBA byte order, rows top to bottom, stride
// width * 4, hot spot in pixels. Becomes the window's pointer image. False on failure
// (bad size, hot spot outside the image, system refusal).
bool SetCursorImage(const uint8_t* rgba, int width, int height, int hotX, int hotY);
// Back to the system's arrow.
void ResetCursorImage();

// --- The display's end -------------------------------------------------------------

// The exit code of a process whose display went away.
constexpr int kDisplayLostExitCode = 4;
// The longest the work of a DisplayLostHandler may take before the process ends anyway.
constexpr int kDisplayLostGraceSeconds = 5;

// Where the layer tells what became of the display, since it keeps no log of its own:
// that no display could be opened and windows are drawn offscreen (told once), and that
// the display was lost. An empty function: standard error.
void SetDisplayReport(std::function<void(const std::string& line)> report);

// What the process does when its connection to the display breaks (its X server ended: a
// logout, a crashed or restarted server, a dropped forwarded display), which it finds at
// its next call that reaches the display. The layer marks the display lost: from then on
// no call of the layer reaches it (each acts as on a display that shows nothing). It tells
// the loss (SetDisplayReport), runs the handler on the thread that found it (the main
// thread, which makes the layer's calls), and ends the process with kDisplayLostExitCode
// without running the exit handlers, which would wait on the display. The handler keeps
// what it can without the display; should it not return within kDisplayLostGraceSeconds,
// the process ends all the same, and a loss found again by the handler's own work ends it
// at once. Null: nothing more than the report.
void SetDisplayLostHandler(void (*handler)());
bool IsDisplayLost();

// The system's requests to end (SIGINT, SIGTERM, and SIGHUP when the terminal the game was
// started from closes) are caught once an SDL backend is made (one set to be ignored stays
// so, as SIGHUP under nohup): the first of any of them is a Close message to the main
// window at the next pump once there is one. Standard error tells each at once: a person's
// first SIGINT or SIGTERM that a second ends the process at once, and a second (SIGINT or
// SIGTERM) ends it at once by that signal's own action, whatever its threads are doing. A
// SIGHUP never does: a closed terminal brings one or several at once, and the first is
// told and asks for the end, the others change nothing; after it, a write to a pipe whose
// reader the hang-up ended fails instead of ending the process (as writes to the closed
// terminal do), so that the game's end runs to its close.

// --- Backends ----------------------------------------------------------------------

class NullWindowBackend;

// Replaces the backend by a fresh null one (as ShutdownWindowLayer, then the new
// backend) and returns it.
NullWindowBackend& InstallNullWindowBackend();
// Puts the SDL backend back (same clearing). SDL's video system is started on the
// first window and stopped here or by ShutdownWindowLayer; at exit the layer leaves it to
// the system (it reaches the display no more). Nothing else may call SDL_Quit.
void InstallSdlWindowBackend();
// Shuts the current backend down and clears the layer's state. Windows still open are
// destroyed without Destroy messages. A program ends with it, before its exit handlers run.
void ShutdownWindowLayer();

}  // namespace plat
