#pragma once
// A device of the null backend whose texture creation can be held: a texture of the width
// chosen waits in CreateTexture until the test lets it go, as the long decode of a large
// picture keeps the thread that loads it busy. Installed as the layer's device while the
// holder lives. It counts the textures made of each width.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

#include "compat/d3d9/DeviceBase.h"
#include "zorn/GraphicsGlobals.h"

namespace zorntest {

class HoldingDevice final : public plat::d3d9::DeviceBase {
 public:
  // A creation is held at most this long, far longer than any test waits before it lets
  // go: a test whose other thread never gets on (the fault it looks for) still ends.
  static constexpr std::chrono::seconds kMostHeld{60};

  explicit HoldingDevice(const Setup& setup) : DeviceBase(setup) {}

  // Textures of this width wait in CreateTexture from now until LetGo.
  void Hold(UINT width) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_heldWidth = width;
    m_letGo = false;
  }
  // Waits until a creation is held; false when none was within kMostHeld.
  bool WaitUntilHolding() {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, kMostHeld, [&] { return m_holding > 0; });
  }
  // Whether a creation waits now.
  bool IsHolding() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_holding > 0;
  }
  void LetGo() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_letGo = true;
    m_changed.notify_all();
  }
  // The textures asked for of the width.
  int Creations(UINT width) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_created[width];
  }

  HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                        D3DPOOL pool, IDirect3DTexture9** texture, void** shared) override {
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      ++m_created[width];
      if (width == m_heldWidth && !m_letGo) {
        ++m_holding;
        m_changed.notify_all();
        m_changed.wait_for(lock, kMostHeld, [&] { return m_letGo; });
        --m_holding;
      }
    }
    return DeviceBase::CreateTexture(width, height, levels, usage, format, pool, texture, shared);
  }

 protected:
  HRESULT BackendClear(DWORD, const D3DRECT*, DWORD, D3DCOLOR, float, DWORD) override {
    return D3D_OK;
  }
  HRESULT BackendDraw(D3DPRIMITIVETYPE, UINT, UINT) override { return D3D_OK; }
  HRESULT BackendStretchRect(plat::d3d9::SurfaceImpl*, const RECT&, plat::d3d9::SurfaceImpl*,
                             const RECT&, D3DTEXTUREFILTERTYPE) override {
    return D3D_OK;
  }
  HRESULT BackendPresent() override { return D3D_OK; }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  UINT m_heldWidth = 0;
  bool m_letGo = true;
  int m_holding = 0;
  std::map<UINT, int> m_created;
};

// The holding device installed as the layer's device while this lives.
class HeldDevice {
 public:
  HeldDevice() {
    plat::d3d9::DeviceBase::Setup setup;
    setup.presentation.BackBufferWidth = 320;
    setup.presentation.BackBufferHeight = 240;
    setup.presentation.BackBufferFormat = D3DFMT_X8R8G8B8;
    setup.presentation.Windowed = TRUE;
    m_device = new HoldingDevice(setup);
    EXPECT_EQ(m_device->Initialise(), D3D_OK);
    zorn::set_d3d_device(m_device);
  }
  ~HeldDevice() {
    m_device->LetGo();
    zorn::set_d3d_device(nullptr);
    m_device->Release();
  }
  HeldDevice(const HeldDevice&) = delete;
  HeldDevice& operator=(const HeldDevice&) = delete;
  HoldingDevice* operator->() const { return m_device; }

 private:
  HoldingDevice* m_device = nullptr;
};

}  // namespace zorntest
