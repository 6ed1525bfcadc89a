/*
 * Answers size and frame queries from what WindowObject already stores, and position, drawable
 * size and creation with zeros or failure.
 */
#include "compat/window/LostDisplayBackend.h"

namespace plat {

std::unique_ptr<WindowObject> LostDisplayBackend::CreateWindow(const std::string&, int, int,
                                                               const WindowOptions&,
                                                               std::string* error) {
  *error = "the display was lost";
  return nullptr;
}

void LostDisplayBackend::GetPosition(WindowObject*, int* x, int* y) { *x = *y = 0; }

void LostDisplayBackend::GetSize(WindowObject* window, int* width, int* height) {
  *width = window ? window->clientWidth : 0;
  *height = window ? window->clientHeight : 0;
}

WindowFrame LostDisplayBackend::GetWindowFrame(WindowObject* window) {
  // Handing back the stored frame means the layer's ObserveFrame finds no change and queues no
  // FrameChanged.
  return window ? window->frame : WindowFrame{};
}

// Zero even while GetSize still reports the last client size.
void LostDisplayBackend::GLDrawableSize(WindowObject*, int* width, int* height) {
  *width = *height = 0;
}

}  // namespace plat
