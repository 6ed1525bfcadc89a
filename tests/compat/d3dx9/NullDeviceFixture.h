/*
 * Gives each test its own Direct3D object and device, made before the test's body and released
 * after it, device first, and then sets the backend to OpenGL for whatever runs next.
 */
#pragma once
// A device of the null backend for the D3DX tests that need no display.

#include <gtest/gtest.h>

#include "compat/d3d9/D3D9.h"

namespace testing_d3dx9 {

class NullDeviceFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::d3d9::SetBackend(plat::d3d9::Backend::Null);
    m_d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(m_d3d, nullptr);
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = 320;
    pp.BackBufferHeight = 240;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.Windowed = TRUE;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    ASSERT_EQ(m_d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, &pp, &m_device), D3D_OK);
  }

  void TearDown() override {
    // GoogleTest runs this even when an assertion in SetUp failed, so either pointer may still be
    // null.
    if (m_device != nullptr) {
      // A count above zero means the test kept a reference to the device.
      EXPECT_EQ(m_device->Release(), 0u);
    }
    if (m_d3d != nullptr) m_d3d->Release();
    plat::d3d9::SetBackend(plat::d3d9::Backend::OpenGL);
  }

  IDirect3D9* m_d3d = nullptr;
  IDirect3DDevice9* m_device = nullptr;
};

}  // namespace testing_d3dx9
