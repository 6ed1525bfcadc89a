// The 3D model view over the demo's beacon on the null device: the model animates on the
// game clock and its owner hears of every end of the animation, another model and a
// particle system ride on its nodes, and a model that failed to load or a view of another
// kind changes nothing.
#include "world/GameObjectModel3DView.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "foundation/Debug.h"
#include "render2d/ParticleRenderer.h"
#include "render2d/ParticleSystem.h"
#include "tests/support/Paths.h"
#include "tests/world/WorldTestSupport.h"
#include "tests/zorn/ModelTestSupport.h"
#include "world/GameObjectViewManager.h"
#include "zorn/abstract_model.h"
#include "zorn/camera.h"
#include "zorn/device.h"
#include "zorn/models.h"
#include "zorn/renderable_object.h"
#include "zorn/resource_holder.h"
#include "zorn/shader.h"
#include "zorn/texture_cache.h"

namespace {

using worldtest::MakeOwner;

class GameObjectModel3DViewTest : public worldtest::ViewFixture {
 protected:
  void SetUp() override {
    ViewFixture::SetUp();
    m_demo.reset(new assettest::DemoFolder());
    zorn::get_device(0).reset(new zorn::device());
    m_camera = zorn::create_camera(orin::math::vector3f(0, 0, -1000), orin::math::vector3f(),
                                   orin::math::vector3f(0, 1, 0), 1.0f, 5000.0f, true);
  }
  void TearDown() override {
    m_camera.reset();
    worldtest::ShutDownGameServices();
    if (ParticleRenderer::HasInstance()) ParticleRenderer::GetInstance()->ReleaseDeviceObjects();
    ParticleRenderer::DestroyInstance();
    zorn::models::clear_model_cache();
    zorn::caching::clear_texture_cache();
    zorn::get_device(0).reset();
    zorn::resource_holder::release_all();
    m_demo.reset();
    ViewFixture::TearDown();
  }
  boost::shared_ptr<GameObjectModel3DView> Model(const char16_t* name) {
    return boost::dynamic_pointer_cast<GameObjectModel3DView>(
        GameObjectViewManager::GetInstance()->Construct(cString(u"Model3DView"), cString(name)));
  }
  // The rider's model hung on the host's node "arm".
  static void Hang(GameObjectModel3DView& host,
                   const boost::shared_ptr<GameObjectModel3DView>& rider) {
    host.Attach(boost::shared_ptr<GameObjectView>(rider), cString(u"arm"));
  }
  // One frame: the model drawn (which lets it update again), then the clock moved on and
  // the owner updated.
  void Frame(GameObject& owner, GameObjectModel3DView& view, uint32_t ms) {
    Render(view);
    Wait(ms);
    owner.Update(GameTime());
  }

  // The view drawn inside a scene.
  void Render(GameObjectView& view, bool withCamera = true) {
    m_device->BeginScene();
    view.Draw(orin::math::vector2s(), FloatRect(),
              withCamera ? m_camera : boost::shared_ptr<zorn::camera>());
    m_device->EndScene();
  }

  std::unique_ptr<assettest::DemoFolder> m_demo;
  boost::shared_ptr<zorn::camera> m_camera;
};

TEST_F(GameObjectModel3DViewTest, TheOwnerHearsOfEveryEndOfTheAnimation) {
  auto owner = MakeOwner(0.0f, 0.0f);
  auto view = Model(u"Beacon");
  ASSERT_TRUE(view);
  ASSERT_TRUE(view->GetModel());
  owner->SetView(view);
  cDebugOutputCapture capture;
  view->StartAnimation(cString(u"swing"));
  // Nine frames of 50 ms: the end comes on entering the last pair, then every nine
  // frames.
  std::vector<size_t> heard;
  for (int frame = 0; frame < 18; ++frame) {
    Frame(*owner, *view, 51);
    DeliverEvents();
    heard.push_back(owner->m_events.size());
  }
  EXPECT_EQ(0u, heard[6]);
  EXPECT_EQ(1u, heard[7]);
  EXPECT_EQ(1u, heard[15]);
  EXPECT_EQ(2u, heard[16]);
  EXPECT_EQ("AnimationFinished swing", owner->m_events.front());
  EXPECT_EQ(0, capture.CountAsserts()) << capture.GetText();
  // The bounds follow the model's rectangle and scale.
  view->SetModelScale(2.0f);
  view->Scale(0.5f);
  EXPECT_EQ(1.0f, view->GetScale());
  EXPECT_EQ(1.0f, view->GetModel()->scale());
}

TEST_F(GameObjectModel3DViewTest, AViewThatHasGoneIsNotToldOfItsModelsAnimation) {
  auto owner = MakeOwner(0.0f, 0.0f);
  auto view = Model(u"Beacon");
  owner->SetView(view);
  view->StartAnimation(cString(u"swing"));
  boost::shared_ptr<zorn::abstract_model> model = view->GetModel();
  owner->RemoveView();
  view.reset();
  for (int frame = 0; frame < 10; ++frame) {
    m_device->BeginScene();
    model->render(m_camera);
    m_device->EndScene();
    Wait(51);
    model->update();
  }
  DeliverEvents();
  EXPECT_TRUE(owner->m_events.empty());
}

TEST_F(GameObjectModel3DViewTest, PlacementAndLights) {
  auto view = Model(u"Beacon");
  view->Move(1.0f, 0.0f, 0.0f);
  view->Move(1.0f, 0.0f, 0.5f);
  EXPECT_EQ(orin::math::vector3f(2.0f, 0.0f, 0.5f), view->GetPosition());
  view->SetRotation(0.1f, 0.2f, 0.3f);
  view->Rotate(0.1f, 0.1f, 0.1f);
  EXPECT_EQ(orin::math::vector3f(0.1f, 0.2f, 0.3f) + orin::math::vector3f(0.1f, 0.1f, 0.1f),
            view->GetRotation());
  view->SetLightUsed(1, false);
  EXPECT_FALSE(view->GetModel()->is_light_enabled(0));
  EXPECT_TRUE(view->GetModel()->is_light_enabled(1));
  // Light numbers run from 1 to 32: any other is reported and switches nothing.
  for (int light : {0, 33, -7, INT32_MIN, INT32_MAX}) {
    cDebugOutputCapture capture;
    view->SetLightUsed(light, false);
    EXPECT_TRUE(capture.Contains("light id out of range")) << light;
  }
  for (int id = 1; id < 32; ++id) EXPECT_TRUE(view->GetModel()->is_light_enabled(id)) << id;
  view->SetShadowCaster(false);
  view->SetShadowReceiver(false);
  EXPECT_FALSE(view->GetModel()->casts_shadow());
  EXPECT_FALSE(view->GetModel()->receives_shadow());
  // The owner's 2D position does not place the model.
  auto owner = MakeOwner(300.0f, 300.0f);
  owner->SetView(view);
  EXPECT_EQ(orin::math::vector3f(2.0f, 0.0f, 0.5f), view->GetPosition());
}

// A view placed and drawn in the frame that made it, before any update of its owner (a
// screen built by a script's frame hook draws at once): the model is drawn where and as
// large as the view placed it, never at its file's size in the middle of the scene.
TEST_F(GameObjectModel3DViewTest, TheFirstDrawShowsTheModelWhereTheViewPlacedIt) {
  auto view = Model(u"Beacon");
  ASSERT_TRUE(view && view->GetModel());
  view->SetPosition(288.0f, -134.0f, 0.0f);
  view->SetModelScale(0.3f);
  Render(*view);
  const auto& batches = view->GetModel()->renderable_objects();
  ASSERT_FALSE(batches.empty());
  for (const auto& held : batches) {
    const auto* batch =
        dynamic_cast<const zorn::detail::skeletal_model::renderable_object*>(held.get());
    ASSERT_TRUE(batch);
    EXPECT_FLOAT_EQ(batch->m_world_matrix.m[0][0], 0.3f);
    EXPECT_FLOAT_EQ(batch->m_world_matrix.m[1][1], 0.3f);
    EXPECT_FLOAT_EQ(batch->m_world_matrix.m[3][0], 288.0f);
    EXPECT_FLOAT_EQ(batch->m_world_matrix.m[3][1], -134.0f);
  }
}

TEST_F(GameObjectModel3DViewTest, AModelAndAParticleSystemRideOnTheNodes) {
  auto owner = MakeOwner(0.0f, 0.0f);
  auto host = Model(u"Beacon");
  auto rider = Model(u"Beacon");
  owner->SetView(host);
  Hang(*host, rider);
  ParticleRenderer* particles = ParticleRenderer::GetInstance();
  ASSERT_TRUE(particles->CreateDeviceObjects());
  ASSERT_TRUE(particles->LoadParticleFile(cString(u"Assets/Particles/sparks.xml")));
  boost::weak_ptr<ParticleSystem> sparks =
      particles->CreateParticleSystem(cString(u"Assets/Particles/sparks.xml"));
  ASSERT_FALSE(sparks.expired());
  host->Attach(sparks, cString(u"arm"));

  Frame(*owner, *host, 20);
  const float riderX = rider->GetModel()->parent_transform().m[3][0];
  const orin::math::vector3f emitter = sparks.lock()->emitterOffset;
  // Both follow the node when the host moves.
  host->Move(100.0f, 0.0f, 0.0f);
  Frame(*owner, *host, 20);
  EXPECT_FLOAT_EQ(riderX + 100.0f, rider->GetModel()->parent_transform().m[3][0]);
  EXPECT_FLOAT_EQ(emitter.x + 100.0f, sparks.lock()->emitterOffset.x);
  m_camera->render_particles();  // empties the queue
  Render(*host);
  EXPECT_EQ(1u, m_camera->queued_particle_systems().size());
  m_camera->render_particles();

  // The rider stays alive with the attachment after its own view has gone.
  boost::weak_ptr<zorn::abstract_model> riderModel = rider->GetModel();
  rider.reset();
  EXPECT_FALSE(riderModel.expired());

  // An ended system is dropped at the host's next update and queued no more.
  particles->RemoveParticleSystem(sparks);
  ASSERT_TRUE(sparks.expired());
  Frame(*owner, *host, 20);
  m_camera->render_particles();
  Render(*host);
  EXPECT_TRUE(m_camera->queued_particle_systems().empty());

  // Detaching the node lets the rider go; a live system attached ends with its view.
  host->Detach(cString(u"arm"));
  EXPECT_TRUE(riderModel.expired());
  boost::weak_ptr<ParticleSystem> more =
      particles->CreateParticleSystem(cString(u"Assets/Particles/sparks.xml"));
  host->Attach(more, cString(u"arm"));
  owner->RemoveView();
  host.reset();
  EXPECT_TRUE(more.expired());
}

// A scene built as models carrying thousands of others (a ship that carries a deck
// carrying its props, the districts of a city and their pieces): every one of them
// follows its host, and nothing is reported.
TEST_F(GameObjectModel3DViewTest, ThousandsOfModelsHungOnOneFollowIt) {
  std::vector<boost::shared_ptr<GameObjectModel3DView>> riders;
  auto deck = Model(u"Beacon");
  auto host = Model(u"Beacon");
  Hang(*host, deck);
  auto owner = MakeOwner(0.0f, 0.0f);
  owner->SetView(host);
  for (int i = 0; i < 3000; ++i) {
    riders.push_back(Model(u"Beacon"));
    Hang(*deck, riders.back());
  }
  cDebugOutputCapture capture;
  Frame(*owner, *host, 20);
  host->Move(100.0f, 0.0f, 0.0f);
  Frame(*owner, *host, 20);
  const float x = riders.front()->GetModel()->parent_transform().m[3][0];
  for (const auto& rider : riders)
    ASSERT_FLOAT_EQ(x, rider->GetModel()->parent_transform().m[3][0]);
  EXPECT_FALSE(capture.Contains("models hung on models"));
}

// A model hung on itself, or two hung on each other, would update and draw one another
// without end: the nesting is cut off at a bound and reported, and the ring is let go
// with its views.
TEST_F(GameObjectModel3DViewTest, ModelsHungInARingAreCutOffAtABound) {
  auto owner = MakeOwner(0.0f, 0.0f);
  auto a = Model(u"Beacon");
  auto b = Model(u"Beacon");
  owner->SetView(a);
  cDebugOutputCapture capture;
  Hang(*a, b);
  Hang(*b, a);
  Hang(*a, a);
  for (int frame = 0; frame < 3; ++frame) {
    Frame(*owner, *a, 20);
    Render(*a);
  }
  EXPECT_TRUE(capture.Contains("models hung on models deeper than 16 or more than 1048576"));
  boost::weak_ptr<zorn::abstract_model> ring = b->GetModel();
  owner->RemoveView();
  a.reset();
  b.reset();
  EXPECT_TRUE(ring.expired());
}

// The demo's beacon as an exporter would leave it (garbage in the fields the engine does
// not read, collapsed triangles with NaN normals), and with its file past the whole model
// cache: the view gets its model, which animates and draws.
TEST_F(GameObjectModel3DViewTest, ABeaconAsExportersLeaveItOrPastTheCacheIsLoaded) {
  std::ifstream in(std::string(vantrelltest::SourceDir()) + "/tools/models/Beacon.model");
  std::stringstream text;
  text << in.rdbuf();
  smf::Model beacon;
  std::string error;
  ASSERT_TRUE(smf::ParseDescription(text.str(), beacon, error)) << error;
  modeltest::AddExporterLeftovers(beacon);
  const std::string effect = "Assets/Shaders/Shared/diffuse_phong_skinned.fx";
  std::ifstream demoEffect(m_demo->root() + "/" + effect);
  std::stringstream effectText;
  effectText << demoEffect.rdbuf();
  m_demo.reset();  // the scratch folder is the working folder again
  zorntest::WriteFile(effect, effectText.str());
  const uint64_t lengths[] = {0, uint64_t(zorn::models::model_cache_capacity()) + 1};
  for (const uint64_t length : lengths) {
    SCOPED_TRACE(length);
    zorn::models::clear_model_cache();
    modeltest::WriteModel("Beacon_smf", beacon, length);
    cDebugOutputCapture capture;
    auto view = Model(u"Beacon");
    ASSERT_TRUE(view);
    ASSERT_TRUE(view->GetModel()) << capture.GetText();
    EXPECT_FALSE(capture.Contains("couldn't load 3d model")) << capture.GetText();
    auto owner = MakeOwner(0.0f, 0.0f);
    owner->SetView(view);
    view->StartAnimation(cString(u"swing"));
    for (int frame = 0; frame < 8; ++frame) Frame(*owner, *view, 51);
    DeliverEvents();
    EXPECT_EQ(owner->m_events, std::vector<std::string>{"AnimationFinished swing"});
    EXPECT_EQ(capture.CountAsserts(), 0) << capture.GetText();
  }
}

TEST_F(GameObjectModel3DViewTest, NothingHappensThroughAMissingModelOrAnotherKindOfView) {
  cDebugOutputCapture capture;
  auto missing = Model(u"Nowhere");
  EXPECT_TRUE(capture.Contains("GameObjectModel3DView::create: couldn't load 3d model Nowhere"));
  ASSERT_TRUE(missing);
  EXPECT_FALSE(missing->GetModel());
  auto owner = MakeOwner(0.0f, 0.0f);
  owner->SetView(missing);
  missing->StartAnimation(cString(u"swing"));
  missing->Move(1.0f, 2.0f, 3.0f);
  missing->SetModelScale(3.0f);
  missing->SetLightUsed(1, false);
  missing->Attach(boost::shared_ptr<GameObjectView>(Model(u"Beacon")), cString(u"arm"));
  Render(*missing);
  owner->Update(GameTime() + 100);
  EXPECT_EQ(_xRECT(), missing->GetBoundingRectLocal());
  EXPECT_EQ(orin::math::vector3f(), missing->GetPosition());

  auto host = Model(u"Beacon");
  auto line = GameObjectViewManager::GetInstance()->Construct(cString(u"Line"));
  host->Attach(line, cString(u"arm"));
  EXPECT_TRUE(capture.Contains("the view is not a 3D model view"));
  Render(*host, false);
  EXPECT_TRUE(capture.Contains("Camera not supplied to model renderer!"));
  capture.Clear();
  for (int frame = 0; frame < 100; ++frame) Render(*host, false);  // said once for the view
  EXPECT_EQ(capture.CountAsserts(), 0) << capture.GetText();
}

}  // namespace
