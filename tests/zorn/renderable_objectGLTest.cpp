// Skeletal models drawn through the OpenGL backend with the skinned Phong program, lit by
// the environment's lights and shadowed through the shadow pass, read back. Where they
// land on the 64 x 48 back buffer is worked out from the camera's matrices.

#include <gtest/gtest.h>

#include <cmath>

#include "tests/compat/CountedRef.h"
#include "tests/compat/d3d9/GLDeviceFixture.h"
#include "tests/zorn/ModelTestSupport.h"
#include "zorn/camera.h"
#include "zorn/device.h"
#include "zorn/environment.h"
#include "zorn/geometry.h"
#include "zorn/model_math.h"
#include "zorn/models.h"
#include "zorn/renderable_object.h"
#include "zorn/resource_holder.h"
#include "zorn/shader.h"
#include "zorn/texture.h"
#include "zorn/texture_cache.h"

namespace {

using orin::math::vector3f;
using orin::math::vector4f;
using testing_compat::CountedRef;

constexpr D3DCOLOR kBlack = 0xFF000000u;

class ModelGLTest : public testing_d3d9::GLDeviceFixture {
 protected:
  void SetUp() override {
    GLDeviceFixture::SetUp();
    const std::pair<const char*, const char*> effects[] = {
        {"shadowmap.fx", "rigid_depth"},
        {"shadowmap_skinned.fx", "skinned_depth"},
        {"null_postprocess.fx", "null_post"},
        {"diffuse_phong_skinned.fx", "skinned_phong\n  annotation num_lights int 4"}};
    for (const auto& [file, program] : effects)
      zorntest::WriteFile(std::string("Assets/Shaders/Shared/") + file,
                          std::string("effect 1\ntechnique level_sm20 program=") + program + "\n");
    zorn::set_d3d_device(m_device);
    zorn::present_parameters() = m_parameters;
    zorn::get_device(0).reset(new zorn::device());
    m_environment = zorn::get_device(0)->current_environment();
    m_environment->set_global_ambient(0, 0, 0, 0);
    m_view = zorn::create_camera(vector3f(0, 0, -500), vector3f(0, 0, 0), vector3f(0, 1, 0), 10.0f,
                                 2000.0f, true);
  }
  void TearDown() override {
    m_models.clear();
    zorn::models::set_model_cache_capacity(zorn::models::kDefaultModelCacheBytes);
    zorn::models::clear_model_cache();
    zorn::caching::clear_texture_cache();
    zorn::get_device(0).reset();
    zorn::resource_holder::release_all();
    zorn::set_d3d_device(nullptr);
    GLDeviceFixture::TearDown();
  }

  // A white box between the corners, placed and ready to draw.
  boost::shared_ptr<zorn::skeletal_model> Box(const std::array<float, 3>& low,
                                              const std::array<float, 3>& high) {
    smf::Model description = modeltest::Skeleton(1, 1);
    smf::Mesh mesh;
    mesh.material = "white";
    smf::AddBox(mesh, low, high, 1, 0, 0);
    description.meshes.push_back(mesh);
    boost::shared_ptr<zorn::skeletal_model> made = modeltest::Build(description);
    for (const auto& batch : made->batches()) batch->m_material.diffuse = vector4f(1, 1, 1, 1);
    made->update();
    m_models.push_back(made);
    return made;
  }
  // A model of the given nodes and frames, named name: one box from -half to half on one
  // node, in the white material "white".
  static smf::Model WhiteBox(const std::string& name, int nodes, int frames, float half, int node) {
    smf::Model model = modeltest::Skeleton(nodes, frames);
    model.name = name;
    smf::Mesh mesh;
    mesh.material = "white";
    smf::AddBox(mesh, {-half, -half, -half}, {half, half, half}, 1, node, node);
    model.meshes.push_back(mesh);
    smf::Material white;
    white.name = "white";
    white.hasDiffuse = true;
    white.diffuse = {1, 1, 1, 1};
    model.materials.push_back(white);
    return model;
  }
  void Light(unsigned slot, int32_t type, const vector3f& position, const vector3f& direction,
             const vector4f& colour) {
    const boost::shared_ptr<zorn::abstract_light> light = m_environment->light(slot);
    light->m_type = type;
    light->m_position = position;
    light->m_direction = direction;
    light->m_color = colour;
    m_environment->set_light_enabled(slot, true);
  }
  // The pixel a world point lands on through a camera.
  std::pair<int, int> Project(const zorn::camera& with, const vector3f& point) {
    const D3DXMATRIX m = zorn::multiply(with.view_matrix(), with.projection_matrix());
    float clip[4];
    for (int c = 0; c < 4; ++c)
      clip[c] = point.x * m.m[0][c] + point.y * m.m[1][c] + point.z * m.m[2][c] + m.m[3][c];
    const float x = clip[0] / clip[3], y = clip[1] / clip[3];
    return {int(std::floor((x + 1.0f) * 0.5f * kWidth)),
            int(std::floor((1.0f - y) * 0.5f * kHeight))};
  }
  // Clears and draws every model with the camera in one scene.
  void Draw(const boost::shared_ptr<zorn::camera>& with, D3DCOLOR clear = kBlack) {
    const boost::shared_ptr<zorn::abstract_device>& device = zorn::get_device(0);
    device->set_render_target(device->render_target(zorn::render_target_id::back_buffer));
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, clear, 1.0f,
                    0);
    device->begin_scene();
    for (const auto& model : m_models) model->render(with);
    device->end_scene();
  }
  // The shadow pass as the world screens run it: the shadow map is cleared to the far
  // depth, then the environment's camera at the spotlight draws depth into it (unless
  // told to leave it clear).
  void ShadowPass(bool draw = true) {
    const boost::shared_ptr<zorn::abstract_device>& device = zorn::get_device(0);
    CountedRef<IDirect3DSurface9> depth;
    m_device->GetDepthStencilSurface(depth.out());
    device->set_render_target(device->render_target(zorn::render_target_id::shadow_map));
    m_device->SetDepthStencilSurface(zorn::get_shadow_depthstencil());
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFFFFFFFFu, 1.0f, 0);
    device->begin_scene();
    m_environment->camera()->set_shadow_camera(true);
    if (draw)
      for (const auto& model : m_models) model->render(m_environment->camera());
    m_environment->camera()->set_shadow_camera(false);
    device->end_scene();
    m_device->SetDepthStencilSurface(depth.get());
    for (const auto& model : m_models) model->update();
  }
  static int Channel(uint32_t pixel, int shift) { return int((pixel >> shift) & 0xFF); }

  zorntest::ScratchFolder m_folder;
  zorntest::PublishedFacts m_facts{5};  // a 640 x 480 virtual screen
  boost::shared_ptr<zorn::abstract_environment> m_environment;
  boost::shared_ptr<zorn::camera> m_view;
  std::vector<boost::shared_ptr<zorn::skeletal_model>> m_models;
};

// A green directional light shines straight at the box's front face and a red point light
// sits in front of its middle: the middle is yellow, the red fades towards the edges, and
// the face covers exactly the pixels the camera's matrices give. A front face wound the
// wrong way would be culled, leaving the unlit back face.
TEST_F(ModelGLTest, ADirectionalAndAPointLightLightTheFrontFaceWhereTheCameraPutsIt) {
  Box({-100, -100, -100}, {100, 100, 100});
  Light(0, zorn::abstract_light::directional, vector3f(0, 0, 0), vector3f(0, 0, 1),
        vector4f(0, 1, 0, 1));
  Light(3, zorn::abstract_light::point, vector3f(0, 0, -300), vector3f(0, 0, 0),
        vector4f(1, 0, 0, 1));
  Draw(m_view);
  const std::vector<uint32_t> pixels = ReadBackBuffer();
  const auto [left, top] = Project(*m_view, vector3f(-100, 100, -100));
  const auto [right, bottom] = Project(*m_view, vector3f(100, -100, -100));
  ASSERT_LT(left + 4, right);
  ASSERT_LT(top + 4, bottom);
  const int middle_x = (left + right) / 2, middle_y = (top + bottom) / 2;
  const uint32_t middle = Pixel(pixels, UINT(middle_x), UINT(middle_y));
  EXPECT_TRUE(testing_d3d9::Near(middle, 0xFFFFFF00u, 6)) << std::hex << middle;
  const uint32_t edge = Pixel(pixels, UINT(right - 1), UINT(middle_y));
  EXPECT_GT(Channel(edge, 8), 245) << std::hex << edge;
  EXPECT_LT(Channel(edge, 16), Channel(middle, 16) - 10) << std::hex << edge;
  // Just outside the face on every side: the cleared background.
  for (const auto& [x, y] : {std::pair<int, int>{left - 2, middle_y},
                             {right + 1, middle_y},
                             {middle_x, top - 2},
                             {middle_x, bottom + 1}})
    EXPECT_EQ(Pixel(pixels, UINT(x), UINT(y)), kBlack) << x << "," << y;
  // Just inside.
  for (const auto& [x, y] : {std::pair<int, int>{left + 1, middle_y},
                             {right - 1, middle_y},
                             {middle_x, top + 1},
                             {middle_x, bottom - 1}})
    EXPECT_NE(Pixel(pixels, UINT(x), UINT(y)), kBlack) << x << "," << y;

  // A light the model shuts out does not reach it.
  m_models[0]->set_light_enabled(0, false);
  Draw(m_view);
  EXPECT_TRUE(
      testing_d3d9::Near(Pixel(ReadBackBuffer(), UINT(middle_x), UINT(middle_y)), 0xFFFF0000u, 6));
}

// The box rides on node 1 (palette slot 0) of a two-node model; frame 1 moves node 1 by
// 100 along x, and a one-frame animation holds that pose: the face is drawn 100 to the
// right, the node matrices having reached the vertices through the palette.
TEST_F(ModelGLTest, TheAnimatedPoseMovesTheSkinnedVertices) {
  smf::Model description = modeltest::Skeleton(2, 2);
  description.frames[1][1][9] = 100.0f;
  smf::Mesh mesh;
  mesh.material = "white";
  smf::AddBox(mesh, {-50, -50, -50}, {50, 50, 50}, 1, 1, 1);
  description.meshes.push_back(mesh);
  const boost::shared_ptr<zorn::skeletal_model> made = modeltest::Build(description);
  ASSERT_EQ(made->batches()[0]->palette(), std::vector<int32_t>{1});
  made->batches()[0]->m_material.diffuse = vector4f(1, 1, 1, 1);
  made->backend()->m_animations[u"moved"] = zorn::detail::skeletal_model::animation{1, 2};
  made->set_animation(u"moved");
  made->update();
  m_models.push_back(made);
  Light(0, zorn::abstract_light::directional, vector3f(0, 0, 0), vector3f(0, 0, 1),
        vector4f(1, 1, 1, 1));
  Draw(m_view);
  const std::vector<uint32_t> pixels = ReadBackBuffer();
  const int row = kHeight / 2;
  const int rest_left = Project(*m_view, vector3f(-50, 0, -50)).first;
  const int moved_left = Project(*m_view, vector3f(50, 0, -50)).first;
  const int moved_right = Project(*m_view, vector3f(150, 0, -50)).first;
  EXPECT_EQ(Pixel(pixels, UINT(rest_left + 1), UINT(row)), kBlack) << "not where it rests";
  EXPECT_EQ(Pixel(pixels, UINT(moved_left - 1), UINT(row)), kBlack);
  EXPECT_TRUE(testing_d3d9::Near(Pixel(pixels, UINT(moved_left + 1), UINT(row)), 0xFFFFFFFFu, 6));
  EXPECT_TRUE(testing_d3d9::Near(Pixel(pixels, UINT(moved_right - 1), UINT(row)), 0xFFFFFFFFu, 6));
  EXPECT_EQ(Pixel(pixels, UINT(moved_right + 1), UINT(row)), kBlack);
}

// Models as real content holds them are loaded by name and drawn whole: one as exporters
// leave it (garbage in the fields the engine does not read, a triangle collapsed onto a
// corner with NaN normals) and one whose file is longer than the whole model cache. A
// directional light shines straight at each box's front face, which covers the pixels the
// camera's matrices give.
TEST_F(ModelGLTest, ModelsAsExportersLeaveThemAndModelsPastTheCacheDraw) {
  struct Case {
    const char* name;
    bool leftovers;
    uint64_t smf_length;  // 0: as written
  };
  const Case cases[] = {
      {"Leftovers", true, 0},
      {"Past", false, uint64_t(zorn::models::model_cache_capacity()) + 1},
      {"Both", true, uint64_t(zorn::models::model_cache_capacity()) + 4096},
  };
  Light(0, zorn::abstract_light::directional, vector3f(0, 0, 0), vector3f(0, 0, 1),
        vector4f(1, 1, 1, 1));
  const auto [left, top] = Project(*m_view, vector3f(-100, 100, -100));
  const auto [right, bottom] = Project(*m_view, vector3f(100, -100, -100));
  const int middle_x = (left + right) / 2, middle_y = (top + bottom) / 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    smf::Model description = WhiteBox(c.name, 1, 1, 100, 0);
    if (c.leftovers) modeltest::AddExporterLeftovers(description);
    modeltest::WriteModel(std::string(c.name) + "_smf", description, c.smf_length);
    const boost::shared_ptr<zorn::skeletal_model> loaded =
        boost::dynamic_pointer_cast<zorn::skeletal_model>(
            zorn::models::load(cString(c.name) + cString(u"_smf")));
    ASSERT_TRUE(loaded);
    loaded->update();
    m_models = {loaded};
    Draw(m_view);
    const std::vector<uint32_t> pixels = ReadBackBuffer();
    for (const auto& [x, y] :
         {std::pair<int, int>{middle_x, middle_y}, {left + 1, top + 1}, {right - 1, bottom - 1}})
      EXPECT_TRUE(testing_d3d9::Near(Pixel(pixels, UINT(x), UINT(y)), 0xFFFFFFFFu, 6))
          << x << "," << y << ": " << std::hex << Pixel(pixels, UINT(x), UINT(y));
    EXPECT_EQ(Pixel(pixels, UINT(left - 2), UINT(middle_y)), kBlack);
    EXPECT_EQ(Pixel(pixels, UINT(right + 1), UINT(middle_y)), kBlack);
  }
}

// Views of one model share its vertex buffers (one copy, with the driver too): the second
// view and the third make no buffer of their own. The view playing an animation still
// poses apart from the one at rest, drawn before and after the device is lost and reset;
// and a view made once the cache has given the file up, while the others live, takes it
// back and shares their buffers too.
TEST_F(ModelGLTest, ViewsOfOneModelShareItsVertexBuffersAndPoseApart) {
  smf::Model walker = WhiteBox("Walker", 2, 2, 25, 1);
  walker.frames[1][1][9] = 100.0f;  // frame 1 moves node 1 by 100 along x
  walker.animations.push_back({"moved", 1, 2});
  modeltest::WriteModel("Walker_smf", walker);
  smf::Model other = walker;
  other.name = "Other";
  modeltest::WriteModel("Other_smf", other);
  auto load = [](const char16_t* name) {
    return boost::dynamic_pointer_cast<zorn::skeletal_model>(zorn::models::load(name));
  };

  const boost::shared_ptr<zorn::skeletal_model> resting = load(u"Walker_smf");
  ASSERT_TRUE(resting);
  const size_t holders = zorn::resource_holder::live_count();
  const boost::shared_ptr<zorn::skeletal_model> walking = load(u"Walker_smf");
  ASSERT_TRUE(walking);
  EXPECT_EQ(zorn::resource_holder::live_count(), holders) << "no vertex buffer of its own";
  ASSERT_EQ(walking->batches().size(), 1u);
  const boost::shared_ptr<zorn::geometry_impl> shared = resting->batches()[0]->geometry();
  EXPECT_EQ(walking->batches()[0]->geometry(), shared);
  resting->set_position(vector3f(0, 40, 0));
  walking->set_position(vector3f(0, -40, 0));
  walking->set_animation(u"moved");
  m_models = {resting, walking};
  Light(0, zorn::abstract_light::directional, vector3f(0, 0, 0), vector3f(0, 0, 1),
        vector4f(1, 1, 1, 1));
  // Each model is white where its pose puts it and black where the other pose would.
  auto drawn_where_posed = [&](const char* when) {
    SCOPED_TRACE(when);
    for (const auto& model : m_models) {
      model->render_attachments(m_view);  // as after a drawn frame
      model->update();
    }
    Draw(m_view);
    const std::vector<uint32_t> pixels = ReadBackBuffer();
    auto at = [&](float x, float y) {
      const auto [px, py] = Project(*m_view, vector3f(x, y, -25));
      return Pixel(pixels, UINT(px), UINT(py));
    };
    EXPECT_TRUE(testing_d3d9::Near(at(0, 40), 0xFFFFFFFFu, 6)) << std::hex << at(0, 40);
    EXPECT_EQ(at(100, 40), kBlack) << "the view at rest is not moved";
    EXPECT_TRUE(testing_d3d9::Near(at(100, -40), 0xFFFFFFFFu, 6)) << std::hex << at(100, -40);
    EXPECT_EQ(at(0, -40), kBlack) << "the animated view is";
  };
  drawn_where_posed("drawn");

  const boost::shared_ptr<zorn::abstract_device>& device = zorn::get_device(0);
  ASSERT_EQ(plat::d3d9::LoseDevice(m_device, 1), D3D_OK);
  ASSERT_EQ(m_device->TestCooperativeLevel(), D3DERR_DEVICELOST);
  device->on_device_lost();
  ASSERT_EQ(m_device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  ASSERT_EQ(ResetWith(m_parameters), D3D_OK);
  device->on_device_reset();
  drawn_where_posed("after the device was lost and reset");

  zorn::models::set_model_cache_capacity(1);
  ASSERT_TRUE(load(u"Other_smf"));
  EXPECT_FALSE(zorn::models::is_model_cached(u"Walker_smf"));
  const boost::shared_ptr<zorn::skeletal_model> third = load(u"Walker_smf");
  ASSERT_TRUE(third);
  EXPECT_EQ(third->batches()[0]->geometry(), shared);
  EXPECT_EQ(third->backend(), resting->backend());
  third->set_position(vector3f(0, 40, 0));
  m_models = {third, walking};
  drawn_where_posed("a view made after the cache gave the file up");
}

// A batch's effect lets go of its textures once the batch is drawn: a model's own effect
// stays in the shader cache after the model and the caches have let go of it, and keeps
// no texture alive. (Effects of thousands of distinct models would keep thousands.)
TEST_F(ModelGLTest, AnEffectKeepsNoTextureOfTheModelsItDrew) {
  smf::Model painted = WhiteBox("Painted", 1, 1, 100, 0);
  painted.materials[0].shader = "Assets/Model3D/Painted_smf/Painted.fx";
  painted.materials[0].textures.push_back({"diffuse-map", "Painted.png"});
  smf::Image image;
  image.file = "Painted.png";
  image.size = 16;
  image.first = 0xFF00FF00u;
  image.second = 0xFF00FF00u;
  painted.images.push_back(image);
  modeltest::WriteModel("Painted_smf", painted);
  zorntest::WriteFile("Assets/Model3D/Painted_smf/Painted.fx",
                      std::string("effect 1\ntechnique level_sm20 program=skinned_phong\n"));
  Light(0, zorn::abstract_light::directional, vector3f(0, 0, 0), vector3f(0, 0, 1),
        vector4f(1, 1, 1, 1));
  boost::shared_ptr<zorn::skeletal_model> model =
      boost::dynamic_pointer_cast<zorn::skeletal_model>(zorn::models::load(u"Painted_smf"));
  ASSERT_TRUE(model);
  const boost::shared_ptr<zorn::texture> texture = boost::dynamic_pointer_cast<zorn::texture>(
      model->backend()->m_materials.at(u"white").textures.at(zorn::texture_map_type::diffuse_map));
  ASSERT_TRUE(texture && texture->d3d_texture());
  const boost::shared_ptr<zorn::abstract_shader> effect = model->batches()[0]->m_material.shader;
  // The texture object's own references (its level-0 surface counts on it).
  const ULONG own = plat::d3d9::ReferenceCount(texture->d3d_texture());
  model->update();
  m_models = {model};
  Draw(m_view);
  const uint32_t middle = Pixel(ReadBackBuffer(), kWidth / 2, kHeight / 2);
  EXPECT_TRUE(testing_d3d9::Near(middle, 0xFF00FF00u, 6))
      << "drawn with its texture: " << std::hex << middle;
  m_models.clear();
  model.reset();
  zorn::models::clear_model_cache();
  zorn::caching::clear_texture_cache();
  EXPECT_EQ(plat::d3d9::ReferenceCount(texture->d3d_texture()), own)
      << "only the texture object holds it, not the effect";
  EXPECT_TRUE(effect);
}

// A spotlight in front of a wall, a small box just in front of the light: the box's shadow
// falls on the wall around it, at half the light.
TEST_F(ModelGLTest, ASpotlightShadowsTheWallBehindABoxThroughTheShadowPass) {
  Box({-300, -300, 0}, {300, 300, 20});   // the wall, its face at z = 0
  Box({-20, -20, -350}, {20, 20, -330});  // the box, 50 in front of the light
  Light(1, zorn::abstract_light::spotlight, vector3f(0, 0, -400), vector3f(0, 0, 0),
        vector4f(1, 1, 1, 1));
  const boost::shared_ptr<zorn::camera>& light = m_environment->camera();
  light->set_position(vector3f(0, 0, -400));
  light->set_target(vector3f(0, 0, 0));
  light->set_clip_planes(10.0f, 1000.0f);

  // With nothing drawn into the shadow map, nothing is in shadow.
  ShadowPass(false);
  Draw(m_view);
  const std::vector<uint32_t> unshadowed = ReadBackBuffer();
  ShadowPass();
  Draw(m_view);
  const std::vector<uint32_t> shadowed = ReadBackBuffer();

  // The box's shadow on the wall spans x from -160 to 160 (40 units seen from 50 away,
  // cast 400 away); the box itself hides less of the wall from the view.
  const int in_shadow = Project(*m_view, vector3f(110, 0, 0)).first;
  const int in_light = Project(*m_view, vector3f(230, 0, 0)).first;
  const int box_edge = Project(*m_view, vector3f(20, 0, -350)).first;
  const int row = kHeight / 2;
  ASSERT_GT(in_shadow, box_edge + 1);
  const uint32_t before = Pixel(unshadowed, UINT(in_shadow), UINT(row));
  const uint32_t after = Pixel(shadowed, UINT(in_shadow), UINT(row));
  const uint32_t lit = Pixel(shadowed, UINT(in_light), UINT(row));
  EXPECT_GT(Channel(before, 8), 200) << std::hex << before;
  EXPECT_NEAR(Channel(after, 8), Channel(before, 8) / 2, 8) << std::hex << after;
  EXPECT_EQ(lit, Pixel(unshadowed, UINT(in_light), UINT(row))) << "outside the shadow";
  EXPECT_GT(Channel(lit, 8), 180);
}

// The shadow map is the spotlight's: a directional light falls in full where the box
// shadows the spotlight's light, and once the spotlight is off, the map that the effect
// still holds from the last shadowed draw darkens nothing (as a screen drawn after a
// world screen with a spotlight shows).
TEST_F(ModelGLTest, TheShadowMapDarkensTheSpotlightsLightOnly) {
  Box({-300, -300, 0}, {300, 300, 20});
  Box({-20, -20, -350}, {20, 20, -330});
  Light(1, zorn::abstract_light::spotlight, vector3f(0, 0, -400), vector3f(0, 0, 0),
        vector4f(0, 1, 0, 1));
  Light(2, zorn::abstract_light::directional, vector3f(0, 0, 0), vector3f(0, 0, 1),
        vector4f(0, 0, 1, 1));
  const boost::shared_ptr<zorn::camera>& light = m_environment->camera();
  light->set_position(vector3f(0, 0, -400));
  light->set_target(vector3f(0, 0, 0));
  light->set_clip_planes(10.0f, 1000.0f);
  ShadowPass();
  Draw(m_view);
  const int in_shadow = Project(*m_view, vector3f(110, 0, 0)).first;
  const int row = kHeight / 2;
  const uint32_t both = Pixel(ReadBackBuffer(), UINT(in_shadow), UINT(row));
  EXPECT_GT(Channel(both, 0), 240) << "the directional light, in full: " << std::hex << both;
  EXPECT_LT(Channel(both, 8), 160) << "the spotlight's, halved: " << std::hex << both;
  EXPECT_GT(Channel(both, 8), 90) << std::hex << both;

  m_environment->set_light_enabled(1, false);
  Draw(m_view);
  const uint32_t alone = Pixel(ReadBackBuffer(), UINT(in_shadow), UINT(row));
  EXPECT_GT(Channel(alone, 0), 240) << std::hex << alone;
  EXPECT_EQ(Channel(alone, 8), 0) << std::hex << alone;
}

}  // namespace
