/*
 * Holds the graphics layer's shared pointers, presentation parameters and window metrics behind
 * plain accessors; the setters neither add nor release a reference.
 */
#include "zorn/GraphicsGlobals.h"

#include <atomic>

namespace zorn {

namespace {
IDirect3D9* g_direct3d = nullptr;
// Read by the loading worker as it makes bitmap textures.
std::atomic<IDirect3DDevice9*> g_device{nullptr};
D3DPRESENT_PARAMETERS g_presentParameters{};
std::atomic<uint64_t> g_deviceGeneration{0};
}  // namespace

IDirect3D9* get_direct3d() { return g_direct3d; }
IDirect3DDevice9* get_d3d_device() { return g_device; }
void set_direct3d(IDirect3D9* direct3d) { g_direct3d = direct3d; }
void set_d3d_device(IDirect3DDevice9* device) {
  // The device is stored before the count rises, so whoever reads the new count finds the new
  // device.
  g_device = device;
  ++g_deviceGeneration;
}
uint64_t d3d_device_generation() { return g_deviceGeneration.load(); }
D3DPRESENT_PARAMETERS& present_parameters() { return g_presentParameters; }

}  // namespace zorn

WindowMetrics& xGetWindowMetrics() {
  static WindowMetrics metrics;
  return metrics;
}
