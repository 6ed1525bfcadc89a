#pragma once
// A device of the null backend (640 x 480, recording its calls) for the tests of the
// device's object model; whatever a test made is gone by its end, so the fixture's
// reference is the device's last.

#include <gtest/gtest.h>

#include "compat/d3d9/D3D9.h"
#include "tests/compat/CountedRef.h"
#include "tests/compat/d3d9/PresentParameters.h"

namespace testing_d3d9 {

class NullDeviceFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::d3d9::SetBackend(plat::d3d9::Backend::Null);
    plat::d3d9::SetNullAdapterSetup(plat::d3d9::DefaultNullAdapterSetup());
    m_d3d.reset(Direct3DCreate9(D3D_SDK_VERSION));
    ASSERT_TRUE(m_d3d);
    m_pp = Parameters(640, 480);
    ASSERT_EQ(m_d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                  &m_pp, m_device.out()),
              D3D_OK);
  }

  void TearDown() override {
    if (m_device) {
      EXPECT_EQ(m_device.detach()->Release(), 0u);
    }
    m_d3d.reset();
    plat::d3d9::SetBackend(plat::d3d9::Backend::OpenGL);
  }

  static D3DPRESENT_PARAMETERS Parameters(UINT width, UINT height) {
    return WindowedPresentParameters(width, height, D3DPRESENT_INTERVAL_ONE);
  }

  testing_compat::CountedRef<IDirect3D9> m_d3d;
  testing_compat::CountedRef<IDirect3DDevice9> m_device;
  D3DPRESENT_PARAMETERS m_pp{};
};

}  // namespace testing_d3d9
