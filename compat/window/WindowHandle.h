#pragma once

// The handle of a window of the window layer: an opaque pointer, null for "no window".
// Other layers (graphics, session) take it without linking the window layer.
namespace plat {

struct WindowObject;
using WindowHandle = WindowObject*;

}  // namespace plat
