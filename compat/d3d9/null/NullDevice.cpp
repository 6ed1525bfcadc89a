/*
 * A device backend whose clear and present do nothing but report success, while a draw still
 * uploads a changed stage 0 texture and a stretch still marks its destination's container dirty.
 * CreateNullDevice hands out a device once Initialise has succeeded.
 */
#include "compat/d3d9/null/NullDevice.h"

#include <cstdint>

namespace plat::d3d9 {

NullDevice::NullDevice(const Setup& setup) : DeviceBase(setup) {}

NullDevice::~NullDevice() = default;

HRESULT NullDevice::BackendClear(DWORD, const D3DRECT*, DWORD, D3DCOLOR, float, DWORD) {
  return D3D_OK;
}

// A draw takes what memory holds of its texture and the backend does not, as the OpenGL
// backend's does.
HRESULT NullDevice::BackendDraw(D3DPRIMITIVETYPE, UINT, UINT) {
  TextureStore* texture = m_textures[0];
  if (texture != nullptr && !texture->m_backendOwns && texture->m_dirty)
    UploadTexture(texture, SIZE_MAX);
  return D3D_OK;
}

HRESULT NullDevice::BackendStretchRect(SurfaceImpl*, const RECT&, SurfaceImpl* dest, const RECT&,
                                       D3DTEXTUREFILTERTYPE) {
  if (dest->Container() != nullptr) dest->Container()->MarkAllDirty();
  return D3D_OK;
}

HRESULT NullDevice::BackendPresent() { return D3D_OK; }

HRESULT CreateNullDevice(const DeviceBase::Setup& setup, IDirect3DDevice9** device) {
  // The caller's setup is const, so recording is forced on in a copy.
  DeviceBase::Setup recorded = setup;
  recorded.recording = true;
  auto* created = new NullDevice(recorded);
  HRESULT result = created->Initialise();
  if (FAILED(result)) {
    // On failure the half-made device is released and *device stays untouched.
    created->Release();
    return result;
  }
  *device = created;
  return D3D_OK;
}

}  // namespace plat::d3d9
