#pragma once
// Process-wide state of the graphics layer: the Direct3D object and device that every
// drawing subsystem reaches, the presentation parameters of the device, which every
// reset reuses, and the window metrics. Written by the graphics object (the metrics
// also by the window procedure); main thread.

#include <cstdint>

#include "compat/d3d9/D3D9.h"

// Window frame and position, the desktop size and the client size a window can have
// within the desktop's usable area (0: the desktop's size), recorded by
// xUpdateWindowMetrics (the window procedure's unit) and by the choice of the default
// resolution.
struct WindowMetrics {
  int16_t left = 0;
  int16_t top = 0;
  int16_t dialogFrameWidth = 0;
  int16_t frameAndCaptionHeight = 0;
  int16_t dialogFrameHeight = 0;
  bool windowed = false;  // the platform's flag when the position was recorded
  int16_t screenWidth = 0;
  int16_t screenHeight = 0;
  int16_t usableWidth = 0;
  int16_t usableHeight = 0;
};

WindowMetrics& xGetWindowMetrics();

namespace zorn {

IDirect3D9* get_direct3d();
IDirect3DDevice9* get_d3d_device();
void set_direct3d(IDirect3D9* direct3d);
void set_d3d_device(IDirect3DDevice9* device);
// Counts the devices set: what was made on one device is not drawn on another. Read on the
// loading thread too.
uint64_t d3d_device_generation();
D3DPRESENT_PARAMETERS& present_parameters();

}  // namespace zorn
