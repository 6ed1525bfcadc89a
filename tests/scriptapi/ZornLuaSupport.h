#pragma once
// The Lua host over the null device for the 3D families: the archive search shut down, a
// 1024 x 768 null device with the 3D device made on it and luabind open on the state. A
// derived fixture drops what it made on the device before calling TearDown, which empties
// the model cache and lets go of the 3D device, the resources it held and the null device
// before the host.
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <memory>

#include "foundation/ArchiveSystem.h"
#include "script/LuaCallbacks.h"
#include "tests/script/LuaTestSupport.h"
#include "tests/support/Paths.h"
#include "tests/zorn/ZornTestSupport.h"
#include "zorn/device.h"
#include "zorn/models.h"
#include "zorn/resource_holder.h"

class ZornLuaTest : public LuaHostTest {
 protected:
  void SetUp() override {
    LuaHostTest::SetUp();
    cArchiveSystem::Shutdown();
    m_device.reset(new zorntest::NullDevice(1024, 768));
    zorn::get_device(0).reset(new zorn::device());
    OpenLuabindOnState(m_L);
  }
  void TearDown() override {
    zorn::models::clear_model_cache();
    zorn::get_device(0).reset();
    zorn::resource_holder::release_all();
    m_device.reset();
    cArchiveSystem::Shutdown();
    LuaHostTest::TearDown();
  }

  // Copies the demo's model and effect folders to "Assets" in the test's folder.
  static void CopyDemoModels() {
    const std::filesystem::path demo =
        std::filesystem::path(vantrelltest::SourceDir()) / "demo/Assets";
    std::filesystem::create_directories("Assets");
    for (const char* part : {"Model3D", "Shaders"})
      std::filesystem::copy(demo / part, std::filesystem::path("Assets") / part,
                            std::filesystem::copy_options::recursive);
  }

  std::unique_ptr<zorntest::NullDevice> m_device;
};
