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

  zorntest::ScratchFolder folder;
  zorntest::PublishedFacts facts{11};  // 1024 x 768
  zorntest::NullDevice device{1024, 768};
};

}  // namespace particletest
