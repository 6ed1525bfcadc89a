// The sky box on the null device: what it loads, and that its drawing binds the model's
// effect and turns the model at every frame.

#include "render2d/SkyBox.h"

#include <gtest/gtest.h>

#include <boost/weak_ptr.hpp>

#include "foundation/Debug.h"
#include "render2d/SkyBoxImpl.h"
#include "tests/zorn/ModelTestSupport.h"
#include "zorn/camera.h"
#include "zorn/device.h"
#include "zorn/models.h"
#include "zorn/renderable_object.h"

namespace {

// A box on two nodes, in a model folder of the name.
void WriteBox(const std::string& name) {
  smf::Model model = modeltest::Skeleton(2, 1);
  model.name = name;
  smf::Mesh mesh;
  mesh.material = "box";
  smf::AddBox(mesh, {-100, -100, -100}, {100, 100, 100}, 1, 0, 1);
  model.meshes.push_back(mesh);
  modeltest::WriteModel(name + "_smf", model);
}

class SkyBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zorntest::WriteFile("Assets/Shaders/Shared/diffuse_phong_skinned.fx",
                        std::string("effect 1\ntechnique level_sm20 program=skinned_phong\n"
                                    "  annotation num_lights int 4\n"));
    zorn::get_device(0).reset(new zorn::device());
    zorn::models::clear_model_cache();
    WriteBox("Crate");
    WriteBox("Barrel");
    m_camera = zorn::create_camera(orin::math::vector3f(0, 0, -1200), orin::math::vector3f(0, 0, 0),
                                   orin::math::vector3f(0, 1, 0), 1.0f, 100000.0f, false);
  }
  void TearDown() override {
    zorn::models::clear_model_cache();
    zorn::get_device(0).reset();
    zorn::resource_holder::release_all();
  }

  zorntest::ScratchFolder m_folder;
  zorntest::NullDevice m_device;
  boost::shared_ptr<zorn::camera> m_camera;
};

TEST_F(SkyBoxTest, LoadingReplacesTheModelEvenWithNothing) {
  cSkyBoxImpl sky;
  m_device.ClearCalls();
  sky.Render(m_camera);
  EXPECT_TRUE(m_device.Calls("DrawPrimitive").empty()) << "nothing before a load";
  EXPECT_TRUE(sky.Load(u"Crate_smf"));
  ASSERT_TRUE(sky.GetModel());
  const boost::weak_ptr<zorn::abstract_model> crate = sky.GetModel();
  EXPECT_TRUE(sky.Load(u"Barrel_smf"));
  EXPECT_TRUE(crate.expired()) << "the first model is released";
  EXPECT_EQ(sky.GetName(), cString(u"Barrel_smf"));
  EXPECT_TRUE(sky.Load(u"Nothing_smf"));
  EXPECT_FALSE(sky.GetModel());
  sky.Render(m_camera);
  EXPECT_TRUE(m_device.Calls("DrawPrimitive").empty());
}

// Each batch draws inside its effect's begin and end, so its pass binds the program.
TEST_F(SkyBoxTest, RenderDrawsTheBatchesWithTheirEffectsProgram) {
  cSkyBoxImpl sky;
  sky.Load(u"Crate_smf");
  m_device.ClearCalls();
  cDebugOutputCapture capture;
  sky.Render(m_camera);
  const std::vector<std::string> calls = m_device.Calls();
  std::string text;
  for (const std::string& call : calls) text += call + "\n";
  EXPECT_TRUE(zorntest::InOrder(
      text, {"BindProgram(skinned_phong)", "DrawPrimitive(4,0,12)", "UnbindProgram()"}))
      << text;
  EXPECT_EQ(capture.CountAsserts(), 0) << capture.GetText();
}

// A model holds nothing of the default pool: the device resets under it, and its effect
// is compiled again for the next frame.
TEST_F(SkyBoxTest, TheModelOutlivesADeviceReset) {
  cSkyBoxImpl sky;
  sky.Load(u"Crate_smf");
  sky.Render(m_camera);
  const boost::shared_ptr<zorn::abstract_device>& made = zorn::get_device(0);
  ASSERT_EQ(plat::d3d9::LoseDevice(m_device.get(), 1), D3D_OK);
  ASSERT_EQ(m_device->TestCooperativeLevel(), D3DERR_DEVICELOST);
  made->on_device_lost();
  ASSERT_EQ(m_device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  D3DPRESENT_PARAMETERS parameters = zorn::present_parameters();
  ASSERT_EQ(m_device->Reset(&parameters), D3D_OK);
  made->on_device_reset();
  m_device.ClearCalls();
  sky.Render(m_camera);
  EXPECT_EQ(m_device.Calls("BindProgram(skinned_phong)").size(), 1u);
  EXPECT_EQ(m_device.Calls("DrawPrimitive(4,0,12)").size(), 1u);
}

// The model is marked drawn after every Render, so the next one turns it again.
TEST_F(SkyBoxTest, TheViewIsAppliedAtEveryRender) {
  cSkyBox& sky = *cSkyBox::GetInstance();
  EXPECT_FALSE(sky.IsActive());
  sky.Load(u"Crate_smf");
  const boost::shared_ptr<zorn::abstract_model> model = sky.GetImpl().GetModel();
  ASSERT_TRUE(model);
  const auto batch = boost::dynamic_pointer_cast<zorn::detail::skeletal_model::renderable_object>(
      model->renderable_objects().front());
  ASSERT_TRUE(batch);
  sky.SetView(0, 0, 0);
  sky.Render(m_camera);
  EXPECT_FLOAT_EQ(batch->m_world_matrix.m[0][0], 1.0f);
  sky.SetView(0, 0, 1.5707963f);
  sky.Render(m_camera);
  EXPECT_NEAR(batch->m_world_matrix.m[0][0], 0.0f, 1e-6f);
  EXPECT_NEAR(batch->m_world_matrix.m[0][1], 1.0f, 1e-6f);
  EXPECT_EQ(model->rotation(), orin::math::vector3f(0, 0, 1.5707963f));
  sky.SetActive(true);
  EXPECT_TRUE(sky.IsActive());
  sky.SetActive(false);
  EXPECT_EQ(sky.GetImpl().GetModel(), model) << "switching off keeps the model";
  sky.Load(u"Nothing_smf");
  cSkyBox::DestroyInstance();
}

}  // namespace
