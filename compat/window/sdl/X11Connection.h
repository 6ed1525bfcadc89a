#pragma once
// The SDL backend's watch over its X display's connection: once it breaks, Xlib's own
// answer (exit from inside Xlib, whose exit handlers then wait on the dead connection
// for ever) is replaced by the layer's end for a lost display.

namespace plat {

// Call once SDL's video system runs on its X11 driver (once a process is enough).
void WatchX11Connection();

}  // namespace plat
