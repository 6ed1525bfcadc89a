#pragma once
// The device the drawing benchmarks share: a hidden 1366x768 window (SDL's offscreen
// driver when there is no display) and a device presenting immediately (no vertical
// sync), with or without a depth-stencil buffer.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "compat/d3d9/D3D9.h"
#include "compat/window/Window.h"
#include "tests/compat/d3d9/PresentParameters.h"

namespace bench {

constexpr UINT kWidth = 1366;
constexpr UINT kHeight = 768;

// Whether a scene's device has the automatic depth-stencil surface (D24S8, as the game's
// device has): DEPTH_STENCIL=1 in the environment asks for it, DEPTH_STENCIL=0 leaves it
// out; otherwise the scene's own choice.
inline bool DepthStencilFromEnvironment(bool fallback) {
  const char* asked = std::getenv("DEPTH_STENCIL");
  if (asked == nullptr || *asked == '\0') return fallback;
  return std::strcmp(asked, "0") != 0;
}

// Waits for the device to finish what it was given by reading one pixel of the back
// buffer.
inline void FinishByReadBack(IDirect3DDevice9* device) {
  IDirect3DSurface9* back = nullptr;
  device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
  D3DLOCKED_RECT locked{};
  RECT one{0, 0, 1, 1};
  back->LockRect(&locked, &one, D3DLOCK_READONLY);
  back->UnlockRect();
  back->Release();
}

struct BenchDevice {
  plat::WindowHandle window = nullptr;
  IDirect3D9* d3d = nullptr;
  IDirect3DDevice9* device = nullptr;
  bool depthStencil = false;

  // The Clear flags of a whole frame: the target, and the depth-stencil surface with it
  // when there is one (as the game's frame clears).
  DWORD FrameClearFlags() const {
    return D3DCLEAR_TARGET | (depthStencil ? D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL : 0);
  }

  // False (with the reason on the error stream) when there is no window or device.
  bool Open(const char* title, bool withDepthStencil) {
    depthStencil = withDepthStencil;
    plat::InstallSdlWindowBackend();
    window = plat::CreateWindow(title, int(kWidth), int(kHeight), true, true);
    if (window == nullptr) {
      std::fprintf(stderr, "no window: %s\n", plat::LastError().c_str());
      return false;
    }
    d3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS pp = testing_d3d9::WindowedPresentParameters(
        kWidth, kHeight, D3DPRESENT_INTERVAL_IMMEDIATE, window);
    pp.EnableAutoDepthStencil = depthStencil ? TRUE : FALSE;
    if (d3d == nullptr ||
        FAILED(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                 &pp, &device))) {
      std::fprintf(stderr, "no device\n");
      return false;
    }
    return true;
  }

  ~BenchDevice() {
    if (device != nullptr) device->Release();
    if (d3d != nullptr) d3d->Release();
    if (window != nullptr) plat::DestroyWindow(window);
    plat::ShutdownWindowLayer();
  }
};

}  // namespace bench
