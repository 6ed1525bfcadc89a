#include "compat/window/sdl/X11Connection.h"

#include <mutex>
#include <string>

#include "compat/window/WindowBackend.h"

// Last: Xlib's macros (None, Bool, Status) would clash with the names above.
#include <X11/Xlib.h>

namespace plat {
namespace {

// Xlib calls this on the thread whose call found the connection broken, and ends the
// process itself should it return: it never returns.
int OnConnectionBroken(Display* display) {
  const char* name = display ? DisplayString(display) : nullptr;
  EndForLostDisplay(name && *name ? name : "(unnamed)");
}

}  // namespace

void WatchX11Connection() {
  static std::once_flag watched;
  std::call_once(watched, [] { XSetIOErrorHandler(&OnConnectionBroken); });
}

}  // namespace plat
