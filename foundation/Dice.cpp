/*
 * Produces random numbers for dice, ranges, fractions and bell-shaped distributions from one
 * Mersenne Twister per cDice. Dice and fractions take the low 16 bits of a word through Draw16,
 * Range goes through Roll, and the Gaussian methods build on Fraction. They all share one
 * sequence, so an added or removed draw shifts the results after it.
 */
#include "foundation/Dice.h"

#include <atomic>
#include <cmath>
#include <ctime>

namespace {
constexpr int kStateWords = 624;
constexpr int kShift = 397;
constexpr uint32_t kMatrix = 0x9908B0DFu;
constexpr uint32_t kUpperMask = 0x80000000u;
constexpr uint32_t kLowerMask = 0x7FFFFFFFu;
constexpr int kBoundedRetries = 10;

// Up to kBoundedRetries draws; the first inside [minimum, maximum], else the mean.
template <typename Draw>
float FirstWithin(Draw draw, float mean, float minimum, float maximum) {
  for (int i = 0; i < kBoundedRetries; ++i) {
    const float value = draw();
    if (value >= minimum && value <= maximum) return value;
  }
  // The mean goes back unchecked, so the result is sure to lie within the bounds only if the mean
  // does.
  return mean;
}

// Grows by one on every clock hash, so two hashes in the same tick differ.
std::atomic<uint32_t> s_clockHashCount{0};
}  // namespace

// MT19937 exactly as the published reference algorithm.
struct cDice::Generator {
  uint32_t words[kStateWords];
  int next = 0;
  int left = 0;

  void Seed(uint32_t seed) {
    words[0] = seed;
    for (int i = 1; i < kStateWords; ++i) {
      uint32_t previous = words[i - 1];
      words[i] = 1812433253u * (previous ^ (previous >> 30)) + static_cast<uint32_t>(i);
    }
    Regenerate();
  }

  void Regenerate() {
    // Works in place and in ascending order: from i = 227 on, (i + 397) % 624 points at words this
    // pass has already renewed, as the algorithm requires.
    for (int i = 0; i < kStateWords; ++i) {
      uint32_t y = (words[i] & kUpperMask) | (words[(i + 1) % kStateWords] & kLowerMask);
      words[i] = words[(i + kShift) % kStateWords] ^ (y >> 1) ^ ((y & 1u) ? kMatrix : 0u);
    }
    next = 0;
    left = kStateWords;
  }

  uint32_t Next() {
    if (left == 0) Regenerate();
    --left;
    uint32_t y = words[next++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
  }
};

cDice::cDice() : m_generator(new Generator) {
  m_generator->Seed(ClockHash());
  Seed();
}

cDice::~cDice() = default;

uint32_t cDice::ClockHash() {
  const int64_t calendar = static_cast<int64_t>(std::time(nullptr));
  const uint32_t ticks = static_cast<uint32_t>(std::clock());

  uint32_t h1 = 0;
  for (int i = 0; i < 8; ++i)
    h1 = h1 * 257u + static_cast<uint32_t>((static_cast<uint64_t>(calendar) >> (8 * i)) & 0xFFu);
  uint32_t h2 = 0;
  for (int i = 0; i < 4; ++i) h2 = h2 * 257u + ((ticks >> (8 * i)) & 0xFFu);

  return (h1 + s_clockHashCount.fetch_add(1)) ^ h2;
}

void cDice::Seed() { m_generator->Seed(ClockHash()); }

void cDice::Seed(int seed) { m_generator->Seed(static_cast<uint32_t>(seed)); }

uint32_t cDice::Next32() { return m_generator->Next(); }

// The generator's bounded draw for 65535: the smallest all-ones mask covering
// the bound is 0xFFFF, and a masked value is never above it.
uint32_t cDice::Draw16() { return Next32() & 0xFFFFu; }

int cDice::SideFromDraw(uint32_t draw, int sides) {
  // The product is taken modulo 2^32 as the fixed arithmetic requires.
  const uint32_t product = draw * static_cast<uint32_t>(sides);
  // Draws run from 0 to 65535. With 6 sides, draw 10922 gives 65532 / 65535 + 1 = 1 and draw 10923
  // gives 2.
  int value = static_cast<int>(product / 65535u) + 1;
  if (value < 1) value = 1;
  // The top draw overshoots by one: 65535 with 6 sides gives 7, held at 6. Zero or negative sides
  // come back as they are.
  if (value > sides) value = sides;
  return value;
}

int cDice::Die(int sides) { return SideFromDraw(Draw16(), sides); }

int cDice::Roll(int count, int sides, int bonus) {
  // Summed modulo 2^32 so that huge counts wrap instead of overflowing.
  uint32_t total = static_cast<uint32_t>(bonus);
  for (int i = 0; i < count; ++i) total += static_cast<uint32_t>(Die(sides));
  return static_cast<int>(total);
}

int cDice::Roll(int sides) { return Roll(1, sides, 0); }

int cDice::Range(int a, int b) {
  const int low = a < b ? a : b;
  const int high = a < b ? b : a;
  // |b - a| + 1 and min - 1 in 32-bit modular arithmetic (no overflow).
  const uint32_t sides = static_cast<uint32_t>(high) - static_cast<uint32_t>(low) + 1u;
  const uint32_t bonus = static_cast<uint32_t>(low) - 1u;
  // Range(3, 8) rolls one six-sided die with bonus 2, giving 3 to 8; equal ends still use up a
  // draw.
  return Roll(1, static_cast<int>(sides), static_cast<int>(bonus));
}

float cDice::Fraction() { return static_cast<float>(Draw16()) / 65535.0f; }

uint32_t cDice::RandxDWORD() {
  // Each half equals its draw, since the bonus of -1 undoes the die's start at 1; the top draw's
  // 65537 is held at 65536 and gives 65535. Separate statements fix the high half as the first
  // draw.
  const uint32_t high = static_cast<uint32_t>(Roll(1, 65536, -1));
  const uint32_t low = static_cast<uint32_t>(Roll(1, 65536, -1));
  return (high << 16) | low;
}

float cDice::Gaussian(float mean, float deviation) {
  if (m_hasSpare) {
    m_hasSpare = false;
    return mean + deviation * m_spare;
  }

  float u = 0.0f;
  float v = 0.0f;
  float w = 0.0f;
  // Points outside the unit circle are drawn again, and so is w = 0, since the logarithm and the
  // division below need it above zero.
  do {
    u = 2.0f * Fraction() - 1.0f;
    v = 2.0f * Fraction() - 1.0f;
    w = u * u + v * v;
  } while (w > 1.0f || w == 0.0f);

  const float f = std::sqrt(-2.0f * std::log(w) / w);
  // Kept unscaled, so the next call can apply its own mean and deviation.
  m_spare = v * f;
  m_hasSpare = true;
  return mean + deviation * u * f;
}

float cDice::Gaussian(float mean, float deviation, float minimum, float maximum) {
  return FirstWithin([&] { return Gaussian(mean, deviation); }, mean, minimum, maximum);
}

float cDice::GaussianApprox(float mean, float deviation) {
  // Here a is 10923, which makes u about twice the sum of the three fractions minus 3: it runs
  // from about -3 to 3 around 0, with a deviation near 1.
  const float a = std::floor(32767.0f / 3.0f) + 1.0f;
  const float f1 = Fraction();
  const float f2 = Fraction();
  const float f3 = Fraction();
  const float s = a * (f1 + f2 + f3);
  const float u = (2.0f * s - 3.0f * (a - 1.0f)) / a;
  return mean + deviation * u;
}

float cDice::GaussianApprox(float mean, float deviation, float minimum, float maximum) {
  return FirstWithin([&] { return GaussianApprox(mean, deviation); }, mean, minimum, maximum);
}

cDice& xGetGlobalDice() {
  // Built and seeded from the clock on the first call, then shared by every caller.
  static cDice dice;
  return dice;
}
