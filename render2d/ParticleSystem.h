#pragma once

#include "foundation/Vector.h"

// A running particle system. Game objects that carry one write its emitter
// position (set when it is attached) and its offset (grown as the object
// moves). The particle renderer owns every live system.
class ParticleSystem {
 public:
  ParticleSystem();
  virtual ~ParticleSystem();

  orin::math::vector3f emitterPosition;
  orin::math::vector3f emitterOffset;
};
