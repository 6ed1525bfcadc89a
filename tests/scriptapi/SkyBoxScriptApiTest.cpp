// The sky box from Lua, on the null device, with the demo's beacon model.

#include <gtest/gtest.h>

#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "render2d/SkyBox.h"
#include "render2d/SkyBoxImpl.h"
#include "scriptapi/ScriptApiRegistrations.h"
#include "tests/scriptapi/ZornLuaSupport.h"
#include "zorn/abstract_model.h"
#include "zorn/camera.h"

namespace {

// Drives the sky box through Lua chunks, then looks at the same cSkyBox instance from C++, so each
// script call is checked by its effect on the model, the active flag or the recorded device calls.
// SetUp puts the model files in place before a test can load them, and TearDown destroys the
// shared instance so that a model or flag left by one test does not reach the next.
class SkyBoxScriptApiTest : public ZornLuaTest {
 protected:
  void SetUp() override {
    ZornLuaTest::SetUp();
    // The demo's model and effects in this test's working folder.
    CopyDemoModels();
    RegisterSkyBoxScriptApi(m_L);
  }
  void TearDown() override {
    cSkyBox::DestroyInstance();
    ZornLuaTest::TearDown();
  }
  bool Truth(const std::string& expression) {
    Run("truth__ = (" + expression + ") and true or false");
    lua_getglobal(m_L, "truth__");
    const bool value = lua_toboolean(m_L, -1);
    lua_pop(m_L, 1);
    return value;
  }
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
  // Earlier calls are dropped so the counts below cover this one Render.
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
  // The object moves to another global and its usual name is cleared, so the collection runs with
  // a script reference still held; the second collection runs with none.
  Run("kept = cSkyBox cSkyBox = nil collectgarbage('collect') kept:SetActive(true)");
  EXPECT_EQ(cSkyBox::GetInstance(), sky);
  EXPECT_TRUE(sky->IsActive());
  Run("kept = nil collectgarbage('collect')");
  EXPECT_TRUE(sky->IsActive());
  // Wrong calls are script errors.
  for (const char* code : {"cSkyBox:Load()", "cSkyBox:SetView('a')", "cSkyBox.SetActive(true)"}) {
    EXPECT_NE(luaL_dostring(m_L, code), 0) << code;
    // A failed chunk leaves its error message on the stack, and it is popped before the next one
    // runs.
    lua_pop(m_L, 1);
  }
}

}  // namespace
