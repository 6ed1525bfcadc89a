#pragma once
// The particle bench's scene, which the particle tests play as well: 20 seeded systems of
// 500 particles (half additive sparks, half alpha-blended smoke with a 4 x 4 frame sheet,
// one step each), prepopulated, on a 5 x 4 grid over a screen seen by a perspective
// camera; a heavier scene is that scene several times over, each copy on the same grid.

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <cstdint>
#include <vector>

#include "render2d/ParticleDescription.h"
#include "render2d/ParticleSystem.h"
#include "zorn/camera.h"

namespace particlebench {

constexpr int kSystems = 20;
constexpr int kParticlesPerSystem = 500;
constexpr uint32_t kFrameMs = 16;

// 25 particles at least every 80 ms (every 96 ms at 16 ms a frame) living 2 s: a full
// pool of 500 from the start.
inline boost::shared_ptr<ParticleDescription> Description(bool smoke, const cString& texture) {
  auto d = boost::make_shared<ParticleDescription>();
  d->texture = texture;
  d->name = smoke ? u"bench smoke" : u"bench sparks";
  d->maxParticles = kParticlesPerSystem;
  d->numToRelease = 25;
  d->releaseInterval = 80;
  d->lifeCycle = 2000;
  d->prepopulate = true;
  d->size = smoke ? 0.4f : 0.2f;
  d->colour = smoke ? orin::math::vector4f(0.6f, 0.6f, 0.65f, 0.5f)
                    : orin::math::vector4f(1.0f, 0.8f, 0.4f, 1.0f);
  d->colourVariation = orin::math::vector4f(0.1f, 0.1f, 0.1f, 0.2f);
  d->velocity = orin::math::vector3f(0.0f, smoke ? 0.5f : 2.0f, 0.0f);
  d->velocityVariation = smoke ? 0.3f : 1.5f;
  d->gravity = orin::math::vector3f(0.0f, smoke ? 0.2f : -3.0f, 0.0f);
  d->offsetVariation = 0.1f;
  d->additiveBlend = !smoke;
  d->animateColor = true;
  d->rgbaTargetColor = orin::math::vector4f(d->colour.x, d->colour.y, d->colour.z, 0.0f);
  d->animateSize = smoke;
  d->targetSize = smoke ? 1.0f : d->size;
  d->angularVelocity = smoke ? 0.5f : 0.0f;
  d->angularVelocityVariation = smoke ? 0.5f : 0.0f;
  d->numFrames = smoke ? 16 : 1;
  d->fps = 8.0f;
  return d;
}

// The scene `copies` times over: sparks and smoke alternating on a 5 x 4 grid.
struct Scene {
  std::vector<boost::shared_ptr<ParticleSystem>> owned;
  std::vector<boost::weak_ptr<ParticleSystem>> systems;

  // False when a system did not start (its texture missing).
  bool Make(int copies, const cString& sparkTexture, const cString& smokeTexture) {
    const boost::shared_ptr<ParticleDescription> kinds[2] = {Description(false, sparkTexture),
                                                             Description(true, smokeTexture)};
    for (int copy = 0; copy < copies; ++copy) {
      for (int i = 0; i < kSystems; ++i) {
        auto system = boost::make_shared<ParticleSystem>(kinds[i % 2]);
        if (system->finished) return false;
        system->emitterPosition = orin::math::vector3f(-480.0f + 240.0f * float(i % 5),
                                                       -270.0f + 180.0f * float(i / 5), 0.0f);
        owned.push_back(system);
        systems.push_back(system);
      }
    }
    return true;
  }
};

inline boost::shared_ptr<zorn::camera> Camera() {
  return zorn::create_camera(orin::math::vector3f(0, 0, -700), orin::math::vector3f(0, 0, 0),
                             orin::math::vector3f(0, 1, 0), 1.0f, 2000.0f, true);
}

}  // namespace particlebench
