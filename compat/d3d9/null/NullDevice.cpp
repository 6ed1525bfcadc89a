#include "compat/d3d9/null/NullDevice.h"

namespace plat::d3d9 {

NullDevice::NullDevice(const Setup& setup) : DeviceBase(setup) {}

NullDevice::~NullDevice() = default;

HRESULT NullDevice::BackendClear(DWORD, const D3DRECT*, DWORD, D3DCOLOR, float, DWORD) {
  return D3D_OK;
}

HRESULT NullDevice::BackendDraw(D3DPRIMITIVETYPE, UINT, UINT) { return D3D_OK; }

HRESULT NullDevice::BackendStretchRect(SurfaceImpl*, const RECT&, SurfaceImpl* dest, const RECT&,
                                       D3DTEXTUREFILTERTYPE) {
  if (dest->Container() != nullptr) dest->Container()->m_dirty = true;
  return D3D_OK;
}

HRESULT NullDevice::BackendPresent() { return D3D_OK; }

HRESULT CreateNullDevice(const DeviceBase::Setup& setup, IDirect3DDevice9** device) {
  DeviceBase::Setup recorded = setup;
  recorded.recording = true;
  auto* created = new NullDevice(recorded);
  HRESULT result = created->Initialise();
  if (FAILED(result)) {
    created->Release();
    return result;
  }
  *device = created;
  return D3D_OK;
}

}  // namespace plat::d3d9
