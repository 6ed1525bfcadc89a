#include "render2d/ParticleSystem.h"

#include <gtest/gtest.h>

#include <cmath>

#include "foundation/Debug.h"
#include "tests/render2d/ParticleTestSupport.h"

using orin::math::vector3f;
using orin::math::vector4f;

namespace {

class ParticleSystemTest : public particletest::ParticleWorld {
 protected:
  // A system of the description, started; times below are relative to its start.
  std::unique_ptr<ParticleSystem> Start(const boost::shared_ptr<ParticleDescription>& d) {
    std::unique_ptr<ParticleSystem> system(new ParticleSystem(d));
    EXPECT_FALSE(system->finished);
    return system;
  }
  static uint32_t At(const ParticleSystem& system, uint32_t ms) { return system.startTime + ms; }
  static std::vector<const Particle*> Live(const ParticleSystem& system) {
    std::vector<const Particle*> live;
    for (const Particle* p = system.GetActiveList(); p; p = p->next) live.push_back(p);
    return live;
  }
};

TEST_F(ParticleSystemTest, PoolSizeComesFromTheLimitsAndTheReleaseRate) {
  struct Case {
    int32_t max, total, release, interval, life;
    int64_t pool;
  } cases[] = {
      {20, 0, 2, 100, 500, 10},   // 2 x 500 / 100
      {5, 50, 0, 0, 0, 50},       // the total raises the maximum
      {20, 0, 2, 0, 5, 10},       // an interval of 0 counts as 1
      {20, 0, 2, -7, 5, 10},      // and so does a negative one
      {20, 0, 2, 100, 5000, 20},  // a rate above the maximum leaves it
      {20, 0, 2, 100, 10, 20},    // a rate of 0 leaves it too
  };
  for (const Case& c : cases) {
    auto d = particletest::Description();
    d->maxParticles = c.max;
    d->totalParticles = c.total;
    d->numToRelease = c.release;
    d->releaseInterval = c.interval;
    d->lifeCycle = c.life;
    ParticleSystem system(d);
    EXPECT_EQ(system.GetPoolSize(), c.pool) << c.max << " " << c.total << " " << c.interval;
    EXPECT_EQ(system.GetAllocatedPoolSize(), uint32_t(c.pool));
  }
}

TEST_F(ParticleSystemTest, PoolsFromDataAreCutToASaneSizeWithAReport) {
  struct Case {
    int32_t max;
    uint32_t pool;
  } cases[] = {{-5, 0}, {2000000000, uint32_t(kMaxParticlePool)}, {kMaxParticlePool, 65536}};
  for (const Case& c : cases) {
    auto d = particletest::Description();
    d->maxParticles = c.max;
    d->numToRelease = 0;
    cDebugOutputCapture capture;
    ParticleSystem system(d);
    EXPECT_FALSE(system.finished);
    EXPECT_EQ(system.GetAllocatedPoolSize(), c.pool) << c.max;
    EXPECT_EQ(capture.Contains("pool of"), c.max != kMaxParticlePool) << c.max;
  }
  // numToRelease x lifeCycle does not overflow.
  auto d = particletest::Description();
  d->maxParticles = 10;
  d->numToRelease = 2000000000;
  d->lifeCycle = 2000000000;
  EXPECT_EQ(ParticleSystem(d).GetPoolSize(), 10);
}

TEST_F(ParticleSystemTest, ThePoolsOfAllSystemsTogetherStayWithinTheirBound) {
  auto d = particletest::Description();
  d->maxParticles = kMaxParticlePool;
  d->numToRelease = 0;
  const int64_t before = ParticleSystem::GetPooledParticles();
  std::vector<std::unique_ptr<ParticleSystem>> systems;
  const int64_t room = kMaxParticlesPooled - before;
  for (int64_t i = 0; i < room / kMaxParticlePool; ++i) systems.push_back(Start(d));
  const int64_t rest = room % kMaxParticlePool;
  cDebugOutputCapture capture;
  std::unique_ptr<ParticleSystem> last = Start(d);
  EXPECT_EQ(last->GetAllocatedPoolSize(), uint32_t(rest));
  EXPECT_TRUE(capture.Contains("a pool of 65536 particles is cut to " + std::to_string(rest)));
  EXPECT_EQ(ParticleSystem::GetPooledParticles(), kMaxParticlesPooled);
  // A restart counts its own pool once; a system that ends gives its pool back.
  ASSERT_TRUE(systems[0]->Restart());
  EXPECT_EQ(systems[0]->GetAllocatedPoolSize(), uint32_t(kMaxParticlePool));
  systems.pop_back();
  ASSERT_TRUE(last->Restart());
  EXPECT_EQ(last->GetAllocatedPoolSize(), uint32_t(kMaxParticlePool));
  // Its slots are made as releases need them, all of them in time.
  d->numToRelease = kMaxParticlePool / 4;
  d->releaseInterval = 10;
  for (uint32_t t = 0; t <= 60; t += 20) last->Update(At(*last, t));
  EXPECT_EQ(last->liveCount, uint32_t(kMaxParticlePool));
  EXPECT_EQ(Live(*last).size(), size_t(kMaxParticlePool));
  systems.clear();
  last.reset();
  EXPECT_EQ(ParticleSystem::GetPooledParticles(), before);
}

TEST_F(ParticleSystemTest, ReleasesFollowTheIntervalFromTheFirstUpdateOn) {
  auto d = particletest::Description();
  d->releaseInterval = 100;
  auto system = Start(d);
  // The first update releases whatever the interval; then more than 100 ms must pass.
  const struct {
    uint32_t at, live;
  } steps[] = {{5, 1}, {50, 1}, {105, 1}, {106, 2}, {206, 2}, {207, 3}};
  for (const auto& step : steps) {
    EXPECT_EQ(system->Update(At(*system, step.at)), step.live) << step.at;
  }
  // An interval of 0 counts as 1: releases when more than 1 ms has passed.
  d->releaseInterval = 0;
  system = Start(d);
  EXPECT_EQ(system->Update(At(*system, 10)), 1u);
  EXPECT_EQ(system->Update(At(*system, 11)), 1u);
  EXPECT_EQ(system->Update(At(*system, 13)), 2u);
}

TEST_F(ParticleSystemTest, ADueReleaseWithEmissionOffMovesTheReleaseTimeOnly) {
  auto d = particletest::Description();
  d->releaseInterval = 100;
  auto system = Start(d);
  system->SetNewParticlesEnabled(false);
  EXPECT_EQ(system->Update(At(*system, 10)), 0u);
  EXPECT_EQ(system->lastReleaseAge, 10u);
  system->SetNewParticlesEnabled(true);
  EXPECT_EQ(system->Update(At(*system, 50)), 0u);  // 40 ms since that release
  EXPECT_EQ(system->Update(At(*system, 111)), 1u);
}

TEST_F(ParticleSystemTest, ALifetimeStopsReleasesAndFinishesOnceTheLastParticleHasGone) {
  auto d = particletest::Description();
  d->lifetimeMS = 1000;
  d->lifeCycle = 250;
  d->releaseInterval = 300;
  auto system = Start(d);
  const struct {
    uint32_t at, live, emitted;
    bool finished;
  } steps[] = {
      {1, 1, 1, false},    {302, 1, 2, false},   // the first expired: reused in place
      {603, 1, 3, false},  {1000, 1, 4, false},  // due at exactly 1000: released
      {1200, 1, 4, false},                       // past the lifetime: nothing more is released
      {1600, 0, 4, true},                        // and the last particle has gone
      {1700, 0, 4, true},
  };
  for (const auto& step : steps) {
    EXPECT_EQ(system->Update(At(*system, step.at)), step.live) << step.at;
    EXPECT_EQ(system->emittedCount, step.emitted) << step.at;
    EXPECT_EQ(system->finished, step.finished) << step.at;
  }
}

TEST_F(ParticleSystemTest, TheTotalLimitAppliesBeforeAReleaseNotPerParticle) {
  auto d = particletest::Description();
  d->totalParticles = 3;
  d->numToRelease = 2;
  d->releaseInterval = 10;
  auto system = Start(d);
  const uint32_t expected[] = {2, 4, 4, 4};
  uint32_t at = 1;
  for (uint32_t emitted : expected) {
    system->Update(At(*system, at));
    EXPECT_EQ(system->emittedCount, emitted) << at;
    at += 20;
  }
  EXPECT_EQ(system->liveCount, 4u);
}

TEST_F(ParticleSystemTest, ExpiredParticlesRetireUnlessAReleaseReusesThem) {
  auto d = particletest::Description();
  d->lifeCycle = 100;
  d->releaseInterval = 1000;
  d->numToRelease = 3;
  auto system = Start(d);
  EXPECT_EQ(system->Update(At(*system, 1)), 3u);
  EXPECT_EQ(system->Update(At(*system, 150)), 0u);  // all three retire
  EXPECT_EQ(system->Update(At(*system, 1002)), 3u);
  EXPECT_EQ(system->Update(At(*system, 1150)), 0u);
  // A due release takes the expired ones in place: the live count stays.
  d->releaseInterval = 50;
  system = Start(d);
  system->Update(At(*system, 1));
  const std::vector<const Particle*> before = Live(*system);
  EXPECT_EQ(system->Update(At(*system, 150)), 3u);
  EXPECT_EQ(Live(*system), before);
  EXPECT_EQ(system->emittedCount, 6u);
  for (const Particle* p : Live(*system)) EXPECT_EQ(p->birthAge, 150u);
}

TEST_F(ParticleSystemTest, ParticlesMoveSixtyTimesTheirVelocityPerSecond) {
  auto d = particletest::Description();
  d->releaseInterval = 100000;
  d->velocity = vector3f(1, 0, 0);
  auto system = Start(d);
  system->Update(At(*system, 0));
  for (uint32_t t = 100; t <= 1000; t += 100) system->Update(At(*system, t));
  ASSERT_EQ(system->liveCount, 1u);
  EXPECT_NEAR(system->GetActiveList()->position.x, 60.0f, 1e-3f);
  EXPECT_EQ(system->GetActiveList()->position.y, 0.0f);

  // Gravity adds to the velocity per second.
  d->velocity = vector3f(0, 0, 0);
  d->gravity = vector3f(0, -2, 0);
  system = Start(d);
  system->Update(At(*system, 0));
  system->Update(At(*system, 500));
  EXPECT_NEAR(system->GetActiveList()->velocity.y, -1.0f, 1e-5f);
  EXPECT_NEAR(system->GetActiveList()->position.y, -30.0f, 1e-3f);  // -1 x 0.5 x 60
}

TEST_F(ParticleSystemTest, OrientationFollowsTheVelocityInXAndYElseSpins) {
  auto d = particletest::Description();
  d->releaseInterval = 100000;
  d->followVelocity = true;
  d->angularVelocity = 2.0f;
  struct Case {
    vector3f velocity;
    float angle;  // after half a second
  } cases[] = {
      {vector3f(0, 1, 0), std::atan2(1.0f, -0.0f) - 1.5707964f},
      {vector3f(-1, 0, 0), std::atan2(0.0f, 1.0f) - 1.5707964f},
      {vector3f(0, 0, 3), -1.0f},  // only x and y count: it spins by 2 x 0.5 from its start
  };
  for (const Case& c : cases) {
    d->velocity = c.velocity;
    auto system = Start(d);
    system->Update(At(*system, 1));
    const float start = system->GetActiveList()->angle;
    system->Update(At(*system, 501));
    const float angle = system->GetActiveList()->angle;
    if (c.angle == -1.0f) {
      EXPECT_NEAR(angle, start + 1.0f, 1e-5f);
    } else {
      EXPECT_NEAR(angle, c.angle, 1e-5f) << c.velocity.x << "," << c.velocity.y;
    }
  }
}

TEST_F(ParticleSystemTest, PlanesBounceOrStopParticlesThatCrossThem) {
  // A floor at y = 0 facing up, hit by a particle falling at 1 unit per 1/60 s.
  struct Case {
    int32_t result;
    float bounceFactor;
    vector3f velocity;  // after the hit
  } cases[] = {
      {CollisionPlane::Bounce, 1.0f, vector3f(0.5f, 1, 0)},  // reflected
      {CollisionPlane::Bounce, 0.0f, vector3f(0.5f, 0, 0)},  // the normal part removed
      {CollisionPlane::Stick, 1.0f, vector3f(0, 0, 0)},
      {CollisionPlane::Recycle, 1.0f, vector3f(0.5f, -1, 0)},  // marked, moving on
  };
  for (const Case& c : cases) {
    auto d = particletest::Description();
    d->releaseInterval = 100000;
    d->position = vector3f(0, 0.5f, 0);  // the emitter, added when testing planes
    d->velocity = vector3f(0.5f, -1, 0);
    auto floor = boost::make_shared<CollisionPlane>();
    floor->normal = vector3f(0, 1, 0);
    floor->result = c.result;
    floor->bounceFactor = c.bounceFactor;
    d->collisionPlanes.push_back(floor);
    auto system = Start(d);
    system->Update(At(*system, 1));
    system->Update(At(*system, 17));  // moves 0.96 down: crosses the floor
    const Particle& p = *system->GetActiveList();
    EXPECT_NEAR(p.velocity.x, c.velocity.x, 1e-5f) << c.result << " " << c.bounceFactor;
    EXPECT_NEAR(p.velocity.y, c.velocity.y, 1e-5f) << c.result << " " << c.bounceFactor;
    EXPECT_EQ(p.recycled, c.result == CollisionPlane::Recycle);
    if (c.result != CollisionPlane::Recycle) {
      EXPECT_EQ(p.position, p.previousPosition);
    }
  }
  EXPECT_EQ(xClassifyPointToPlane(vector3f(0, 1, 0), CollisionPlane()), 2);
  CollisionPlane up;
  up.normal = vector3f(0, 1, 0);
  EXPECT_EQ(xClassifyPointToPlane(vector3f(0, 1, 0), up), 0);
  EXPECT_EQ(xClassifyPointToPlane(vector3f(0, -1, 0), up), 1);
  EXPECT_EQ(xClassifyPointToPlane(vector3f(0, -0.0005f, 0), up), 2);
}

TEST_F(ParticleSystemTest, ColourAndSizeAnimateOverAParticlesLifeFromTheirStart) {
  auto d = particletest::Description();
  d->releaseInterval = 100000;
  d->lifeCycle = 1000;
  d->animationStart = 200;
  d->size = 1.0f;
  d->targetSize = 3.0f;
  d->animateSize = true;
  d->colour = vector4f(1, 1, 1, 1);
  d->rgbaTargetColor = vector4f(0, 0.5f, 1, 0);
  d->animateColor = true;
  auto system = Start(d);
  system->Update(At(*system, 1));
  system->Update(At(*system, 101));  // age 100: before the start
  EXPECT_EQ(system->GetActiveList()->size, 1.0f);
  system->Update(At(*system, 601));  // age 600: half way from 200 to 1000
  const Particle& p = *system->GetActiveList();
  EXPECT_NEAR(p.size, 2.0f, 1e-5f);
  EXPECT_NEAR(p.colour.x, 0.5f, 1e-5f);
  EXPECT_NEAR(p.colour.y, 0.75f, 1e-5f);
  EXPECT_NEAR(p.colour.w, 0.5f, 1e-5f);
  // Drawn colour: colour x the scale drawn at release, clamped.
  Particle drawn;
  drawn.colour = vector4f(1, 0.5f, 0.25f, 1);
  drawn.colourScale = vector4f(1.5f, 1, 1, -1);
  EXPECT_EQ(xGetParticleDrawColour(drawn), vector4f(1, 0.5f, 0.25f, 0));
  drawn.colourScale = vector4f(std::nanf(""), 1, 1, 1);
  EXPECT_EQ(xGetParticleDrawColour(drawn).x, 0.0f);
}

TEST_F(ParticleSystemTest, TheTextureFrameCyclesAndABadFrameCountStaysANumber) {
  struct Case {
    int32_t frames;
    float fps;
    float frame;  // after 1.5 s
  } cases[] = {{16, 10, 15}, {4, 10, 3}, {1, 10, 0}, {0, 10, 0}, {-4, 10, 0}};
  for (const Case& c : cases) {
    auto d = particletest::Description();
    d->releaseInterval = 100000;
    d->numFrames = c.frames;
    d->fps = c.fps;
    auto system = Start(d);
    system->Update(At(*system, 0));
    system->Update(At(*system, 1500));
    const float frame = system->GetActiveList()->frame;
    EXPECT_FALSE(std::isnan(frame)) << c.frames;
    EXPECT_NEAR(frame, c.frame, 1e-3f) << c.frames;
  }
  const struct {
    int32_t frames, perRow;
    bool asserts;
  } rows[] = {{1, 1, false}, {4, 2, false}, {16, 4, false}, {64, 8, false},
              {0, 1, true},  {3, 1, true},  {-16, 1, true}};
  for (const auto& row : rows) {
    auto d = particletest::Description();
    d->numFrames = row.frames;
    ParticleSystem system(d);
    cDebugOutputCapture capture;
    // Asked at every draw: an illegal count is said once for the system.
    for (int frame = 0; frame < 100; ++frame)
      EXPECT_EQ(system.GetFramesPerRow(), row.perRow) << row.frames;
    EXPECT_EQ(capture.CountAsserts(), row.asserts ? 1 : 0) << row.frames;
  }
}

TEST_F(ParticleSystemTest, PrepopulationSimulatesOneLifeInSixteenMillisecondSteps) {
  auto d = particletest::Description();
  d->prepopulate = true;
  d->lifeCycle = 1000;
  d->maxParticles = 1000;
  d->releaseInterval = 0;  // one release per internal update
  auto system = Start(d);
  const uint32_t started = system->startTime;
  EXPECT_TRUE(system->prepopulatePending);
  system->Update(started);
  // 63 internal updates (ages 0, 16, ..., 992), then the real one at age 1000.
  EXPECT_EQ(system->startTime, started - 1000u);
  EXPECT_EQ(system->age, 1000u);
  EXPECT_EQ(system->emittedCount, 64u);
  EXPECT_FALSE(system->prepopulatePending);

  // A huge life is simulated for at most a minute, with a report.
  d->lifeCycle = 1000000000;
  d->maxParticles = 10000;
  system = Start(d);
  cDebugOutputCapture capture;
  system->Update(system->startTime);
  EXPECT_TRUE(capture.Contains("prepopulation of a 1000000000 ms life is cut to 60000 ms"));
  EXPECT_EQ(system->emittedCount, 3751u);  // 3,750 steps and the real update
}

// Many planes that every particle stays in front of: each advanced particle tests all.
void AddPlanes(ParticleDescription& d, int count) {
  for (int i = 0; i < count; ++i) {
    auto plane = boost::make_shared<CollisionPlane>();
    plane->normal = vector3f(0, 1, 0);
    plane->point = vector3f(0, -1000, 0);
    d.collisionPlanes.push_back(plane);
  }
}

TEST_F(ParticleSystemTest, OneUpdateAdvancesParticlesOnlyUpToTheWorkBound) {
  // A full pool released at once, past 64 planes: 65,536 x 65 steps are asked for.
  auto d = particletest::Description();
  d->maxParticles = kMaxParticlePool;
  d->numToRelease = kMaxParticlePool;
  d->releaseInterval = 100000;
  d->velocity = vector3f(1, 0, 0);
  AddPlanes(*d, 64);
  auto system = Start(d);
  cDebugOutputCapture capture;
  system->Update(At(*system, 0));
  ASSERT_EQ(system->liveCount, uint32_t(kMaxParticlePool));
  system->Update(At(*system, 16));
  EXPECT_LE(system->GetLastUpdateWork(), kMaxParticleUpdateWork);
  size_t moved = 0;
  for (const Particle* p : Live(*system)) moved += p->position.x > 0.0f ? 1 : 0;
  EXPECT_GT(moved, 0u);
  EXPECT_LT(moved, size_t(kMaxParticlePool));
  EXPECT_LE(int64_t(moved) * 65, kMaxParticleUpdateWork);
  EXPECT_GT(int64_t(moved + 1) * 65, kMaxParticleUpdateWork);
  EXPECT_TRUE(capture.Contains("an update is cut at 2097152 particle steps"));

  // Without planes the same pool is advanced whole, with no report.
  d->collisionPlanes.clear();
  system = Start(d);
  system->Update(At(*system, 0));
  cDebugOutputCapture quiet;
  system->Update(At(*system, 16));
  for (const Particle* p : Live(*system)) EXPECT_GT(p->position.x, 0.0f);
  EXPECT_FALSE(quiet.Contains("is cut"));
}

TEST_F(ParticleSystemTest, PrepopulationStopsAtItsWorkBoundAndCarriesOnFromThere) {
  // 3,750 steps of 512 particles past 64 planes would be 125 million steps.
  auto d = particletest::Description();
  d->prepopulate = true;
  d->maxParticles = 512;
  d->numToRelease = 512;
  d->releaseInterval = 1;
  d->lifeCycle = 60000;
  AddPlanes(*d, 64);
  auto system = Start(d);
  const uint32_t started = system->startTime;
  cDebugOutputCapture capture;
  system->Update(started);
  EXPECT_TRUE(capture.Contains("prepopulation is cut after"));
  EXPECT_LT(system->age, 60000u);
  EXPECT_GT(system->age, 0u);
  // The real update is one step after the last simulated one.
  EXPECT_EQ(system->age % 16, 0u);
  EXPECT_EQ(system->liveCount, 512u);
  // The work done fits the bound: at most one full update past it.
  EXPECT_LE(int64_t(system->age / 16) * 512 * 65,
            kMaxParticlePrepopulationWork + 2 * kMaxParticleUpdateWork);

  // Restarting (a device reset does) prepopulates again under the same bound.
  ASSERT_TRUE(system->Restart());
  cDebugOutputCapture again;
  system->Update(system->startTime);
  EXPECT_TRUE(again.Contains("prepopulation is cut after"));
}

TEST_F(ParticleSystemTest, ARaisedLimitDoesNotReleaseBeyondThePoolRestartMade) {
  auto d = particletest::Description();
  d->maxParticles = 10;
  d->numToRelease = 5;
  d->releaseInterval = 0;
  auto system = Start(d);
  EXPECT_EQ(system->GetAllocatedPoolSize(), 10u);
  // A script raises the limit of the shared description.
  d->maxParticles = 50;
  EXPECT_EQ(system->GetPoolSize(), 50);
  for (uint32_t t = 10; t <= 100; t += 10) system->Update(At(*system, t));
  EXPECT_EQ(system->liveCount, 10u);
  EXPECT_EQ(Live(*system).size(), 10u);
  // A restart builds the pool the description now asks for.
  ASSERT_TRUE(system->Restart());
  EXPECT_EQ(system->GetAllocatedPoolSize(), 50u);
  for (uint32_t t = 10; t <= 200; t += 10) system->Update(At(*system, t));
  EXPECT_EQ(system->liveCount, 50u);
}

TEST_F(ParticleSystemTest, AMissingTextureLeavesANewSystemFinishedAndARunningOneAsItWas) {
  auto d = particletest::Description();
  d->texture = u"Particles/missing.png";
  ParticleSystem unstarted(d);
  EXPECT_TRUE(unstarted.finished);
  EXPECT_EQ(unstarted.Update(100), 0u);

  d = particletest::Description();
  auto system = Start(d);
  system->Update(At(*system, 1));
  d->texture = u"Particles/missing.png";
  EXPECT_FALSE(system->Restart());
  EXPECT_EQ(system->liveCount, 1u);
  EXPECT_TRUE(system->texture && system->texture->texture);
  // An empty description makes a finished system.
  ParticleSystem empty{boost::shared_ptr<ParticleDescription>()};
  EXPECT_TRUE(empty.finished);
  EXPECT_FALSE(empty.Restart());
}

TEST_F(ParticleSystemTest, ReleaseSpreadsDrawFromTheSeededGenerator) {
  auto d = particletest::Description();
  d->releaseInterval = 100000;
  d->numToRelease = 50;
  d->offsetVariation = 0.01f;  // x 100: inside the unit cube
  d->perimeterPosition = true;
  d->positionPlanar = true;
  d->positionPlanarX = true;
  d->positionPlanarZ = true;
  d->colourVariation = vector4f(0.5f, 0, 0, 0);
  auto system = Start(d);
  system->Update(At(*system, 0));
  std::vector<vector3f> first;
  for (const Particle* p : Live(*system)) {
    EXPECT_EQ(p->position.y, 0.0f);
    EXPECT_NEAR(std::hypot(p->position.x, p->position.z), 1.0f, 1e-5f);  // on the circle
    EXPECT_GE(p->colourScale.x, 0.5f);
    EXPECT_LE(p->colourScale.x, 1.5f);
    EXPECT_EQ(p->colourScale.y, 1.0f);
    first.push_back(p->position);
  }
  // The same seed gives the same particles.
  xSeedParticleRandom(1);
  system = Start(d);
  system->Update(At(*system, 0));
  std::vector<vector3f> again;
  for (const Particle* p : Live(*system)) again.push_back(p->position);
  EXPECT_EQ(again, first);

  // The generator's range is the one every draw divides by.
  int highest = 0;
  for (int i = 0; i < 100000; ++i) {
    const int value = xParticleRand();
    ASSERT_GE(value, 0);
    ASSERT_LE(value, kParticleRandMax);
    highest = std::max(highest, value);
  }
  EXPECT_GT(highest, 32000);
  EXPECT_EQ(xRandomPlanarUnitVector(false, false, false), vector3f(0, 0, 0));
  const vector3f y = xRandomPlanarUnitVector(false, true, false);
  EXPECT_EQ(std::fabs(y.y), 1.0f);
}

}  // namespace
