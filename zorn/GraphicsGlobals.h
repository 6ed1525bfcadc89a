#pragma once
// Process-wide state of the graphics layer: the Direct3D object and device that every
// drawing subsystem reaches, and the presentation parameters of the device, which
// every reset reuses. Written by the graphics object only; main thread.

#include "compat/d3d9/D3D9.h"

namespace zorn {

IDirect3D9* get_direct3d();
IDirect3DDevice9* get_d3d_device();
void set_direct3d(IDirect3D9* direct3d);
void set_d3d_device(IDirect3DDevice9* device);
D3DPRESENT_PARAMETERS& present_parameters();

}  // namespace zorn
