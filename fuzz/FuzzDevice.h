// A device of the null backend for the targets that draw: made once per process, with call
// recording off; InstallNullDevice also installs it as the layer's device. Traps when it
// can not be made.
#pragma once

#include "compat/d3d9/D3D9.h"
#include "zorn/GraphicsGlobals.h"

namespace fuzz {

inline IDirect3DDevice9* MakeNullDevice(UINT width, UINT height) {
  plat::d3d9::SetBackend(plat::d3d9::Backend::Null);
  IDirect3D9* direct3d = Direct3DCreate9(D3D_SDK_VERSION);
  D3DPRESENT_PARAMETERS parameters{};
  parameters.BackBufferWidth = width;
  parameters.BackBufferHeight = height;
  parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
  parameters.Windowed = TRUE;
  IDirect3DDevice9* device = nullptr;
  if (!direct3d ||
      FAILED(direct3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, &parameters, &device))) {
    __builtin_trap();
  }
  direct3d->Release();
  plat::d3d9::SetCallRecording(device, false);
  return device;
}

inline IDirect3DDevice9* InstallNullDevice(UINT width, UINT height) {
  IDirect3DDevice9* device = MakeNullDevice(width, height);
  zorn::set_d3d_device(device);
  return device;
}

}  // namespace fuzz
