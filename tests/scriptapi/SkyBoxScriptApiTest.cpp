// The sky box from Lua, on the null device, with the demo's beacon model.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "foundation/ArchiveSystem.h"
#include "render2d/SkyBox.h"
#include "render2d/SkyBoxImpl.h"
#include "script/LuaCallbacks.h"
#include "scriptapi/ScriptApiRegistrations.h"
#include "tests/script/LuaTestSupport.h"
#include "tests/support/Paths.h"
#include "tests/zorn/ZornTestSupport.h"
#include "zorn/abstract_model.h"
#include "zorn/camera.h"
#include "zorn/device.h"
#include "zorn/models.h"
#include "zorn/resource_holder.h"

namespace {

class SkyBoxScriptApiTest : public LuaHostTest {
 protected:
  void SetUp() override {
    LuaHostTest::SetUp();
    // The demo's model and effects in this test's working folder.
    const std::filesystem::path demo =
        std::filesystem::path(vantrelltest::SourceDir()) / "demo/Assets";
    std::filesystem::create_directories("Assets");
    for (const char* part : {"Model3D", "Shaders"})
      std::filesystem::copy(demo / part, std::filesystem::path("Assets") / part,
                            std::filesystem::copy_options::recursive);
    cArchiveSystem::Shutdown();
    m_device.reset(new zorntest::NullDevice(1024, 768));
    zorn::get_device(0).reset(new zorn::device());
    OpenLuabindOnState(m_L);
    RegisterSkyBoxScriptApi(m_L);
  }
  void TearDown() override {
    cSkyBox::DestroyInstance();
    zorn::models::clear_model_cache();
    zorn::get_device(0).reset();
    zorn::resource_holder::release_all();
    m_device.reset();
    cArchiveSystem::Shutdown();
    LuaHostTest::TearDown();
  }
  bool Truth(const std::string& expression) {
    Run("truth__ = (" + expression + ") and true or false");
    lua_getglobal(m_L, "truth__");
    const bool value = lua_toboolean(m_L, -1);
    lua_pop(m_L, 1);
    return value;
  }

  std::unique_ptr<zorntest::NullDevice> m_device;
};

TEST_F(SkyBoxScriptApiTest, ScriptsLoadTurnAndSwitchOnTheDemoModel) {
  EXPECT_FALSE(Truth("cSkyBox:IsActive()"));
  Run("loaded = cSkyBox:Load('Beacon_smf')");
  EXPECT_TRUE(Truth("loaded"));
  Run("cSkyBox:SetView(0, 1.5, 0) cSkyBox:SetActive(true)");
  EXPECT_TRUE(Truth("cSkyBox:IsActive()"));

  const boost::shared_ptr<zorn::abstract_model>& model =
      cSkyBox::GetInstance()->GetImpl().GetModel();
  ASSERT_TRUE(model);
  EXPECT_EQ(model->renderable_objects().size(), 1u);
  const boost::shared_ptr<zorn::camera> camera =
      zorn::create_camera(orin::math::vector3f(0, 0, -1200), orin::math::vector3f(0, 0, 0),
                          orin::math::vector3f(0, 1, 0), 1.0f, 100000.0f, false);
  m_device->ClearCalls();
  cSkyBox::GetInstance()->Render(camera);
  EXPECT_EQ(model->rotation(), orin::math::vector3f(0, 1.5f, 0));
  EXPECT_EQ(m_device->Calls("BindProgram(skinned_phong)").size(), 1u);
  EXPECT_EQ(m_device->Calls("DrawPrimitive(4,0,32)").size(), 1u) << "96 vertices";

  // A name nothing can load leaves the sky box empty; Load still answers true.
  EXPECT_TRUE(Truth("cSkyBox:Load('../Beacon_smf')"));
  EXPECT_FALSE(cSkyBox::GetInstance()->GetImpl().GetModel());
}

TEST_F(SkyBoxScriptApiTest, TheSkyBoxOutlivesEveryScriptReference) {
  cSkyBox* sky = cSkyBox::GetInstance();
  Run("kept = cSkyBox cSkyBox = nil collectgarbage('collect') kept:SetActive(true)");
  EXPECT_EQ(cSkyBox::GetInstance(), sky);
  EXPECT_TRUE(sky->IsActive());
  Run("kept = nil collectgarbage('collect')");
  EXPECT_TRUE(sky->IsActive());
  // Wrong calls are script errors.
  for (const char* code : {"cSkyBox:Load()", "cSkyBox:SetView('a')", "cSkyBox.SetActive(true)"}) {
    EXPECT_NE(luaL_dostring(m_L, code), 0) << code;
    lua_pop(m_L, 1);
  }
}

}  // namespace
