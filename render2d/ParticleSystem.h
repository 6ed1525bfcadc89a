#pragma once
// ParticleSystem: one running particle effect. A pool of particles is released, moved,
// coloured, animated and retired as its shared ParticleDescription says, which it reads
// live at every update (the particle library script module may change it). The
// particle renderer makes every system, owns it and hands out weak references; it
// advances the systems its callers name once per frame and draws them. Game objects and
// model views move the emitter through emitterPosition and emitterOffset.
//
// Units: times are milliseconds of the game clock, velocities world units per 1/60 s
// (a position advances by velocity x seconds x 60), gravity is added to the velocity per
// second, angles are radians. Random numbers come from the particle generator
// (xParticleRand, 0 to 32767).
//
// The pool is allocated by Restart with the size the description asks for then, at most
// kMaxParticlePool, and at most what the pools of the other systems leave of
// kMaxParticlesPooled; its slots are made as releases first need them, inside the room
// Restart made. A running system allocates nothing and releases only into free slots of
// that pool. Main thread only.

#include <atomic>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/Vector.h"
#include "render2d/Controller.h"
#include "render2d/ParticleDescription.h"
#include "zorn/StencilState.h"

struct ParticleTexture;

struct Particle {
  orin::math::vector3f position;  // relative to the emitter position
  orin::math::vector3f previousPosition;
  orin::math::vector3f velocity;
  uint32_t birthAge = 0;  // the system's age when released
  float size = 0.0f;
  orin::math::vector4f colour{1, 1, 1, 1};
  orin::math::vector4f colourScale{1, 1, 1, 1};  // drawn per channel at release
  float angularVelocity = 0.0f;
  float angle = 0.0f;
  float frame = 0.0f;     // texture-frame counter
  bool recycled = false;  // crossed a plane whose result is "recycle"; nothing reads it
  Particle* next = nullptr;
};

// The largest pool a system allocates; larger requests are cut (reported the first time
// for each system).
constexpr int32_t kMaxParticlePool = 65536;
// The most particles the pools of all systems together hold (32 of the largest pools).
constexpr int64_t kMaxParticlesPooled = int64_t(1) << 21;
// The longest particle life the prepopulation simulates (3,750 steps of 16 ms).
constexpr int32_t kMaxPrepopulationMS = 60000;
// Work is counted in particle steps: advancing one particle costs one and one more per
// collision plane. One update does at most kMaxParticleUpdateWork (a full pool past 31
// planes); the particles past the bound keep their place for that update. A
// prepopulation does at most kMaxParticlePrepopulationWork in all and simulates a
// shorter life than asked when it would do more. Both cuts are reported once per system.
// A caller may bound one Update tighter still (the renderer gives what is left of the
// frame's work, ParticleRenderer.h); that cut is the caller's to report.
constexpr int64_t kMaxParticleUpdateWork = int64_t(1) << 21;
constexpr int64_t kMaxParticlePrepopulationWork = int64_t(1) << 24;

class ParticleSystem {
 public:
  // Running (restarted) when the description is not empty and its texture loads;
  // finished otherwise.
  explicit ParticleSystem(const boost::shared_ptr<ParticleDescription>& description);
  virtual ~ParticleSystem();
  ParticleSystem(const ParticleSystem&) = delete;
  ParticleSystem& operator=(const ParticleSystem&) = delete;

  // Rebuilds the system from its description: texture, a fresh pool, times and counts,
  // the controllers whose switches are on. False, changing nothing, when the texture
  // does not load.
  bool Restart();
  // Advances to the game-clock time now, doing at most bound particle steps in all (the
  // prepopulation's included) besides the system's own bounds; the live count (0 once
  // finished).
  uint32_t Update(uint32_t now, int64_t bound = INT64_MAX);
  void SetNewParticlesEnabled(bool enabled) { emissionEnabled = enabled; }
  void SetStencilFunction(int32_t function, int32_t readMask);
  void SetStencilRefValue(int32_t value) { stencil.refValue = value; }
  // 1, 2, 4 or 8 for 1, 4, 16 or 64 frames; any other count asserts and answers 1.
  // An illegal frame count (from the description's file) is reported once for the system
  // (the draw asks every frame) and gives 1.
  int32_t GetFramesPerRow() const;
  // The pool size the live description asks for (not cut to kMaxParticlePool).
  int64_t GetPoolSize() const;
  // The size of the pool the last Restart allocated.
  uint32_t GetAllocatedPoolSize() const { return m_poolSize; }
  // The pools of every live system together.
  static int64_t GetPooledParticles();
  // Head of the live particles, in update order.
  const Particle* GetActiveList() const { return activeList; }
  // The work the last Update did, in the units of kMaxParticleUpdateWork (the
  // prepopulation's steps not counted).
  int64_t GetLastUpdateWork() const { return m_lastUpdateWork; }
  // The same with the prepopulation's steps: what the last Update did in all.
  int64_t GetLastWork() const { return m_lastWork; }
  // Whether the caller's bound of the last Update left work undone (particles that kept
  // their place, or a prepopulation cut short).
  bool WasLastUpdateCutByBound() const { return m_lastCutByBound; }

  bool finished = true;
  bool emissionEnabled = true;
  bool prepopulatePending = false;
  uint32_t startTime = 0;
  uint32_t age = 0;
  uint32_t lastReleaseAge = 0;
  uint32_t emittedCount = 0;
  // The description's position, copied at construction; added to every particle when
  // drawing and when testing collisions.
  orin::math::vector3f emitterPosition;
  // New particles start here; the emitter animation and attachments move it.
  orin::math::vector3f emitterOffset;
  float positionVariation = 0.0f;
  uint32_t liveCount = 0;
  boost::shared_ptr<ParticleDescription> description;
  // Held, so that the texture cache keeps it while the system draws with it.
  boost::shared_ptr<ParticleTexture> texture;
  // Operations Keep, write mask 0, function Always, read mask 0, reference 0.
  StencilState stencil;

 private:
  // Both answer the particle steps done, at most limit; *cut tells whether particles
  // were left where they were.
  int64_t Prepopulate(int64_t limit);
  int64_t Advance(uint32_t now, int64_t limit, bool* cut);
  void SpawnParticle(Particle& particle);
  void UpdateParticle(Particle& particle, uint32_t dt);

  // A free slot of the pool (one made now when none is free); null when the pool is full.
  Particle* TakeSlot();

  std::vector<Particle> m_slots;  // the pool's slots made so far
  uint32_t m_poolSize = 0;
  int64_t m_lastUpdateWork = 0;
  int64_t m_lastWork = 0;
  bool m_lastCutByBound = false;
  bool m_updateCutReported = false;
  bool m_poolCutReported = false;
  bool m_pooledCutReported = false;
  Particle* activeList = nullptr;
  Particle* freeList = nullptr;
  std::unique_ptr<cLinearController1D> sizeController;
  std::unique_ptr<cLinearControllerRGBA> colourController;
  std::unique_ptr<cLinearController1D> variationController;
  std::unique_ptr<cLinearController3D> offsetController;
  std::unique_ptr<cSpiralController3D> spiralController;
  std::unique_ptr<cCircleController3D> circleController;
  // The illegal frame count was reported (GetFramesPerRow).
  mutable std::atomic<bool> m_toldFrames{false};
};

// colour x colourScale per channel, clamped to [0, 1] (not-a-number gives 0).
orin::math::vector4f xGetParticleDrawColour(const Particle& particle);
// With d = normal . (plane point - point): 0 when d < -0.001 (in front), 1 when
// d > 0.001 (behind), 2 otherwise.
int32_t xClassifyPointToPlane(const orin::math::vector3f& point, const CollisionPlane& plane);

// Random draws of the particle generator.
// a + (b - a) x (rand / 32767).
float xRandomRange(float a, float b);
// Each component 2 x rand / 32767 - 1.
orin::math::vector3f xRandomInCube();
// xRandomInCube divided by its length.
orin::math::vector3f xRandomUnitVector();
// Enabled axes drawn as in the cube (again while exactly 0), others 0, then divided by
// the length; (0, 0, 0) without an enabled axis.
orin::math::vector3f xRandomPlanarUnitVector(bool x, bool y, bool z);
// xRandomPlanarUnitVector scaled by rand / 32767.
orin::math::vector3f xRandomInPlanarDisc(bool x, bool y, bool z);
