// The particle renderer on the OpenGL backend, headless: particles are read back where
// the camera puts them, blended as their descriptions say.

#include <gtest/gtest.h>

#include <memory>

#include "render2d/ParticleRandom.h"
#include "render2d/ParticleRenderer.h"
#include "tests/compat/d3d9/GLDeviceFixture.h"
#include "tests/render2d/SpriteTestSupport.h"
#include "tests/zorn/ZornTestSupport.h"
#include "zorn/GraphicsGlobals.h"
#include "zorn/camera.h"
#include "zorn/resource_holder.h"

namespace {

using orin::math::vector3f;
using orin::math::vector4f;
using testing_d3d9::Near;

constexpr uint32_t kBlack = 0xFF000000u;

class ParticleRendererGLTest : public testing_d3d9::GLDeviceFixture {
 protected:
  void SetUp() override {
    GLDeviceFixture::SetUp();
    zorn::set_d3d_device(m_device);
    zorntest::WriteFile("Particles/spark.png", zorntest::Png(16, 16, 0xFFFFFFFFu));
    zorntest::WriteFile("Assets/Shaders/Shared/particle.fx",
                        "effect 1\ntechnique level_sm20 program=particle_billboard passes=1\n");
    xSeedParticleRandom(1);
    zorn::resource_holder::recreate_all();
    ASSERT_TRUE(ParticleRenderer::GetInstance()->CreateDeviceObjects());
  }
  void TearDown() override {
    ParticleRenderer::DestroyInstance();
    zorn::resource_holder::release_all();
    zorn::set_d3d_device(nullptr);
    GLDeviceFixture::TearDown();
  }

  // One still particle of the colour at the emitter position, size x 80 units wide.
  boost::shared_ptr<ParticleSystem> Particle(const char* name, const vector3f& at,
                                             const vector4f& colour, bool additive,
                                             float size = 0.1f) {
    zorntest::WriteFile(
        std::string("Particles/") + name,
        "<Particle texture=\"spark.png\"><Number max=\"1\" release=\"1\" life=\"100000\"/>"
        "</Particle>");
    ParticleRenderer* renderer = ParticleRenderer::GetInstance();
    EXPECT_TRUE(renderer->LoadParticleFile(cString((std::string("Particles/") + name).c_str())));
    boost::shared_ptr<ParticleDescription> d = renderer->GetDescription(cString(name));
    d->position = at;
    d->colour = colour;
    d->colourVariation = vector4f(0, 0, 0, 0);
    d->additiveBlend = additive;
    d->size = size;
    boost::shared_ptr<ParticleSystem> system = renderer->CreateParticleSystem(cString(name)).lock();
    system->Update(system->startTime);
    return system;
  }

  // A frame with the systems drawn through a camera's queue.
  std::vector<uint32_t> Draw(const std::vector<boost::shared_ptr<ParticleSystem>>& systems,
                             const boost::shared_ptr<zorn::camera>& camera) {
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlack, 1.0f, 0);
    m_device->BeginScene();
    m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    m_device->SetRenderState(D3DRS_LIGHTING, FALSE);
    for (const auto& system : systems) camera->queue_particle_system(system);
    camera->render_particles();
    m_device->EndScene();
    return ReadBackBuffer();
  }

  zorntest::ScratchFolder m_folder;
  spritetest::ScreenFacts m_facts{int(kWidth), int(kHeight)};
};

TEST_F(ParticleRendererGLTest, AnOrthographicCameraPutsParticlesAtTheirWorldPositions) {
  // World units are pixels, the origin at the centre, y up.
  const boost::shared_ptr<zorn::camera> camera = zorn::create_camera(
      vector3f(0, 0, -100), vector3f(0, 0, 0), vector3f(0, 1, 0), 1.0f, 1000.0f, false);
  const auto white = Particle("white.xml", vector3f(16, 8, 0), vector4f(1, 1, 1, 1), true);
  const auto red = Particle("red.xml", vector3f(-16, -8, 0), vector4f(1, 0, 0, 1), false);
  const std::vector<uint32_t> pixels = Draw({white, red}, camera);
  EXPECT_TRUE(Near(Pixel(pixels, 48, 16), 0xFFFFFFFFu)) << std::hex << Pixel(pixels, 48, 16);
  EXPECT_TRUE(Near(Pixel(pixels, 16, 32), 0xFFFF0000u)) << std::hex << Pixel(pixels, 16, 32);
  // 8 units wide: a pixel 3 away is inside, 6 away outside.
  EXPECT_TRUE(Near(Pixel(pixels, 45, 13), 0xFFFFFFFFu)) << std::hex << Pixel(pixels, 45, 13);
  EXPECT_EQ(Pixel(pixels, 54, 16), kBlack);
  EXPECT_EQ(Pixel(pixels, 48, 22), kBlack);
  EXPECT_EQ(Pixel(pixels, 32, 24), kBlack);
  EXPECT_EQ(Pixel(pixels, 16, 16), kBlack);
}

TEST_F(ParticleRendererGLTest, APerspectiveCameraShrinksDistantParticlesTowardsTheCentre) {
  const boost::shared_ptr<zorn::camera> camera = zorn::create_camera(
      vector3f(0, 0, -100), vector3f(0, 0, 0), vector3f(0, 1, 0), 1.0f, 1000.0f, true);
  // At the target's depth, and behind it along the same line of sight, twice as far.
  const auto nearer = Particle("near.xml", vector3f(20, 0, 0), vector4f(0, 1, 0, 1), true, 0.2f);
  const auto farther = Particle("far.xml", vector3f(60, 0, 200), vector4f(0, 0, 1, 1), true, 0.2f);
  const std::vector<uint32_t> pixels = Draw({nearer, farther}, camera);
  // Find the green and blue particles' columns along the centre row.
  int green = -1, blue = -1;
  for (UINT x = 0; x < kWidth; ++x) {
    const uint32_t pixel = Pixel(pixels, x, kHeight / 2);
    if ((pixel & 0x00FF00u) > 0x008000u && green < 0) green = int(x);
    if ((pixel & 0x0000FFu) > 0x000080u && blue < 0) blue = int(x);
  }
  ASSERT_GE(green, 0);
  ASSERT_GE(blue, 0);
  EXPECT_GT(green, int(kWidth / 2));  // +x is to the right
  EXPECT_NEAR(blue, green, 2);        // the same line of sight
  // A third as large at three times the distance.
  int greenWidth = 0, blueWidth = 0;
  for (UINT x = 0; x < kWidth; ++x) {
    const uint32_t pixel = Pixel(pixels, x, kHeight / 2);
    greenWidth += (pixel & 0x00FF00u) > 0x008000u;
    blueWidth += (pixel & 0x0000FFu) > 0x000080u;
  }
  EXPECT_GT(greenWidth, blueWidth);
}

}  // namespace
