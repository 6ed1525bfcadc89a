#pragma once
// Shared pieces of the particle tests: a scratch working folder with a particle texture,
// the null device installed with the renderer's device objects, particle files written
// from their elements, descriptions made in code, and the vertices the renderer wrote.

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <cstring>
#include <string>
#include <vector>

#include "render2d/ParticleRandom.h"
#include "render2d/ParticleRenderer.h"
#include "tests/zorn/ZornTestSupport.h"
#include "zorn/resource_holder.h"

namespace particletest {

// "Particles/<name>" with a "Particle" root of the texture and the elements given.
inline void WriteParticleFile(const std::string& name, const std::string& elements,
                              const std::string& rootAttributes = "texture=\"spark.png\"") {
  zorntest::WriteFile("Particles/" + name,
                      "<Particle " + rootAttributes + ">" + elements + "</Particle>");
}

// Every element of a particle file, each field away from its default, and the root's
// attributes that go with them.
constexpr const char* kEveryElement =
    R"(<Number max="40" release="3" interval="50" life="900" total="120" prepopulate="on"/>
       <Graphics size="0.5" r="1" g="0.5" b="0.25" a="0.75" rvar="0.1" gvar="0.2" bvar="0.3"
                 avar="0.4" blend="ALPHA"/>
       <Animation size="0.1" r="0" g="0" b="0" a="0" start="200"/>
       <Position x="1" y="2" z="3" var="0.05" perimeter="on" planar="on" planes="011"/>
       <AnimPosition x="4" y="5" z="6" var="0.5" start="100" end="700"/>
       <Velocity x="0.1" y="-0.2" z="0.3" var="0.4" planar="on" planes="110"/>
       <Shape steps="3"/>
       <Spiral height="2" startradius="1" endradius="3" cycles="4"/>
       <Circle radius="5" cycles="6"/>
       <Gravity x="0" y="-9.5" z="0"/>
       <Forces airresistance="on" wind="On"/>
       <AngularVelocity z="1.5" var="0.25" drag="0.125" follow_vel="on"/>
       <CycleFrame num_frames="16" fps="12"/>
       <Collision><Plane py="-1" ny="1" bouncefactor="0.5" result="stick"/></Collision>)";
constexpr const char* kEveryRootAttribute = R"(texture="spark.png" lifetime="5000" radius="7")";

// A description of the test texture, releasing one particle per update of a long life
// from a pool of 100, drawn as one step.
inline boost::shared_ptr<ParticleDescription> Description() {
  auto d = boost::make_shared<ParticleDescription>();
  d->name = u"test.xml";
  d->texture = u"Particles/spark.png";
  d->maxParticles = 100;
  d->numToRelease = 1;
  d->lifeCycle = 100000;
  d->colourVariation = orin::math::vector4f(0, 0, 0, 0);
  return d;
}

// The working folder with "Particles/spark.png" (white, 16 x 16), the null device and
// the renderer's device objects, a seeded generator; the renderer and the shaders'
// effects go at the end.
class ParticleWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    zorntest::WriteFile("Particles/spark.png", zorntest::Png(16, 16, 0xFFFFFFFFu));
    zorntest::WriteFile("Assets/Shaders/Shared/particle.fx",
                        "effect 1\ntechnique level_sm20 program=particle_billboard passes=1\n");
    xSeedParticleRandom(1);
    // Shaders cached by an earlier test compile again for this device.
    zorn::resource_holder::recreate_all();
    ASSERT_TRUE(Renderer()->CreateDeviceObjects());
  }
  void TearDown() override {
    ParticleRenderer::DestroyInstance();
    zorn::resource_holder::release_all();
  }
  static ParticleRenderer* Renderer() { return ParticleRenderer::GetInstance(); }

  // The quads of one of the ring's buffers: six vertices each.
  std::vector<ParticleVertex> Vertices(int32_t buffer, int32_t quads) {
    std::vector<ParticleVertex> vertices(size_t(quads) * 6);
    IDirect3DVertexBuffer9* ring = Renderer()->GetPlatform().GetVertexBuffer(buffer);
    void* data = nullptr;
    if (!ring || FAILED(ring->Lock(0, 0, &data, D3DLOCK_READONLY))) return {};
    std::memcpy(vertices.data(), data, vertices.size() * sizeof(ParticleVertex));
    ring->Unlock();
    return vertices;
  }

  zorntest::ScratchFolder m_folder;
  zorntest::PublishedFacts m_facts{11};  // 1024 x 768
  zorntest::NullDevice m_device{1024, 768};
};

}  // namespace particletest
