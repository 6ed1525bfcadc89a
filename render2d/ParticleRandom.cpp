/*
 * Each draw advances one shared state, without a lock.
 */
#include "render2d/ParticleRandom.h"

namespace {

uint32_t g_state = 1;

}  // namespace

int xParticleRand() {
  g_state = g_state * 214013u + 2531011u;
  // Drops the low bits, which repeat soonest; seed 1 first gives 41.
  return static_cast<int>((g_state >> 16) & 0x7FFFu);
}

void xSeedParticleRandom(uint32_t seed) { g_state = seed; }
