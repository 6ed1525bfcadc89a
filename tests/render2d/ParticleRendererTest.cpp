#include "render2d/ParticleRenderer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>

#include "foundation/ArchiveSystem.h"
#include "foundation/Debug.h"
#include "tests/render2d/ParticleBenchScene.h"
#include "tests/render2d/ParticleTestSupport.h"
#include "tests/support/Paths.h"
#include "zorn/camera.h"

using orin::math::vector3f;
using orin::math::vector4f;

namespace {

using Systems = std::vector<boost::weak_ptr<ParticleSystem>>;

class ParticleRendererTest : public particletest::ParticleWorld {
 protected:
  // A registered description of that name (and file) made in code.
  boost::shared_ptr<ParticleDescription> Register(const std::string& name) {
    particletest::WriteParticleFile(name, "<Number max=\"100\" release=\"1\" life=\"100000\"/>");
    EXPECT_TRUE(Renderer()->LoadParticleFile(cString(("Particles/" + name).c_str())));
    return Renderer()->GetDescription(cString(name.c_str()));
  }
  // A system of the description with the particles given, released at once.
  boost::shared_ptr<ParticleSystem> WithParticles(const std::string& name, int count) {
    boost::shared_ptr<ParticleDescription> d = Register(name);
    d->maxParticles = count;
    d->numToRelease = count;
    d->colourVariation = vector4f(0, 0, 0, 0);
    boost::shared_ptr<ParticleSystem> system =
        Renderer()->CreateParticleSystem(cString(name.c_str())).lock();
    if (!system) return system;
    system->Update(system->startTime);
    EXPECT_EQ(system->liveCount, uint32_t(count));
    return system;
  }
  boost::shared_ptr<zorn::camera> Camera() {
    return zorn::create_camera(vector3f(0, 0, -100), vector3f(0, 0, 0), vector3f(0, 1, 0), 1.0f,
                               1000.0f, true);
  }
  void Draw(const Systems& systems) {
    const boost::shared_ptr<zorn::camera> camera = Camera();
    m_device.ClearCalls();
    cDebugOutputCapture capture;
    Renderer()->Render(systems, camera);
    m_reports = capture.GetText();
  }

  std::string m_reports;  // what the last draw reported
};

TEST_F(ParticleRendererTest, TheLibraryKeysDescriptionsByFileNameAndKeepsTheFirst) {
  particletest::WriteParticleFile("spark.xml", "<Number max=\"3\"/>");
  zorntest::WriteFile("Other/spark.xml",
                      "<Particle texture=\"other.png\"><Number max=\"9\"/></Particle>");
  cDebugOutputCapture capture;
  EXPECT_TRUE(Renderer()->LoadParticleFile(u"Particles/spark.xml"));
  EXPECT_TRUE(capture.Contains("Loaded Particle System spark.xml"));
  EXPECT_TRUE(Renderer()->LoadParticleFile(u"Other/spark.xml"));
  const boost::shared_ptr<ParticleDescription> d = Renderer()->GetDescription(u"spark.xml");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->maxParticles, 3);
  EXPECT_FALSE(Renderer()->GetDescription(u"Spark.xml"));
  EXPECT_FALSE(Renderer()->LoadParticleFile(u"Particles/missing.xml"));
  EXPECT_FALSE(Renderer()->GetDescription(u"missing.xml"));

  // A path and the bare name make systems of the same description.
  const boost::shared_ptr<ParticleSystem> a =
      Renderer()->CreateParticleSystem(u"Assets/Particles/spark.xml").lock();
  const boost::shared_ptr<ParticleSystem> b = Renderer()->CreateParticleSystem(u"spark.xml").lock();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->description, d);
  EXPECT_EQ(b->description, d);
  EXPECT_TRUE(Renderer()->CreateParticleSystem(u"unknown.xml").expired());
}

TEST_F(ParticleRendererTest, AFolderLoadsEveryParticleFileButNotWithATrailingSlash) {
  particletest::WriteParticleFile("a.xml", "");
  particletest::WriteParticleFile("b.xml", "");
  particletest::WriteParticleFile("c.txt", "");
  zorntest::WriteFile("Particles/broken.xml", "<Particle>");
  xLoadParticleDirectory(u"Particles/");
  EXPECT_FALSE(Renderer()->GetDescription(u"a.xml"));
  xLoadParticleDirectory(u"");
  xLoadParticleDirectory(u"Particles");
  EXPECT_TRUE(Renderer()->GetDescription(u"a.xml"));
  EXPECT_TRUE(Renderer()->GetDescription(u"b.xml"));
  EXPECT_FALSE(Renderer()->GetDescription(u"c.txt"));
  EXPECT_FALSE(Renderer()->GetDescription(u"broken.xml"));
}

TEST_F(ParticleRendererTest, SystemsLiveInTheRendererUntilRemovedOrFinished) {
  Register("spark.xml");
  const boost::weak_ptr<ParticleSystem> named = Renderer()->CreateParticleSystem(u"spark.xml");
  const boost::weak_ptr<ParticleSystem> unnamed = Renderer()->CreateParticleSystem(u"spark.xml");
  ASSERT_EQ(Renderer()->GetParticleSystems().size(), 2u);
  // Advanced only when named; a finished one leaves after anyone's update.
  named.lock()->description->lifetimeMS = 0;
  unnamed.lock()->finished = true;
  Renderer()->UpdateSystems({named}, named.lock()->startTime + 10);
  EXPECT_EQ(named.lock()->liveCount, 1u);
  EXPECT_TRUE(unnamed.expired());
  ASSERT_EQ(Renderer()->GetParticleSystems().size(), 1u);
  // Expired entries are skipped.
  Renderer()->UpdateSystems({unnamed, named}, named.lock()->startTime + 20);
  Renderer()->RemoveParticleSystem(unnamed);
  Renderer()->RemoveParticleSystem(named);
  EXPECT_TRUE(named.expired());
  EXPECT_TRUE(Renderer()->GetParticleSystems().empty());
  // A system whose texture does not load is kept until the next clean-up.
  Register("dark.xml")->texture = u"Particles/none.png";
  const boost::weak_ptr<ParticleSystem> dark = Renderer()->CreateParticleSystem(u"dark.xml");
  ASSERT_FALSE(dark.expired());
  EXPECT_TRUE(dark.lock()->finished);
  Renderer()->UpdateSystems({}, 0);
  EXPECT_TRUE(dark.expired());
}

TEST_F(ParticleRendererTest, TheWindGustsTowardsATargetInsideItsRangeOverFortySteps) {
  Renderer()->SetWindMinMax(vector3f(2, 0, 0), vector3f(4, 0, 0));
  EXPECT_EQ(Renderer()->GetWind(), vector3f(0.5f, 0, 0));
  int calm = 0;
  while (Renderer()->GetWind() == vector3f(0.5f, 0, 0) && calm < 100000) {
    Renderer()->UpdateSystems({}, 0);
    ++calm;
  }
  ASSERT_LT(calm, 100000);
  EXPECT_GT(calm, 1);  // a chance of 0.8 in 100 per step
  // The gust has started one step before the wind first moved; 39 steps remain.
  for (int i = 0; i < 39; ++i) Renderer()->UpdateSystems({}, 0);
  const vector3f target = Renderer()->GetWind();
  EXPECT_GE(target.x, 2.0f - 1e-4f);
  EXPECT_LE(target.x, 4.0f + 1e-4f);
  EXPECT_EQ(target.y, 0.0f);
}

TEST_F(ParticleRendererTest, TheTransformStackStartsWithTheIdentity) {
  D3DXMATRIX shift{};
  for (int i = 0; i < 4; ++i) shift.m[i][i] = 1.0f;
  Renderer()->PushTransform(shift);
  Renderer()->PushTransform(shift);
  cDebugOutputCapture capture;
  for (int i = 0; i < 3; ++i) Renderer()->PopTransform();
  EXPECT_EQ(capture.CountAsserts(), 0);
  Renderer()->PopTransform();
  EXPECT_TRUE(capture.Contains("Cannot Pop. Particle system matrix stack is empty!"));
  const boost::shared_ptr<ParticleSystem> system = WithParticles("spark.xml", 4);
  Draw({system});
  EXPECT_NE(m_reports.find("Orin stack is empty"), std::string::npos);
  for (int frame = 0; frame < 100; ++frame) Draw({system});  // said once for the renderer
  EXPECT_EQ(m_reports.find("Orin stack is empty"), std::string::npos) << m_reports;
  EXPECT_TRUE(m_device.Calls("DrawPrimitive").empty());
  // An empty list draws nothing and changes no state.
  Renderer()->PushTransform(shift);
  Draw({});
  EXPECT_TRUE(m_device.Calls().empty());
}

TEST_F(ParticleRendererTest, AThousandParticlesDrawInTwoFlushes) {
  const boost::shared_ptr<ParticleSystem> system = WithParticles("spark.xml", 1000);
  Draw({system});
  EXPECT_EQ(m_device.Calls("DrawPrimitive"),
            (std::vector<std::string>{"DrawPrimitive(4,0,1024)", "DrawPrimitive(4,0,976)"}));
  EXPECT_EQ(m_device.Calls("SetFVF"), (std::vector<std::string>{"SetFVF(0x252)", "SetFVF(0x252)"}));
  EXPECT_EQ(m_device.Calls("SetStreamSource(0,obj,0,44)").size(), 2u);
  std::string calls;
  for (const std::string& call : m_device.Calls()) calls += call + "\n";
  // Depth read but not written while particles draw, then the states back.
  EXPECT_TRUE(zorntest::InOrder(
      calls, {"SetRenderState(27,1)", "Lock(0,0,0x2000)", "SetRenderState(14,0)",
              "SetRenderState(7,1)", "SetTexture(0,obj)", "SetRenderState(19,5)",
              "SetRenderState(20,2)", "DrawPrimitive(4,0,1024)", "Lock(0,0,0x2000)",
              "DrawPrimitive(4,0,976)", "SetRenderState(14,1)", "SetRenderState(7,0)",
              "SetRenderState(52,0)", "SetRenderState(15,0)"}))
      << calls;
  EXPECT_EQ(Renderer()->GetPlatform().GetCurrentBuffer(), 2);
}

TEST_F(ParticleRendererTest, QuadsCarryCentreSizeAngleColourAndFrame) {
  boost::shared_ptr<ParticleDescription> d = Register("trail.xml");
  d->maxParticles = 1;
  d->numToRelease = 1;
  d->steps = 3;
  d->size = 0.5f;
  d->numFrames = 16;
  d->fps = 0.0f;
  d->colour = vector4f(1, 0.5f, 0.25f, 1);
  d->colourVariation = vector4f(0, 0, 0, 0);
  d->velocity = vector3f(10, 0, 0);
  d->position = vector3f(100, 200, 0);  // the emitter position
  const boost::shared_ptr<ParticleSystem> system =
      Renderer()->CreateParticleSystem(u"trail.xml").lock();
  ASSERT_TRUE(system);
  system->Update(system->startTime);  // released, not moved
  Particle& p = const_cast<Particle&>(*system->GetActiveList());
  p.frame = 6.5f;
  p.angle = 0.25f;
  const int32_t buffer = Renderer()->GetPlatform().GetCurrentBuffer();
  Draw({system});
  const std::vector<ParticleVertex> v = Vertices(buffer, 3);
  ASSERT_EQ(v.size(), 18u);
  // Three copies along -velocity at t = 0, 0.04, 0.08, each smaller by 0.05 x 80.
  const float xs[3] = {100.0f, 99.6f, 99.2f};
  const float sizes[3] = {40.0f, 36.0f, 32.0f};
  for (int copy = 0; copy < 3; ++copy) {
    const ParticleVertex& first = v[size_t(copy) * 6];
    EXPECT_NEAR(first.x, xs[copy], 1e-4f) << copy;
    EXPECT_EQ(first.y, 200.0f);
    EXPECT_NEAR(first.size, sizes[copy], 1e-4f) << copy;
    EXPECT_EQ(first.angle, 0.25f);
    EXPECT_EQ(first.colour, 0xFFFF7F3Fu);  // truncated: 255, 127, 63
  }
  // Frame 6 of 16: (U, V) = (0.5, 0.25), W = 0.25.
  const float expected[6][4] = {{0, 0, 0.75f, 0.25f}, {1, 0, 0.5f, 0.25f}, {1, 1, 0.5f, 0.5f},
                                {0, 0, 0.75f, 0.25f}, {1, 1, 0.5f, 0.5f},  {0, 1, 0.75f, 0.5f}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(v[size_t(i)].cornerU, expected[i][0]) << i;
    EXPECT_EQ(v[size_t(i)].cornerV, expected[i][1]) << i;
    EXPECT_EQ(v[size_t(i)].frameU, expected[i][2]) << i;
    EXPECT_EQ(v[size_t(i)].frameV, expected[i][3]) << i;
    EXPECT_EQ(v[size_t(i)].x, v[0].x);
  }
  EXPECT_EQ(m_device.Calls("DrawPrimitive"), std::vector<std::string>{"DrawPrimitive(4,0,6)"});
  // No steps: nothing is drawn.
  d->steps = 0;
  Draw({system});
  EXPECT_TRUE(m_device.Calls("DrawPrimitive").empty());
}

TEST_F(ParticleRendererTest, SystemsShareADrawWhileTextureBlendAndStencilAgree) {
  const boost::shared_ptr<ParticleSystem> a = WithParticles("a.xml", 3);
  const boost::shared_ptr<ParticleSystem> b = WithParticles("b.xml", 2);
  Draw({a, b});
  EXPECT_EQ(m_device.Calls("DrawPrimitive"), std::vector<std::string>{"DrawPrimitive(4,0,10)"});
  const struct {
    const char* what;
    std::function<void()> change;
  } cases[] = {
      {"blend", [&] { b->description->additiveBlend = false; }},
      {"stencil reference", [&] { b->SetStencilRefValue(3); }},
      {"stencil function", [&] { b->SetStencilFunction(stencil_func::Equal, 0xFF); }},
  };
  for (const auto& c : cases) {
    b->description->additiveBlend = true;
    b->stencil = a->stencil;
    c.change();
    Draw({a, b});
    EXPECT_EQ(m_device.Calls("DrawPrimitive"),
              (std::vector<std::string>{"DrawPrimitive(4,0,6)", "DrawPrimitive(4,0,4)"}))
        << c.what;
  }
  // Alpha blending: the destination takes the inverse source alpha.
  b->stencil = a->stencil;
  b->description->additiveBlend = false;
  Draw({b});
  EXPECT_EQ(m_device.Calls("SetRenderState(20,"), std::vector<std::string>{"SetRenderState(20,6)"});
  // Neither finished, empty nor expired systems draw.
  a->finished = true;
  Draw({a, boost::weak_ptr<ParticleSystem>()});
  EXPECT_TRUE(m_device.Calls("DrawPrimitive").empty());
}

// Systems past a frame's particle steps wait for the next frame, whoever advances them.
TEST_F(ParticleRendererTest, AFramesUpdatesStopAtItsBoundAcrossSystemsAndCallers) {
  // 12,288 particles past 63 far planes: 786,432 steps an update, 21 1/3 a frame.
  static_assert(kMaxParticleFrameWork == 12288 * 64 * 64 / 3, "21 1/3 updates a frame");
  boost::shared_ptr<ParticleDescription> d = Register("busy.xml");
  d->maxParticles = 12288;
  d->numToRelease = 12288;
  d->releaseInterval = 100000;  // a pool of 12,288 x 100,000 / 100,000
  d->velocity = vector3f(1, 0, 0);
  for (int i = 0; i < 63; ++i) {
    auto plane = boost::make_shared<CollisionPlane>();
    plane->normal = vector3f(0, 1, 0);
    plane->point = vector3f(0, -100000, 0);
    d->collisionPlanes.push_back(plane);
  }
  Systems systems;
  for (int i = 0; i < 24; ++i) systems.push_back(Renderer()->CreateParticleSystem(u"busy.xml"));
  const uint32_t start = systems[0].lock()->startTime;
  const auto moved = [](const boost::weak_ptr<ParticleSystem>& entry) {
    size_t count = 0;
    for (const Particle* p = entry.lock()->GetActiveList(); p; p = p->next)
      count += p->position.x > 0.0f ? 1 : 0;
    return count;
  };

  cDebugOutputCapture capture;
  Renderer()->BeginFrame();
  Renderer()->UpdateSystems(systems, start);
  EXPECT_EQ(Renderer()->GetFrameWork(), kMaxParticleFrameWork);
  for (size_t i = 0; i < 22; ++i) EXPECT_EQ(systems[i].lock()->liveCount, 12288u) << i;
  // The last two were not reached: not released, and due to release when they are.
  for (size_t i = 22; i < 24; ++i) EXPECT_EQ(systems[i].lock()->liveCount, 0u) << i;
  // A second caller in the same frame finds nothing left.
  Renderer()->UpdateSystems({systems[22]}, start + 8);
  EXPECT_EQ(systems[22].lock()->liveCount, 0u);
  EXPECT_EQ(capture.GetText(),
            "particles: a frame's updates are cut at " + std::to_string(kMaxParticleFrameWork) +
                " particle steps; the systems past it wait for the next frame\n");

  Renderer()->BeginFrame();
  Renderer()->UpdateSystems(systems, start + 16);
  for (size_t i = 0; i < 21; ++i) EXPECT_EQ(moved(systems[i]), 12288u) << i;
  // The 22nd has what is left: 262,144 steps, 4,096 particles; they keep their place.
  EXPECT_EQ(moved(systems[21]), 4096u);
  for (size_t i = 22; i < 24; ++i) EXPECT_EQ(systems[i].lock()->liveCount, 0u) << i;
  EXPECT_EQ(Renderer()->GetFrameWork(), kMaxParticleFrameWork);

  // Their frame comes; the cut is reported once.
  Renderer()->BeginFrame();
  Renderer()->UpdateSystems({systems[22], systems[23]}, start + 32);
  for (size_t i = 22; i < 24; ++i) EXPECT_EQ(systems[i].lock()->liveCount, 12288u) << i;
  EXPECT_EQ(capture.GetText().find("cut"), capture.GetText().rfind("cut"));

  // A prepopulation is advanced inside the frame's steps too: with none left it waits;
  // in a frame of its own it simulates what the frame's steps allow (21 of 63 steps and
  // a third of one).
  d->prepopulate = true;
  d->lifeCycle = 1000;
  d->releaseInterval = 1000;
  const boost::weak_ptr<ParticleSystem> late = Renderer()->CreateParticleSystem(u"busy.xml");
  Renderer()->BeginFrame();
  Renderer()->UpdateSystems(systems, start + 48);
  Renderer()->UpdateSystems({late}, start + 48);
  EXPECT_TRUE(late.lock()->prepopulatePending);
  Renderer()->BeginFrame();
  Renderer()->UpdateSystems({late}, late.lock()->startTime);
  EXPECT_FALSE(late.lock()->prepopulatePending);
  EXPECT_EQ(late.lock()->liveCount, 12288u);
  EXPECT_EQ(late.lock()->age, 22u * 16u);
  EXPECT_EQ(late.lock()->GetLastWork(), kMaxParticleFrameWork);
  EXPECT_EQ(Renderer()->GetFrameWork(), kMaxParticleFrameWork);
}

// A frame's draws stop at its quads, or at its pixels, whatever camera draws them.
TEST_F(ParticleRendererTest, AFramesDrawsStopAtItsQuadsAndPixels) {
  // Two systems of 40,000 particles, each drawn 16 times along its velocity: 640,000
  // quads each, far from the camera, so that they cover few pixels.
  static_assert(kMaxParticleFrameQuads == 1048576, "the second system draws 408,576 quads");
  const boost::shared_ptr<ParticleSystem> a = WithParticles("a.xml", 40000);
  const boost::shared_ptr<ParticleSystem> b = WithParticles("b.xml", 40000);
  for (const auto& system : {a, b}) {
    system->description->steps = 16;
    system->emitterPosition = vector3f(0, 0, 100000);
  }
  const auto quadsDrawn = [&] {
    int64_t triangles = 0;
    for (const std::string& call : m_device.Calls("DrawPrimitive(4,0,"))
      triangles += std::atoll(call.c_str() + std::string("DrawPrimitive(4,0,").size());
    return triangles / 2;
  };
  Renderer()->BeginFrame();
  Draw({a});
  EXPECT_EQ(quadsDrawn(), 640000);
  EXPECT_EQ(m_reports, "");
  Draw({b});  // another caller, the same frame
  EXPECT_EQ(quadsDrawn(), kMaxParticleFrameQuads - 640000);
  EXPECT_EQ(m_reports, "particles: a frame's draws are cut at 1048576 quads or 536870912 pixels\n");
  EXPECT_EQ(Renderer()->GetFrameDrawWork().quads, kMaxParticleFrameQuads);
  Draw({b});
  EXPECT_EQ(quadsDrawn(), 0);
  Renderer()->BeginFrame();
  Draw({b});
  EXPECT_EQ(quadsDrawn(), 640000);
  EXPECT_EQ(m_reports, "");  // reported once

  // Quads as large as the screen: 682 of them fill the frame's pixels.
  const boost::shared_ptr<ParticleSystem> huge = WithParticles("huge.xml", 1000);
  huge->description->size = 100.0f;
  huge->Update(huge->startTime + 1);
  Renderer()->BeginFrame();
  Draw({huge});
  EXPECT_EQ(quadsDrawn(), 682);
  EXPECT_EQ(Renderer()->GetFrameDrawWork().pixels, 682.0 * 1024 * 768);
}

// The particle bench's scene eight times over (160 systems of 500 particles, prepopulated)
// is advanced and drawn whole frame after frame, the frame that prepopulates it included:
// no system waits, every particle is drawn and nothing is reported cut.
TEST_F(ParticleRendererTest, TheBenchSceneEightTimesOverPlaysWhole) {
  particlebench::Scene scene;
  ASSERT_TRUE(scene.Make(8, u"Particles/spark.png", u"Particles/spark.png"));
  const boost::shared_ptr<zorn::camera> camera = particlebench::Camera();
  cDebugOutputCapture capture;
  uint32_t now = scene.owned[0]->startTime;
  for (int frame = 0; frame < 4; ++frame, now += particlebench::kFrameMs) {
    SCOPED_TRACE(frame);
    Renderer()->BeginFrame();
    Renderer()->UpdateSystems(scene.systems, now);
    int64_t live = 0;
    size_t waiting = 0;
    for (const auto& system : scene.owned) {
      live += system->liveCount;
      waiting += system->prepopulatePending || system->age != now - system->startTime ? 1 : 0;
    }
    EXPECT_EQ(waiting, 0u);
    EXPECT_GT(live, 8 * 20 * 400);
    m_device.ClearCalls();
    Renderer()->Render(scene.systems, camera);
    EXPECT_EQ(Renderer()->GetFrameDrawWork().quads, live);
    EXPECT_GT(Renderer()->GetFrameDrawWork().pixels, 0.0);
  }
  EXPECT_FALSE(capture.Contains("cut")) << capture.GetText();
}

// The pixels a quad covers: its square on the screen, cut to the screen.
TEST_F(ParticleRendererTest, AQuadCoversItsSquareOnTheScreenAndNothingElsewhere) {
  const boost::shared_ptr<ParticleSystem> one = WithParticles("one.xml", 1);
  one->description->size = 0.5f;  // 40 units
  one->Update(one->startTime + 1);
  const struct {
    const char* where;
    bool perspective;
    vector3f emitter;
    double pixels;
  } cases[] = {
      {"in the middle, flat", false, vector3f(0, 0, 0), 1600.0},
      {"half past the left edge", false, vector3f(-512, 0, 0), 800.0},
      {"off the screen", false, vector3f(5000, 0, 0), 0.0},
      {"behind the camera", true, vector3f(0, 0, -200), 0.0},
  };
  for (const auto& c : cases) {
    one->emitterPosition = c.emitter;
    Renderer()->BeginFrame();
    Renderer()->Render({one}, zorn::create_camera(vector3f(0, 0, -100), vector3f(0, 0, 0),
                                                  vector3f(0, 1, 0), 1.0f, 1000.0f, c.perspective));
    EXPECT_NEAR(Renderer()->GetFrameDrawWork().pixels, c.pixels, 1.0) << c.where;
    EXPECT_EQ(Renderer()->GetFrameDrawWork().quads, 1) << c.where;
  }
}

TEST_F(ParticleRendererTest, TexturesKeyOutMagentaExceptDdsAndAreCachedByPath) {
  // A 2 x 1 image: magenta, then white.
  std::vector<uint8_t> raw = {255, 0, 255, 255, 255, 255, 255, 255};
  zorntest::Bytes png;
  stbi_write_png_to_func(zorntest::AppendBytes, &png, 2, 1, 4, raw.data(), 8);
  zorntest::WriteFile("Particles/keyed.png", png);
  zorntest::WriteFile("Particles/plain.DDS", zorntest::Dds(2, 1, 0xFFFF00FFu));
  const struct {
    const char* path;
    uint32_t first;
  } cases[] = {{"Particles/keyed.png", 0x00000000u}, {"Particles/plain.DDS", 0xFFFF00FFu}};
  for (const auto& c : cases) {
    const boost::shared_ptr<ParticleTexture> texture = Renderer()->LoadTexture(c.path);
    ASSERT_TRUE(texture && texture->texture) << c.path;
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(static_cast<const uint32_t*>(locked.pBits)[0], c.first) << c.path;
    texture->texture->UnlockRect(0);
    EXPECT_GT(texture->texture->GetLevelCount(), 1u);  // the full chain
    EXPECT_EQ(Renderer()->LoadTexture(c.path), texture);
  }
  // Names outside the data folders, missing and undecodable files give nothing.
  zorntest::WriteFile("Particles/bad.png", "not an image");
  for (const char* path : {"/etc/hostname", "../spark.png", "Particles/../../spark.png",
                           "C:/spark.png", "Particles/none.png", "Particles/bad.png", ""}) {
    cDebugOutputCapture capture;
    EXPECT_FALSE(Renderer()->LoadTexture(path)) << path;
  }
}

// One file under any number of spellings (a script may rewrite a description's texture
// name at will): the cache keeps the textures systems hold and lets go of the others past
// its bound, and a name let go of loads again.
TEST_F(ParticleRendererTest, TexturesNoSystemHoldsAreLetGoPastTheBound) {
  std::vector<uint8_t> raw = {255, 255, 255, 255};
  zorntest::Bytes png;
  stbi_write_png_to_func(zorntest::AppendBytes, &png, 1, 1, 4, raw.data(), 4);
  zorntest::WriteFile("Particles/dot.png", png);
  const boost::shared_ptr<ParticleTexture> held = Renderer()->LoadTexture(u"Particles/dot.png");
  ASSERT_TRUE(held && held->texture);
  auto spelling = [](size_t i) { return cString().Format(u"Particles/a%d/../dot.png", int(i)); };
  for (size_t i = 0; i < 3 * kMaxIdleParticleTextures; ++i) {
    ASSERT_TRUE(Renderer()->LoadTexture(spelling(i))) << i;
  }
  EXPECT_LE(Renderer()->GetPlatform().GetCachedTextureCount(), kMaxIdleParticleTextures + 1);
  EXPECT_EQ(Renderer()->LoadTexture(u"Particles/dot.png"), held);
  EXPECT_TRUE(held->texture);
  const boost::shared_ptr<ParticleTexture> again = Renderer()->LoadTexture(spelling(0));
  ASSERT_TRUE(again && again->texture);
}

TEST_F(ParticleRendererTest, ALostDeviceExpiresTexturesAndAResetRestartsEverySystem) {
  const boost::shared_ptr<ParticleSystem> system = WithParticles("spark.xml", 5);
  const boost::shared_ptr<ParticleTexture> before = system->texture;
  system->Update(system->startTime + 50);
  ASSERT_EQ(plat::d3d9::LoseDevice(m_device.get(), 1), D3D_OK);
  EXPECT_EQ(m_device->TestCooperativeLevel(), D3DERR_DEVICELOST);
  EXPECT_EQ(m_device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  // The ring is in the default pool: a reset is refused while it is held.
  D3DPRESENT_PARAMETERS parameters = zorn::present_parameters();
  EXPECT_NE(m_device->Reset(&parameters), D3D_OK);
  Renderer()->ReleaseDeviceObjects();
  EXPECT_FALSE(system->texture->texture);
  Draw({system});
  EXPECT_TRUE(m_device.Calls("DrawPrimitive").empty());
  EXPECT_NE(m_reports.find("Unable to lock vertex buffer"), std::string::npos);
  ASSERT_EQ(m_device->Reset(&parameters), D3D_OK);
  Renderer()->ResetDevice();
  EXPECT_FALSE(system->finished);
  ASSERT_TRUE(system->texture && system->texture->texture);
  EXPECT_NE(system->texture, before);
  EXPECT_EQ(system->age, 0u);
  EXPECT_EQ(system->liveCount, 0u);
  EXPECT_EQ(system->emittedCount, 0u);
  system->Update(system->startTime);
  Draw({system});
  EXPECT_EQ(m_device.Calls("DrawPrimitive"), std::vector<std::string>{"DrawPrimitive(4,0,10)"});
  // Without a device nothing is made.
  zorn::set_d3d_device(nullptr);
  EXPECT_FALSE(Renderer()->CreateDeviceObjects());
  EXPECT_FALSE(Renderer()->LoadTexture(u"Particles/spark.png"));
  zorn::set_d3d_device(m_device.get());
}

TEST_F(ParticleRendererTest, CamerasHandTheirQueuesToTheRenderer) {
  const boost::shared_ptr<ParticleSystem> system = WithParticles("spark.xml", 2);
  const boost::shared_ptr<zorn::camera> camera = Camera();
  camera->queue_particle_system(system);
  m_device.ClearCalls();
  camera->render_particles();
  EXPECT_EQ(m_device.Calls("DrawPrimitive"), std::vector<std::string>{"DrawPrimitive(4,0,4)"});
  EXPECT_TRUE(camera->queued_particle_systems().empty());
  // Without the renderer the queue is only emptied.
  ParticleRenderer::DestroyInstance();
  camera->queue_particle_system(boost::weak_ptr<ParticleSystem>());
  m_device.ClearCalls();
  camera->render_particles();
  EXPECT_TRUE(m_device.Calls("DrawPrimitive").empty());
}

}  // namespace

namespace {

// The demo folder's effects, loaded as the start-up load does, on the null device.
class DemoParticlesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char* cwd = getcwd(nullptr, 0);
    m_previous = cwd ? cwd : "/";
    free(cwd);
    ASSERT_EQ(chdir((std::string(vantrelltest::SourceDir()) + "/demo").c_str()), 0);
    cArchiveSystem::Shutdown();
    xSeedParticleRandom(7);
    zorn::resource_holder::recreate_all();
    ASSERT_TRUE(ParticleRenderer::GetInstance()->CreateDeviceObjects());
  }
  void TearDown() override {
    ParticleRenderer::DestroyInstance();
    zorn::resource_holder::release_all();
    cArchiveSystem::Shutdown();
    EXPECT_EQ(chdir(m_previous.c_str()), 0);
  }

  std::string m_previous;
  zorntest::PublishedFacts m_facts{11};
  zorntest::NullDevice m_device{1024, 768};
};

TEST_F(DemoParticlesTest, TheDemoEffectsLoadRunAndDraw) {
  xLoadParticleDirectory(u"Assets/Particles");
  ParticleRenderer* renderer = ParticleRenderer::GetInstance();
  struct Case {
    const char16_t* name;
    std::function<bool(const ParticleDescription&)> holds;
  } cases[] = {
      {u"sparks.xml",
       [](const ParticleDescription& d) {
         return d.additiveBlend && d.gravity.y < 0 && d.collisionPlanes.size() == 1 &&
                d.collisionPlanes[0]->result == CollisionPlane::Bounce && d.numFrames == 1 &&
                d.texture == cString(u"Assets/Particles/spark.png");
       }},
      {u"smoke.xml",
       [](const ParticleDescription& d) {
         return !d.additiveBlend && d.animateColor && d.animateSize && d.numFrames == 16 &&
                d.prepopulate && d.texture == cString(u"Assets/Particles/smoke.png");
       }},
      {u"spiral.xml",
       [](const ParticleDescription& d) {
         return d.spiral && d.spiralCycles > 0 &&
                d.texture == cString(u"Assets/Particles/glow.png");
       }},
  };
  Systems systems;
  for (const Case& c : cases) {
    const boost::shared_ptr<ParticleDescription> d = renderer->GetDescription(c.name);
    ASSERT_TRUE(d) << cString(c.name);
    EXPECT_TRUE(c.holds(*d)) << cString(c.name);
    systems.push_back(renderer->CreateParticleSystem(c.name));
    ASSERT_FALSE(systems.back().expired());
    EXPECT_FALSE(systems.back().lock()->finished) << cString(c.name);
  }
  // Three seconds at 60 frames a second: every effect keeps particles, no spark stays
  // below the floor, and all draw.
  const uint32_t start = systems[0].lock()->startTime;
  cDebugOutputCapture capture;
  for (uint32_t frame = 1; frame <= 180; ++frame) {
    renderer->BeginFrame();
    renderer->UpdateSystems(systems, start + frame * 16);
  }
  for (const auto& entry : systems) EXPECT_GT(entry.lock()->liveCount, 0u);
  const boost::shared_ptr<ParticleSystem> sparks = systems[0].lock();
  for (const Particle* p = sparks->GetActiveList(); p; p = p->next) {
    EXPECT_GT(sparks->emitterPosition.y + p->position.y, -61.0f);
  }
  m_device.ClearCalls();
  renderer->Render(systems, zorn::create_camera(vector3f(0, 0, -300), vector3f(0, 0, 0),
                                                vector3f(0, 1, 0), 1.0f, 1000.0f, true));
  // One draw per texture at least; the sparks' trails fill more than one buffer.
  EXPECT_GE(m_device.Calls("DrawPrimitive").size(), 3u);
  // Well inside a frame's bounds.
  EXPECT_FALSE(capture.Contains("cut")) << capture.GetText();
}

}  // namespace
