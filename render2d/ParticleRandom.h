#pragma once
// The particle code's random numbers: 0 to 32767, the range its spreads and the wind's
// gust chance are written for (every draw divides by 32767). One process-wide linear
// congruential sequence, seedable so tests and benchmarks repeat; the main thread
// draws from it (systems and the wind are updated there).

#include <cstdint>

constexpr int kParticleRandMax = 32767;

// The next value, 0 to 32767.
int xParticleRand();
// Restarts the sequence; the process starts as if seeded with 1.
void xSeedParticleRandom(uint32_t seed);
