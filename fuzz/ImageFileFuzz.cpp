// Loads arbitrary bytes as an image file (DDS by our reader, PNG, JPEG, BMP and TGA by
// stb_image) into textures of the null device, as 2D textures with the engine's two
// sets of options and as a cube texture.

#include <cstddef>
#include <cstdint>

#include "compat/d3d9/D3D9.h"
#include "compat/d3dx9/D3DX9.h"
#include "compat/d3dx9/DdsReader.h"
#include "fuzz/FuzzDevice.h"
#include "zorn/ImageMemory.h"

namespace {

IDirect3DDevice9* g_device = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The loader's own pixel budget stands: an input that declares more is refused before
  // decoding by the same check as any file.
  g_device = fuzz::MakeNullDevice(64, 64);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Files are read for images up to the engine's own bound.
  if (size > std::size_t(kMaxImageFileBytes)) return 0;
  plat::d3dx9::DdsImage dds;
  plat::d3dx9::ReadDds(data, size, &dds, nullptr);
  IDirect3DTexture9* texture = nullptr;
  D3DXIMAGE_INFO info{};
  // The bitmap cache's options, then the particle renderer's.
  if (SUCCEEDED(D3DXCreateTextureFromFileInMemoryEx(
          g_device, data, UINT(size), D3DX_DEFAULT, D3DX_DEFAULT, 1, 0, D3DFMT_UNKNOWN,
          D3DPOOL_MANAGED, D3DX_FILTER_NONE, D3DX_FILTER_NONE, 0xFFFF00FFu, &info, nullptr,
          &texture))) {
    texture->Release();
  }
  if (SUCCEEDED(D3DXCreateTextureFromFileInMemoryEx(
          g_device, data, UINT(size), D3DX_DEFAULT, D3DX_DEFAULT, 0, 0, D3DFMT_A8R8G8B8,
          D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &texture))) {
    texture->Release();
  }
  IDirect3DCubeTexture9* cube = nullptr;
  if (SUCCEEDED(D3DXCreateCubeTextureFromFileInMemory(g_device, data, UINT(size), &cube)))
    cube->Release();
  return 0;
}
