/*
 * Runs one effect on a fixed pool of particles that two linked lists share, live ones in
 * activeList and retired ones in freeList. Restart reserves the pool, sets the clock and counts
 * and builds the controllers; until it has succeeded once, finished stays true and Update does
 * nothing. Update first runs a pending Prepopulate, then Advance, which ages the system, retires,
 * respawns and releases particles and moves them through UpdateParticle within a work budget. The
 * pool sizes of all systems are summed in one shared count, which Restart and the destructor keep
 * correct.
 */
#include "render2d/ParticleSystem.h"

#include <algorithm>
#include <cmath>

#include "foundation/Debug.h"
#include "foundation/Timer.h"
#include "render2d/ParticleRandom.h"
#include "render2d/ParticleRenderer.h"

using orin::math::vector3f;
using orin::math::vector4f;

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kHalfPi = 1.5707964f;
// Simulated milliseconds between prepopulation steps: a life of 1000 ms takes 63 steps, at offsets
// 0 to 992.
constexpr uint32_t kPrepopulationStep = 16;

// The pools of every system together (main thread only).
int64_t g_pooledParticles = 0;

// rand / 32767, the fraction every draw is made of.
float Fraction() { return static_cast<float>(xParticleRand()) / float(kParticleRandMax); }

float SignedUnit() { return 2.0f * Fraction() - 1.0f; }

float Length(const vector3f& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// Not-a-number (an infinite spread can make one) counts as 0.
float Clamp01(float value) { return value > 0.0f ? std::min(value, 1.0f) : 0.0f; }

// Milliseconds between releases: 0 (and a negative value) count as 1.
int64_t ReleaseInterval(const ParticleDescription& d) {
  // Never 0, because GetPoolSize divides by it.
  return d.releaseInterval > 0 ? d.releaseInterval : 1;
}

// The particle of the given age (a difference of unsigned times) has outlived its life.
bool Expired(uint32_t particleAge, int32_t lifeCycle) {
  // The age is widened so that a negative lifeCycle compares as a signed number and expires at
  // once. With a life of 1000 a particle still lives at age 1000 and expires at 1001.
  return static_cast<int64_t>(particleAge) > lifeCycle;
}

}  // namespace

float xRandomRange(float a, float b) {
  return static_cast<float>(a + (b - a) * (xParticleRand() / double(kParticleRandMax)));
}

vector3f xRandomInCube() {
  // Drawn into locals so that x, y and z take the generator's numbers in a fixed order; the
  // evaluation order of constructor arguments is unspecified.
  const float x = SignedUnit();
  const float y = SignedUnit();
  const float z = SignedUnit();
  return vector3f(x, y, z);
}

vector3f xRandomUnitVector() {
  const vector3f v = xRandomInCube();
  return v / Length(v);
}

vector3f xRandomPlanarUnitVector(bool x, bool y, bool z) {
  vector3f v;
  const bool axes[3] = {x, y, z};
  for (int i = 0; i < 3; ++i) {
    if (!axes[i]) continue;
    // An enabled axis never stays at 0, so one enabled axis is enough to make the length below
    // positive.
    float component = 0.0f;
    while (component == 0.0f) component = SignedUnit();
    v.set(i, component);
  }
  const float length = Length(v);
  // Without an enabled axis the length is 0, and the zero vector is returned undivided to avoid
  // NaN.
  return length > 0.0f ? v / length : v;
}

vector3f xRandomInPlanarDisc(bool x, bool y, bool z) {
  const vector3f direction = xRandomPlanarUnitVector(x, y, z);
  // A uniform fraction of the radius puts points more densely near the centre than at the rim.
  return direction * Fraction();
}

vector4f xGetParticleDrawColour(const Particle& p) {
  return vector4f(Clamp01(p.colour.x * p.colourScale.x), Clamp01(p.colour.y * p.colourScale.y),
                  Clamp01(p.colour.z * p.colourScale.z), Clamp01(p.colour.w * p.colourScale.w));
}

int32_t xClassifyPointToPlane(const vector3f& point, const CollisionPlane& plane) {
  // For normal (0, 1, 0) and a plane through the origin, a point at y = -2 gives d = 2 and answers
  // 1, behind; a point at y = 2 gives d = -2 and answers 0.
  const float d = plane.normal.dot(plane.point - point);
  if (d < -0.001f) return 0;
  if (d > 0.001f) return 1;
  return 2;
}

ParticleSystem::ParticleSystem(const boost::shared_ptr<ParticleDescription>& from)
    : description(from) {
  stencil.readMask = 0;
  if (!description) return;
  // Both are set before Restart, which starts the offset animation from emitterOffset.
  emitterPosition = description->position;
  emitterOffset = vector3f(0, 0, 0);
  Restart();
}

// Gives this pool's share back to the common limit; it is 0 if no Restart succeeded.
ParticleSystem::~ParticleSystem() { g_pooledParticles -= m_poolSize; }

int64_t ParticleSystem::GetPooledParticles() { return g_pooledParticles; }

// Reuses retired slots before making new ones. The lists hold raw pointers into m_slots, so the
// vector must never grow past its reserved room.
Particle* ParticleSystem::TakeSlot() {
  if (Particle* p = freeList) {
    freeList = p->next;
    return p;
  }
  if (m_slots.size() >= m_poolSize) return nullptr;
  m_slots.emplace_back();  // inside the room Restart made: no slot moves
  return &m_slots.back();
}

int64_t ParticleSystem::GetPoolSize() const {
  if (!description) return 0;
  const ParticleDescription& d = *description;
  int64_t n = d.maxParticles;
  if (d.totalParticles > 0 && n < d.totalParticles) n = d.totalParticles;
  if (d.numToRelease > 0) {
    // The particles alive at once in steady release: 2 released every 100 ms with a life of 1000
    // ms need 20 slots, so a maximum of 500 shrinks to 20. The product is 64-bit so that it cannot
    // overflow. A result of 0, as when the life is shorter than the interval, leaves n as it was.
    const int64_t r = int64_t(d.numToRelease) * d.lifeCycle / ReleaseInterval(d);
    if (r > 0 && r < n) n = r;
  }
  return n;
}

bool ParticleSystem::Restart() {
  if (!description) return false;
  const ParticleDescription& d = *description;
  const boost::shared_ptr<ParticleTexture> loaded =
      ParticleRenderer::GetInstance()->LoadTexture(d.texture);
  if (!loaded) return false;
  texture = loaded;

  const int64_t wanted = GetPoolSize();
  int64_t size = std::min<int64_t>(std::max<int64_t>(wanted, 0), kMaxParticlePool);
  // Each cut is reported the first time it cuts this system's pool.
  if (size != wanted && !m_poolCutReported) {
    m_poolCutReported = true;
    xDebugPrintf("particle system %s: a pool of %lld particles is cut to %lld\n",
                 d.name.ToUTF8().c_str(), static_cast<long long>(wanted),
                 static_cast<long long>(size));
  }
  // This system's old pool is about to be replaced, so it does not count against the new one. If
  // others hold 2,090,000 of the 2,097,152, a request for 10,000 is cut to 7,152.
  const int64_t others = g_pooledParticles - m_poolSize;
  if (size > kMaxParticlesPooled - others) {
    if (!m_pooledCutReported) {
      m_pooledCutReported = true;
      xDebugPrintf(
          "particle system %s: a pool of %lld particles is cut to %lld; other systems hold "
          "%lld\n",
          d.name.ToUTF8().c_str(), static_cast<long long>(size),
          static_cast<long long>(kMaxParticlesPooled - others), static_cast<long long>(others));
    }
    size = kMaxParticlesPooled - others;
  }
  // Room for the pool; its slots are made as releases first need them.
  std::vector<Particle> slots;
  // Reserving in a local vector leaves the old pool and the shared count intact if the allocation
  // throws.
  slots.reserve(static_cast<size_t>(size));
  m_slots.swap(slots);
  m_poolSize = static_cast<uint32_t>(size);
  g_pooledParticles = others + size;
  // Both lists still point into the old slots, which are freed when this method returns, so they
  // must be emptied here.
  activeList = nullptr;
  freeList = nullptr;

  finished = false;
  emissionEnabled = true;
  prepopulatePending = d.prepopulate;
  startTime = static_cast<uint32_t>(xGetGameClock().GetTime());
  age = 0;
  lastReleaseAge = 0;
  emittedCount = 0;
  liveCount = 0;
  positionVariation = d.offsetVariation;

  const uint32_t life = static_cast<uint32_t>(d.lifeCycle);
  const uint32_t animationStart = static_cast<uint32_t>(d.animationStart);
  if (d.circle) {
    circleController.reset(
        new cCircleController3D(0, life, vector3f(0, 0, 0), d.circleRadius, d.circleCycles));
  }
  if (d.spiral) {
    spiralController.reset(new cSpiralController3D(0, life, vector3f(0, 0, 0), d.spiralHeight,
                                                   d.spiralStartRadius, d.spiralEndRadius,
                                                   d.spiralCycles));
  }
  if (d.animateColor) {
    colourController.reset(
        new cLinearControllerRGBA(animationStart, life, d.colour, d.rgbaTargetColor));
  }
  if (d.animateSize) {
    sizeController.reset(new cLinearController1D(animationStart, life, d.size, d.targetSize));
  }
  if (d.animatePosition) {
    const uint32_t from = static_cast<uint32_t>(d.animatePositionStart);
    const uint32_t to = static_cast<uint32_t>(d.animatePositionEnd);
    // Without a movement no controller is made, and Advance then leaves emitterOffset to whoever
    // else sets it.
    if (d.animatedPosition != vector3f(0, 0, 0)) {
      offsetController.reset(
          new cLinearController3D(from, to, emitterOffset, emitterOffset + d.animatedPosition));
    }
    if (positionVariation != d.animatedPositionVariation) {
      variationController.reset(
          new cLinearController1D(from, to, positionVariation, d.animatedPositionVariation));
    }
  }
  return true;
}

void ParticleSystem::SetStencilFunction(int32_t function, int32_t readMask) {
  stencil.compareFunc = static_cast<stencil_func::Enum>(function);
  stencil.readMask = static_cast<uint32_t>(readMask);
}

int32_t ParticleSystem::GetFramesPerRow() const {
  switch (description ? description->numFrames : 1) {
    case 1:
      return 1;
    case 4:
      return 2;
    case 16:
      return 4;
    case 64:
      return 8;
    default:
      if (xFirstTelling(m_toldFrames)) {
        xAssertFailed("0",
                      "ERROR: frame count for animated particle is an illegal value! Must be a "
                      "power of 2 squared. (ie 1, 4, 16 or 64)");
      }
      return 1;
  }
}

int64_t ParticleSystem::Prepopulate(int64_t limit) {
  // Cleared first, so that it runs once per Restart even when the life is 0 or the work is cut.
  prepopulatePending = false;
  int32_t life = description->lifeCycle;
  if (life > kMaxPrepopulationMS) {
    xDebugPrintf("particle system %s: prepopulation of a %d ms life is cut to %d ms\n",
                 description->name.ToUTF8().c_str(), life, kMaxPrepopulationMS);
    life = kMaxPrepopulationMS;
  }
  if (life <= 0) return 0;
  const uint32_t simulated = static_cast<uint32_t>(life);
  // Moves the start into the past so that the simulated life ends at the original start: with a
  // start of 5000 and a life of 1000, the steps run from 4000 to 4992. Wrapping below 0 is
  // harmless, since only unsigned differences from startTime are used.
  startTime -= simulated;
  const int64_t own = std::min(limit, kMaxParticlePrepopulationWork);
  int64_t work = 0;
  uint32_t offset = 0;
  // A step cut short by what is left stops the prepopulation there.
  bool stepCut = false;
  while (offset < simulated && work < own && !stepCut) {
    const int64_t left = own - work;
    work += Advance(startTime + offset, left, &stepCut);
    // A step that hit only the per-update bound does not stop the loop; one that ran out of the
    // remaining budget does.
    stepCut = stepCut && left < kMaxParticleUpdateWork;
    offset += kPrepopulationStep;
  }
  // Steps left out, or the last one cut short, are the caller's doing when its bound is
  // the tighter one.
  m_lastCutByBound = (offset < simulated || stepCut) && own < kMaxParticlePrepopulationWork;
  // Say the loop stops at offset 320 of 1000, its last step at age 304. Moving the start 680 ms
  // later makes an update at the original start time see age 320 and a step of 16 ms, where it
  // would otherwise take one jump of 696 ms.
  if (offset < simulated) {
    if (own == kMaxParticlePrepopulationWork) {
      xDebugPrintf(
          "particle system %s: prepopulation is cut after %u of %u ms (%lld particle "
          "steps)\n",
          description->name.ToUTF8().c_str(), offset, simulated, static_cast<long long>(work));
    }
    // The simulated part ends now: the next update follows on from its last step.
    startTime += simulated - offset;
  }
  return work;
}

uint32_t ParticleSystem::Update(uint32_t now, int64_t bound) {
  m_lastUpdateWork = 0;
  m_lastWork = 0;
  m_lastCutByBound = false;
  if (finished || !description) return 0;
  // With a bound of 0 the system still ages, retires and releases particles; only their movement
  // is withheld.
  bound = std::max<int64_t>(bound, 0);
  if (prepopulatePending) m_lastWork = Prepopulate(bound);
  const int64_t left = bound - m_lastWork;
  bool cut = false;
  m_lastUpdateWork = Advance(now, left, &cut);
  m_lastWork += m_lastUpdateWork;
  // Only ever raises the flag, because Prepopulate may already have set it.
  if (cut && left < kMaxParticleUpdateWork) m_lastCutByBound = true;
  return liveCount;
}

int64_t ParticleSystem::Advance(uint32_t now, int64_t limit, bool* cut) {
  const ParticleDescription& d = *description;
  const uint32_t previousAge = age;
  // The time since the previous Advance. It needs the old age, so it is taken before age is
  // overwritten.
  const uint32_t dt = now - startTime - age;
  age = now - startTime;
  // Evaluated before any release, so that particles spawned in this update start from the moved
  // offset.
  if (d.animatePosition && age > 0) {
    if (variationController) positionVariation = variationController->Evaluate(age);
    if (offsetController) emitterOffset = offsetController->Evaluate(age);
  }

  int32_t toRelease = 0;
  const bool totalReached = d.totalParticles != 0 && int64_t(emittedCount) >= d.totalParticles;
  // A full pool releases nothing and leaves lastReleaseAge alone, so a release that is overdue
  // happens in the first update that finds room.
  if (!totalReached && liveCount < m_poolSize) {
    // A previous age of 0 releases at once, which covers the first update after Restart. Otherwise
    // the interval must be exceeded: at 100 ms, with the last release at age 16 and 16 ms steps,
    // age 112 is too early and 128 releases. A long frame still releases a single batch.
    const bool due = previousAge == 0 || int64_t(age - lastReleaseAge) > ReleaseInterval(d);
    if (due) {
      lastReleaseAge = age;
      // The interval keeps running while emission is switched off.
      toRelease = emissionEnabled ? d.numToRelease : 0;
    }
  }
  const bool pastLifetime = d.lifetimeMS != 0 && int64_t(age) > d.lifetimeMS;
  if (pastLifetime) toRelease = 0;

  // Advancing a particle costs one and one more per plane.
  const int64_t advanceCost = 1 + int64_t(d.collisionPlanes.size());
  const int64_t own = std::min(limit, kMaxParticleUpdateWork);
  int64_t work = 0;
  int64_t skipped = 0;
  const auto advance = [&](Particle& p) {
    // The cost is the same for each particle, so after the first skip the rest of this update is
    // skipped too. With three planes the cost is 4, and a budget of 10 moves two particles.
    if (work + advanceCost > own) {
      ++skipped;
      return;
    }
    work += advanceCost;
    UpdateParticle(p, dt);
  };

  // link addresses the pointer that leads to the current particle, so a particle is unlinked
  // without tracking its predecessor.
  Particle** link = &activeList;
  while (Particle* p = *link) {
    if (Expired(age - p->birthAge, d.lifeCycle)) {
      if (toRelease <= 0) {
        *link = p->next;
        // Overwrites p->next, so the list must already have been joined past p. link stays put, as
        // it now leads to the following particle.
        p->next = freeList;
        freeList = p;
        --liveCount;
        continue;
      }
      // An expired particle is reborn in its place in the list while releases are pending, so
      // liveCount does not change.
      SpawnParticle(*p);
      ++emittedCount;
      --toRelease;
    }
    if (age > 0) advance(*p);
    link = &p->next;
  }

  // Only into free slots of the pool Restart made: a description changed since may ask
  // for more.
  while (toRelease > 0 && liveCount < m_poolSize) {
    Particle* p = TakeSlot();
    if (!p) break;
    // Added at the head after the walk above has ended, so that a new particle is not advanced
    // twice in one update.
    p->next = activeList;
    activeList = p;
    SpawnParticle(*p);
    ++emittedCount;
    --toRelease;
    advance(*p);
    ++liveCount;
  }
  *cut = skipped > 0;
  if (skipped > 0 && own == kMaxParticleUpdateWork && !m_updateCutReported) {
    m_updateCutReported = true;
    xDebugPrintf(
        "particle system %s: an update is cut at %lld particle steps; %lld of %u "
        "particles keep their place\n",
        d.name.ToUTF8().c_str(), static_cast<long long>(kMaxParticleUpdateWork),
        static_cast<long long>(skipped), liveCount);
  }

  // Only a lifetime ends a system, once its last particle has gone; one that has merely reached
  // totalParticles stays unfinished.
  if (pastLifetime && liveCount == 0) finished = true;
  return work;
}

void ParticleSystem::SpawnParticle(Particle& p) {
  const ParticleDescription& d = *description;
  p.birthAge = age;
  p.position = emitterOffset;
  p.colour = d.colour;
  // A variation of 0.2 gives a factor from 0.8 to 1.2. The product with the colour may exceed 1,
  // and xGetParticleDrawColour clamps it.
  p.colourScale.x = 1.0f + xRandomRange(-d.colourVariation.x, d.colourVariation.x);
  p.colourScale.y = 1.0f + xRandomRange(-d.colourVariation.y, d.colourVariation.y);
  p.colourScale.z = 1.0f + xRandomRange(-d.colourVariation.z, d.colourVariation.z);
  p.colourScale.w = 1.0f + xRandomRange(-d.colourVariation.w, d.colourVariation.w);
  p.size = d.size;
  p.velocity = d.velocity;
  p.angularVelocity = d.angularVelocity;
  if (d.angularVelocityVariation != 0.0f) {
    p.angularVelocity += xRandomRange(-d.angularVelocityVariation, d.angularVelocityVariation);
  }
  // A particle that does not spin starts upright at angle 0 and draws no random number.
  p.angle = p.angularVelocity != 0.0f ? xRandomRange(0.0f, kTwoPi) : 0.0f;
  if (d.velocityVariation != 0.0f) {
    const vector3f direction =
        d.velocityPlanar
            ? xRandomPlanarUnitVector(d.velocityPlanarX, d.velocityPlanarY, d.velocityPlanarZ)
            : xRandomUnitVector();
    p.velocity += direction * d.velocityVariation;
  }
  if (positionVariation != 0.0f) {
    vector3f direction;
    if (d.positionPlanar) {
      direction =
          d.perimeterPosition
              ? xRandomPlanarUnitVector(d.positionPlanarX, d.positionPlanarY, d.positionPlanarZ)
              : xRandomInPlanarDisc(d.positionPlanarX, d.positionPlanarY, d.positionPlanarZ);
    } else {
      direction = d.perimeterPosition ? xRandomUnitVector() : xRandomInCube();
    }
    // A variation of 0.5 spreads over 50 units: with perimeterPosition outside the planar case,
    // exactly 50 from the offset, otherwise up to 50 along each axis.
    p.position += direction * (positionVariation * 100.0f);
  }
  p.previousPosition = p.position;
  p.recycled = false;
  if (d.spiral && spiralController) {
    p.position += spiralController->Evaluate(0);
  } else if (d.circle && circleController) {
    p.position += circleController->Evaluate(0);
  }
}

void ParticleSystem::UpdateParticle(Particle& p, uint32_t dt) {
  const ParticleDescription& d = *description;
  const float s = static_cast<float>(dt) * 0.001f;
  const uint32_t a = age - p.birthAge;

  p.previousPosition = p.position;
  // On a spiral or circle the controller's value is added to the last position as a step;
  // velocity, gravity and wind do not move the particle.
  if (d.spiral && spiralController) {
    p.position = p.previousPosition + spiralController->Evaluate(a);
  } else if (d.circle && circleController) {
    p.position = p.previousPosition + circleController->Evaluate(a);
  } else {
    p.velocity += d.gravity * s;
    // Resistance closes the fraction s of the gap to the wind's velocity, or to rest without wind:
    // a step of 100 ms removes a tenth of it. Wind has no effect unless resistance is on.
    if (d.resistance) {
      if (d.wind) {
        const vector3f wind = ParticleRenderer::GetInstance()->GetWind();
        p.velocity += (wind - p.velocity) * s;
      } else {
        p.velocity -= p.velocity * s;
      }
    }
    // Velocity is per 1/60 s: a velocity of 2 over 16 ms moves 2 x 0.016 x 60 = 1.92 units.
    p.position += p.velocity * (s * 60.0f);
  }

  const bool animating = int64_t(a) >= d.animationStart;
  p.colour = colourController && animating ? colourController->Evaluate(a) : d.colour;
  p.size = sizeController && animating ? sizeController->Evaluate(a) : d.size;

  // Velocity along +y gives angle 0 and along +x a quarter turn; z plays no part. Without movement
  // in x and y the direction is undefined, so the particle keeps its angle and spins as usual.
  if (d.followVelocity && (p.velocity.x != 0.0f || p.velocity.y != 0.0f)) {
    p.angle = std::atan2(p.velocity.y, -p.velocity.x) - kHalfPi;
  } else {
    p.angle += p.angularVelocity * s;
    p.angularVelocity *= 1.0f - d.angularVelocityDrag * s;
  }

  // A frame count of 0 or less counts as 1: fmod by 0 gives NaN.
  const float frames = d.numFrames > 0 ? static_cast<float>(d.numFrames) : 1.0f;
  // The counter keeps its fraction between updates: at 10 fps a 16 ms step adds 0.16, and with 16
  // frames 15.9 wraps to 0.06.
  p.frame = std::fmod(p.frame + d.fps * s, frames);

  for (const boost::shared_ptr<CollisionPlane>& plane : d.collisionPlanes) {
    // Particle positions are relative to the emitter, so its position is added before the test
    // against the plane. A point within the tolerance of the plane does not collide.
    if (!plane || xClassifyPointToPlane(emitterPosition + p.position, *plane) != 1) continue;
    switch (plane->result) {
      case CollisionPlane::Bounce: {
        // Going back to the last position takes the particle out from behind the plane, and any
        // later plane is tested against that restored position.
        p.position = p.previousPosition;
        const float along = p.velocity.dot(plane->normal);
        // Removes the part along the normal, then adds it back reversed and scaled. With a unit
        // normal (0, 1, 0) and factor 0.5, velocity (3, -4, 0) gives along = -4 and becomes (3, 2,
        // 0).
        p.velocity =
            p.velocity - plane->normal * along - plane->normal * (along * plane->bounceFactor);
        break;
      }
      case CollisionPlane::Stick:
        p.position = p.previousPosition;
        // Gravity still adds velocity in later updates; the plane then stops the particle again.
        p.velocity = vector3f(0, 0, 0);
        break;
      default:
        p.recycled = true;
        break;
    }
  }
}
