#pragma once
// The null backend of the device: it keeps every state and resource like the OpenGL
// backend and records every call, but draws nothing. Unit tests of the engine's
// graphics code run on it without a display.

#include "compat/d3d9/DeviceBase.h"

namespace plat::d3d9 {

class NullDevice final : public DeviceBase {
 public:
  explicit NullDevice(const Setup& setup);
  ~NullDevice() override;

 protected:
  HRESULT BackendClear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                       DWORD stencil) override;
  HRESULT BackendDraw(D3DPRIMITIVETYPE type, UINT startVertex, UINT vertexCount) override;
  HRESULT BackendStretchRect(SurfaceImpl* source, const RECT& sourceRect, SurfaceImpl* dest,
                             const RECT& destRect, D3DTEXTUREFILTERTYPE filter) override;
  HRESULT BackendPresent() override;
};

}  // namespace plat::d3d9
