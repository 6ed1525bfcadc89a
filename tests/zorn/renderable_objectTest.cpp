// Model batches drawn on the null device with a recording effect: the parameters they
// set, the lights they gather, the states they leave, and the shadow pass.

#include "zorn/renderable_object.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <vector>

#include "foundation/Debug.h"
#include "tests/zorn/ModelTestSupport.h"
#include "zorn/camera.h"
#include "zorn/device.h"
#include "zorn/environment.h"
#include "zorn/model_math.h"
#include "zorn/shader.h"
#include "zorn/texture.h"

namespace {

using modeltest::RecordingShader;
using orin::math::vector3f;
using orin::math::vector4f;

// Batches are drawn for real here, but both ends only take notes: m_recording logs what a batch
// asks of its effect, and m_device logs the render states and draws that reach the device. A test
// arranges lights, model or effect, draws, then reads one log or the other. Changes to the model's
// placement need a draw and an update() before the batches show them.
class RenderableObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both depth effects are on disk before the device is made, so whichever later step loads them
    // finds them in the scratch folder.
    for (const char* name : {"shadowmap.fx", "shadowmap_skinned.fx"}) {
      zorntest::WriteFile(
          std::string("Assets/Shaders/Shared/") + name,
          std::string("effect 1\ntechnique level_sm20 program=") +
              (std::string(name) == "shadowmap.fx" ? "rigid_depth" : "skinned_depth") + "\n");
    }
    zorn::get_device(0).reset(new zorn::device());
    m_environment = zorn::get_device(0)->current_environment();
    m_camera = zorn::create_camera(vector3f(0, 0, -100), vector3f(0, 0, 0), vector3f(0, 1, 0), 1.0f,
                                   1000.0f, true);
    // Two triangles make two batches. Tests that need another count build their own model, and
    // must then call Use() again, because the effect is held by each batch's material and not by
    // the fixture.
    m_model = Model(2);
    m_recording.reset(new RecordingShader(RecordingShader::Phong()));
    Use(m_recording);
  }
  // The model goes before the device, and the device before the resource holders are released. The
  // null device and the scratch folder are members declared ahead of the pointers, so they are
  // destroyed after them.
  void TearDown() override {
    m_model.reset();
    zorn::get_device(0).reset();
    zorn::resource_holder::release_all();
  }

  // A model of the given triangles, each its own mesh (so its own batch) on its own node.
  boost::shared_ptr<zorn::skeletal_model> Model(int triangles) {
    smf::Model description = modeltest::Skeleton(triangles, 1);
    for (int t = 0; t < triangles; ++t) {
      smf::Mesh mesh;
      mesh.material = "m";
      modeltest::AddTriangle(mesh, t, t, t);
      description.meshes.push_back(mesh);
    }
    boost::shared_ptr<zorn::skeletal_model> made = modeltest::Build(description);
    made->update();
    return made;
  }
  // Swaps the effect in every batch m_model has at this moment. Assigning a new m_recording alone
  // changes nothing that is drawn, since the batches keep the old pointer until this runs.
  void Use(const boost::shared_ptr<zorn::abstract_shader>& effect) {
    for (const auto& batch : m_model->batches()) batch->m_material.shader = effect;
  }
  // A light in the slot, enabled.
  void Light(unsigned slot, int32_t type, const vector3f& position, float red = 1.0f) {
    const boost::shared_ptr<zorn::abstract_light> light = m_environment->light(slot);
    light->m_type = type;
    light->m_position = position;
    light->m_direction = vector3f(0, -1, 0);
    // The red value doubles as a name tag: a light made with 0.3 shows up as "0.3 0 0 1" in
    // light_diffuse, which tells a test which slot's light landed in which array element.
    light->m_color = vector4f(red, 0, 0, 1);
    m_environment->set_light_enabled(slot, true);
  }
  // Goes straight to the batch and bypasses the model's render(), so the effect's outer begin and
  // end, which the model issues once per run of batches, are absent from the log.
  void DrawFirstBatch() { m_model->batches()[0]->render(zorn::get_device(0), m_camera); }

  zorntest::ScratchFolder m_folder;
  zorntest::PublishedFacts m_facts{11};
  zorntest::NullDevice m_device;
  boost::shared_ptr<zorn::abstract_environment> m_environment;
  boost::shared_ptr<zorn::camera> m_camera;
  boost::shared_ptr<zorn::skeletal_model> m_model;
  boost::shared_ptr<RecordingShader> m_recording;
};

TEST_F(RenderableObjectTest, DirectionalLightsComeFirstThenTheNearestPointLights) {
  Light(3, zorn::abstract_light::point, vector3f(2, 0, 0), 0.3f);  // squared distance 4
  Light(5, zorn::abstract_light::point, vector3f(0, 1, 0), 0.5f);  // squared distance 1
  // At (9, 9, 9) its squared distance is 243, far beyond the other two, so it can come first only
  // by its type. The expected order of slots is 7, 5, 3.
  Light(7, zorn::abstract_light::directional, vector3f(9, 9, 9), 0.7f);
  DrawFirstBatch();
  EXPECT_EQ(m_recording->Value("light_diffuse[0]"), "0.7 0 0 1");
  EXPECT_EQ(m_recording->Value("light_diffuse[1]"), "0.5 0 0 1");
  EXPECT_EQ(m_recording->Value("light_diffuse[2]"), "0.3 0 0 1");
  // The value in light_used tells the kind of light: 1 for directional, 2 for point and spotlight,
  // and 0 for an element cleared because no light fills it. Positions carry w = 1 and directions w
  // = 0.
  EXPECT_EQ(m_recording->Value("light_used[0]"), "1");
  EXPECT_EQ(m_recording->Value("light_used[1]"), "2");
  EXPECT_EQ(m_recording->Value("light_position[1]"), "0 1 0 1");
  EXPECT_EQ(m_recording->Value("light_direction[0]"), "0 -1 0 0");
  EXPECT_EQ(m_recording->Value("light_used[3]"), "") << "no annotation: the limit is the list";
}

TEST_F(RenderableObjectTest, LightsAtTheSameDistanceKeepTheirSlotOrder) {
  Light(9, zorn::abstract_light::point, vector3f(0, 3, 0), 0.9f);
  // Both lights are 3 units from the origin, squared distance 9, and the higher slot is enabled
  // first. The result therefore shows slot order, not the order of enabling, and that a spotlight
  // is ranked by distance together with the points.
  Light(4, zorn::abstract_light::spotlight, vector3f(3, 0, 0), 0.4f);
  // Distances count from the batch's place in the world.
  m_model->set_position(vector3f(0, 0, 0));
  DrawFirstBatch();
  EXPECT_EQ(m_recording->Value("light_diffuse[0]"), "0.4 0 0 1");
  EXPECT_EQ(m_recording->Value("light_diffuse[1]"), "0.9 0 0 1");
  m_recording->m_calls.clear();
  // From (0, 2, 0) slot 9's light is at squared distance 1 and slot 4's at 9 + 4 = 13, so the tie
  // is broken and the order flips.
  m_model->set_position(vector3f(0, 2, 0));
  // Stands in for a drawn frame. Drawing leaves an update pending, and without that the following
  // update() would not carry the new position to the batches.
  m_model->render_attachments(m_camera);
  m_model->update();
  DrawFirstBatch();
  EXPECT_EQ(m_recording->Value("light_diffuse[0]"), "0.9 0 0 1");
}

TEST_F(RenderableObjectTest, TheTechniquesLightCountLimitsAndClearsTheLightSlots) {
  // The second argument is the technique's num_lights annotation. With it the batch fills exactly
  // that many elements: three lights give light_used 1, 2, 2 and then 0, so that a light left from
  // an earlier draw cannot linger in the last one.
  m_recording.reset(new RecordingShader(RecordingShader::Phong(), 4));
  Use(m_recording);
  Light(1, zorn::abstract_light::point, vector3f(1, 0, 0));
  Light(2, zorn::abstract_light::point, vector3f(2, 0, 0));
  Light(3, zorn::abstract_light::directional, vector3f(0, 0, 0));
  DrawFirstBatch();
  EXPECT_EQ(m_recording->Value("num_lights"), "4");
  EXPECT_EQ(m_recording->Value("light_used[2]"), "2");
  EXPECT_EQ(m_recording->Value("light_used[3]"), "0");

  // Six lights, room for four: the nearest four go.
  std::map<std::string, unsigned> wide = RecordingShader::Phong();
  // The arrays grow to 8 elements so that their length no longer limits anything. What stops the
  // list at four is then the annotation alone.
  for (const char* array : {"light_used", "light_diffuse", "light_position", "light_direction"})
    wide[array] = 8;
  m_recording.reset(new RecordingShader(wide, 4));
  Use(m_recording);
  // These sit at x = 4, 5 and 6, squared distances 16, 25 and 36, all farther than slots 1 and 2.
  // One place is left after the first three lights, and slot 4 takes it with its tag 0.4.
  for (unsigned slot = 4; slot < 7; ++slot)
    Light(slot, zorn::abstract_light::point, vector3f(float(slot), 0, 0), float(slot) / 10.0f);
  DrawFirstBatch();
  // The directional light 3, then the points 1, 2 and 4; 5 and 6 are left out.
  EXPECT_EQ(m_recording->Value("light_used[3]"), "2");
  EXPECT_EQ(m_recording->Value("light_diffuse[3]"), "0.4 0 0 1");
  EXPECT_EQ(m_recording->Value("light_used[4]"), "");
  EXPECT_EQ(m_recording->Value("light_diffuse[5]"), "");
}

TEST_F(RenderableObjectTest, AnAnnotationLargerThanTheArraysStopsAtTheirEnd) {
  // Each light array of Phong() has 4 elements, so exactly four light_used writes are expected:
  // one for the light and three zeros. A loop that trusted the annotation would run two billion
  // times.
  m_recording.reset(new RecordingShader(RecordingShader::Phong(), 2000000000));
  Use(m_recording);
  Light(1, zorn::abstract_light::point, vector3f(1, 0, 0));
  DrawFirstBatch();
  EXPECT_EQ(m_recording->Value("light_used[3]"), "0");
  EXPECT_EQ(m_recording->Calls("int light_used").size(), 4u);
}

TEST_F(RenderableObjectTest, LightsTheModelShutsOutAndEmptySlotsNeverReachIt) {
  Light(6, zorn::abstract_light::point, vector3f(1, 0, 0), 0.6f);
  Light(8, zorn::abstract_light::point, vector3f(2, 0, 0), 0.8f);
  Light(10, 7, vector3f(2, 0, 0), 0.1f);  // a type no batch knows
  m_environment->set_light_enabled(11, true);
  // lights() hands out the slots as const, hence the cast. The slot stays enabled while its light
  // pointer is null, a state the gathering has to step over.
  const_cast<zorn::light_slot&>(m_environment->lights()[11]).light.reset();
  m_model->set_light_enabled(6, false);
  DrawFirstBatch();
  // Slot 8 is the only one to pass, and it lands in element 0: rejected lights leave no gaps.
  // Element 1 is never written, because without an annotation there is nothing to clear up to.
  EXPECT_EQ(m_recording->Value("light_diffuse[0]"), "0.8 0 0 1");
  EXPECT_EQ(m_recording->Value("light_diffuse[1]"), "");
}

TEST_F(RenderableObjectTest, ASpotlightSetsTheShadowParametersOnlyForModelsThatReceiveShadows) {
  Light(2, zorn::abstract_light::spotlight, vector3f(0, 50, 0));
  m_model->set_receives_shadow(false);
  DrawFirstBatch();
  // Refusing shadows does not refuse the light itself: the spotlight still counts as a used light,
  // and only the shadow map and its matrix are withheld.
  EXPECT_EQ(m_recording->Value("light_used[0]"), "2");
  EXPECT_EQ(m_recording->Value("light_view_projection_matrix"), "");
  EXPECT_EQ(m_recording->Value("shadow_map"), "");

  m_model->set_receives_shadow(true);
  DrawFirstBatch();
  EXPECT_EQ(m_recording->Value("shadow_map"), "set");
  const boost::shared_ptr<zorn::camera>& light = m_environment->camera();
  // The projection into the shadow map comes from the environment's camera, view times projection,
  // and not from the spotlight's own m_position. Whoever moves the light has to move that camera
  // too.
  const D3DXMATRIX expected = zorn::multiply(light->view_matrix(), light->projection_matrix());
  const D3DXMATRIX& set = m_recording->m_matrices.at("light_view_projection_matrix");
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(set.m[i / 4][i % 4], expected.m[i / 4][i % 4]);
}

TEST_F(RenderableObjectTest, MatricesCameraMaterialAndTexturesAreSetInTheirOrder) {
  zorntest::WriteFile("a.png", zorntest::Png(4, 4));
  const auto& batch = m_model->batches()[0];
  // The environment map is assigned before the diffuse map, yet the expected list has the diffuse
  // map first: the order of assignment does not decide the order of setting.
  batch->m_material.textures[zorn::texture_map_type::environment_map] =
      zorn::create_texture_from_file(u"a.png", zorn::texture_kind::cube);
  batch->m_material.textures[zorn::texture_map_type::diffuse_map] =
      zorn::create_texture_from_file(u"a.png", zorn::texture_kind::plain);
  batch->m_material.ambient = vector4f(0.5f, 0.5f, 0.5f, 1);
  m_model->set_scale(2.0f);
  m_model->set_position(vector3f(1, 2, 3));
  m_model->set_alpha(0.5f);
  m_model->render_attachments(m_camera);
  m_model->update();
  DrawFirstBatch();
  std::vector<std::string> sets;
  // Parameter lookups are dropped and every other call is cut at its second space, leaving kind
  // and name, such as "vector camera_position". A call with fewer spaces is kept whole.
  for (const std::string& call : m_recording->m_calls)
    if (call.rfind("find", 0) != 0)
      sets.push_back(call.substr(0, call.find(' ', call.find(' ') + 1)));
  const std::vector<std::string> expected = {
      "matrix world_matrix",      "matrix inverse_world_matrix", "matrix view_matrix",
      "matrix projection_matrix", "matrix wvp_matrix",           "vector camera_position",
      "vector material_diffuse",  "vector material_ambient",     "vector material_specular",
      "texture diffuse_map",      "texture environment_map",     "vector global_ambient"};
  // Has to be an ASSERT: the next line takes an iterator expected.size() past the start, which
  // would run off the end of a shorter list. Only this prefix is compared, so calls for lights and
  // skin may follow it.
  ASSERT_GE(sets.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(sets.begin(), sets.begin() + long(expected.size())), expected);
  EXPECT_EQ(m_recording->Value("camera_position"), "0 0 -100 0");
  EXPECT_EQ(m_recording->Value("material_diffuse"), "0 0 0 0.5") << "the model's alpha";
  EXPECT_EQ(m_recording->Value("global_ambient"), "0.1 0.1 0.1 0.1");
  const D3DXMATRIX& world = m_recording->m_matrices.at("world_matrix");
  EXPECT_EQ(world.m[0][0], 2.0f);
  // Translation sits in row 3, so this is the y of the position. It is 2 and not 4, which shows
  // that the scale of 2 is applied before the move and does not stretch it.
  EXPECT_EQ(world.m[3][1], 2.0f);
  const D3DXMATRIX identity =
      zorn::multiply(world, m_recording->m_matrices.at("inverse_world_matrix"));
  for (int i = 0; i < 16; ++i)
    EXPECT_NEAR(identity.m[i / 4][i % 4], i % 5 == 0 ? 1.0f : 0.0f, 1e-6f);
  const D3DXMATRIX wvp =
      zorn::multiply(zorn::multiply(world, m_camera->view_matrix()), m_camera->projection_matrix());
  for (int i = 0; i < 16; ++i)
    EXPECT_FLOAT_EQ(m_recording->m_matrices.at("wvp_matrix").m[i / 4][i % 4], wvp.m[i / 4][i % 4]);
  // Skin transforms: the palette's node poses, one array.
  EXPECT_EQ(m_recording->Value("skin_transforms"), "1");
  // One pass: begin pass, draw, end pass (the effect's begin and end are the caller's).
  EXPECT_EQ(m_recording->Calls("pass").size(), 1u);
  EXPECT_TRUE(m_recording->Calls("begin").empty());
}

TEST_F(RenderableObjectTest, ABatchSetsItsStatesDrawsAndResetsTheDevice) {
  // Building the fixture may already have left calls in the device's log, so it is emptied to hold
  // this one draw only.
  m_device.ClearCalls();
  DrawFirstBatch();
  std::string calls;
  for (const std::string& call : m_device.Calls()) calls += call + "\n";
  // Z on and written, clockwise faces culled, no stencil, all colour channels, alpha
  // test always passing, alpha blend factors; afterwards Z off, no culling.
  EXPECT_TRUE(zorntest::InOrder(
      calls, {"SetRenderState(7,1)", "SetRenderState(14,1)", "SetRenderState(22,2)",
              "SetRenderState(52,0)", "SetRenderState(168,15)", "SetRenderState(15,1)",
              "SetRenderState(19,5)", "SetRenderState(20,6)", "SetTexture(0,",
              "SetVertexDeclaration", "DrawPrimitive(4,0,1)", "SetStreamSource(7,", "SetTexture(7,",
              "SetRenderState(7,0)", "SetRenderState(22,1)"}))
      << calls;
}

TEST_F(RenderableObjectTest, RunsOfBatchesSharingAnEffectShareOneBeginAndEnd) {
  m_model = Model(3);
  auto other = boost::make_shared<RecordingShader>(RecordingShader::Phong());
  m_recording.reset(new RecordingShader(RecordingShader::Phong()));
  // Both the model and the effect are new here, so the three batches have to be given the effect
  // again.
  Use(m_recording);
  m_model->render(m_camera);
  EXPECT_EQ(m_recording->Calls("begin"), std::vector<std::string>{"begin"});
  // Calls() matches by the start of the text, so "end" also picks up every "end pass".
  EXPECT_EQ(m_recording->Calls("end").size(), 4u);  // three "end pass" and one "end"
  EXPECT_TRUE(m_model->is_update_pending()) << "drawn: the next update works";

  // The middle batch now splits the run into three: first effect, other, first again. Two begins
  // on the first effect show that batches are drawn in their own order and are not regrouped by
  // effect.
  m_model->batches()[1]->m_material.shader = other;
  m_recording->m_calls.clear();
  m_model->render(m_camera);
  EXPECT_EQ(m_recording->Calls("begin").size(), 2u);
  EXPECT_EQ(other->Calls("begin").size(), 1u);
}

TEST_F(RenderableObjectTest, AModelWithoutBatchesIsReportedAndStillDrawsItsAttachments) {
  // A skeleton without meshes yields no batches, so render() has nothing to take an effect from
  // and must report that instead of drawing.
  m_model = modeltest::Build(modeltest::Skeleton(1, 1));
  cDebugOutputCapture capture;
  m_model->render(m_camera);
  EXPECT_NE(capture.GetText().find("model with no renderables"), std::string::npos);
  EXPECT_TRUE(m_model->is_update_pending());
}

TEST_F(RenderableObjectTest, TheShadowPassDrawsWithTheSkinnedDepthEffectAndNoLights) {
  Light(1, zorn::abstract_light::spotlight, vector3f(0, 50, 0));
  // The flag on the camera is what turns an ordinary render() into the shadow pass. The model and
  // its materials are unchanged, which is why the empty recording proves that their effect was
  // passed over.
  m_camera->set_shadow_camera(true);
  m_device.ClearCalls();
  m_model->render(m_camera);
  EXPECT_TRUE(m_recording->m_calls.empty()) << "the material's effect is not used";
  EXPECT_EQ(m_device.Calls("BindProgram(skinned_depth)").size(), 2u);
  EXPECT_EQ(m_device.Calls("DrawPrimitive").size(), 2u);

  // A model that casts no shadow issues nothing for its batches in the shadow pass.
  m_model->set_casts_shadow(false);
  m_device.ClearCalls();
  m_model->render(m_camera);
  // States and program binds are checked as well as draws, so a batch that set itself up and then
  // skipped only the draw would fail here.
  EXPECT_TRUE(m_device.Calls("SetRenderState").empty());
  EXPECT_TRUE(m_device.Calls("DrawPrimitive").empty());
  EXPECT_TRUE(m_device.Calls("BindProgram").empty());
}

TEST_F(RenderableObjectTest, TheShadowPassSetsTheCommonParametersAndTheSkinButNoLightParameter) {
  // The skinned shadow effect over the program that has every parameter a batch can set.
  zorn::get_device(0).reset();
  // The old device and the loaded resources go first, so that the new device picks up the
  // rewritten effect file rather than the effect already loaded.
  zorn::resource_holder::release_all();
  zorntest::WriteFile("Assets/Shaders/Shared/shadowmap_skinned.fx",
                      "effect 1\ntechnique level_sm20 program=skinned_phong\n");
  zorn::get_device(0).reset(new zorn::device());
  // The environment belongs to the device, so it is fetched again. Lights put into the old one
  // would not reach the new device's batches.
  m_environment = zorn::get_device(0)->current_environment();
  m_environment->set_global_ambient(0.1f, 0.1f, 0.1f, 0.1f);
  Light(1, zorn::abstract_light::spotlight, vector3f(0, 50, 0));
  Light(2, zorn::abstract_light::directional, vector3f(0, 0, 0));
  ID3DXEffect* effect = zorn::skinned_shadow_effect()->effect();
  ASSERT_NE(effect, nullptr);
  // Marks in what only the normal pass sets: they must stay.
  const D3DXVECTOR4 mark{9, 9, 9, 9};
  D3DXMATRIX markMatrix{};
  for (int i = 0; i < 16; ++i) markMatrix.m[i / 4][i % 4] = 9.0f;
  const D3DXHANDLE used = effect->GetParameterByName(nullptr, "light_used");
  for (UINT i = 0; i < 4; ++i)
    ASSERT_EQ(effect->SetInt(effect->GetParameterElement(used, i), 9), D3D_OK);
  ASSERT_EQ(effect->SetInt("num_lights", 9), D3D_OK);
  ASSERT_EQ(effect->SetVector("global_ambient", &mark), D3D_OK);
  ASSERT_EQ(effect->SetVector(effect->GetParameterElement(
                                  effect->GetParameterByName(nullptr, "light_diffuse"), 0),
                              &mark),
            D3D_OK);
  ASSERT_EQ(effect->SetMatrix("light_view_projection_matrix", &markMatrix), D3D_OK);
  // Marked for the opposite reason to the others: this one must be overwritten, which shows that
  // the shadow pass does write the skin.
  ASSERT_EQ(effect->SetMatrix("skin_transforms", &markMatrix), D3D_OK);

  m_model->set_position(vector3f(1, 2, 3));
  m_model->set_alpha(0.5f);
  m_model->render_attachments(m_camera);
  m_model->update();
  m_camera->set_shadow_camera(true);
  m_model->render(m_camera);

  auto floats = [&](const char* name, UINT count) {
    std::vector<float> read(count);
    // EXPECT and not ASSERT, since ASSERT returns without a value and the lambda has to return
    // one. If the read fails the zeros from the constructor are returned.
    EXPECT_EQ(effect->GetFloatArray(name, read.data(), count), D3D_OK) << name;
    return read;
  };
  auto matrix = [&](const char* name) {
    const std::vector<float> read = floats(name, 16);
    D3DXMATRIX made{};
    // The 16 floats are read row by row: index 12 becomes m[3][0], the x of the translation.
    for (int i = 0; i < 16; ++i) made.m[i / 4][i % 4] = read[size_t(i)];
    return made;
  };
  // The common rows: matrices of the batch and the (shadow) camera, camera, material.
  const D3DXMATRIX world = matrix("world_matrix");
  EXPECT_EQ(world.m[3][0], 1.0f);
  EXPECT_EQ(world.m[3][2], 3.0f);
  const D3DXMATRIX identity = zorn::multiply(world, matrix("inverse_world_matrix"));
  for (int i = 0; i < 16; ++i)
    EXPECT_NEAR(identity.m[i / 4][i % 4], i % 5 == 0 ? 1.0f : 0.0f, 1e-6f);
  const D3DXMATRIX view = matrix("view_matrix"), projection = matrix("projection_matrix");
  const D3DXMATRIX wvp =
      zorn::multiply(zorn::multiply(world, m_camera->view_matrix()), m_camera->projection_matrix());
  const D3DXMATRIX drawn = matrix("wvp_matrix");
  for (int i = 0; i < 16; ++i) {
    EXPECT_FLOAT_EQ(view.m[i / 4][i % 4], m_camera->view_matrix().m[i / 4][i % 4]);
    EXPECT_FLOAT_EQ(projection.m[i / 4][i % 4], m_camera->projection_matrix().m[i / 4][i % 4]);
    EXPECT_FLOAT_EQ(drawn.m[i / 4][i % 4], wvp.m[i / 4][i % 4]);
  }
  EXPECT_EQ(floats("camera_position", 4), (std::vector<float>{0, 0, -100, 0}));
  EXPECT_EQ(floats("material_diffuse", 4)[3], 0.5f) << "the model's alpha";
  // The skin: the palette's node matrices, over the mark.
  EXPECT_NE(floats("skin_transforms", 16), std::vector<float>(16, 9.0f));
  // Nothing of the lights, the ambient colour or the shadow map's projection.
  EXPECT_EQ(floats("light_used", 4), (std::vector<float>{9, 9, 9, 9}));
  EXPECT_EQ(floats("num_lights", 1)[0], 9.0f);
  EXPECT_EQ(floats("global_ambient", 4), (std::vector<float>{9, 9, 9, 9}));
  EXPECT_EQ(floats("light_diffuse", 4), (std::vector<float>{9, 9, 9, 9}));
  EXPECT_EQ(floats("light_view_projection_matrix", 16), std::vector<float>(16, 9.0f));
}

TEST_F(RenderableObjectTest, AFailedDrawIsReportedAndThePassesGoOn) {
  // Keeps the device alive while the global slot is empty. The batch is handed the device
  // directly, and the empty slot is what makes its draw call fail.
  boost::shared_ptr<zorn::abstract_device> held = zorn::get_device(0);
  zorn::get_device(0).reset();
  cDebugOutputCapture capture;
  m_model->batches()[0]->render(held, m_camera);
  // Put back before the test ends. Otherwise the device would die with held, ahead of the model
  // that TearDown() releases first.
  zorn::get_device(0) = held;
  EXPECT_NE(capture.GetText().find("ERROR: DrawPrimitive call failed!"), std::string::npos);
  // The pass is closed even though its draw failed, so the effect is not left inside an open pass.
  EXPECT_EQ(m_recording->Calls("end pass").size(), 1u);
}

}  // namespace
