#pragma once
// cDice: the engine's random-number source. Dice rolls, inclusive ranges, fractions,
// 32-bit values and normally distributed values over an MT19937 generator.
//
// A seeded cDice gives the same sequence on every machine (the identifier under
// which networked games are found is derived from one), so the generator and
// the arithmetic of every operation are fixed. An instance is not locked: each
// one belongs to a single thread.

#include <cstdint>
#include <memory>

class cDice {
 public:
  // Seeds from the clock (twice: once on allocation, once through Seed()).
  cDice();
  virtual ~cDice();

  cDice(const cDice&) = delete;
  cDice& operator=(const cDice&) = delete;

  // Reseeds from the clock hash.
  void Seed();
  // Standard MT19937 seeding of the value, then one full regeneration.
  void Seed(int seed);

  // Sum of count dice of the given sides plus the bonus; a count of 0 or
  // less yields the bonus without drawing.
  int Roll(int count, int sides, int bonus);
  // One die: Roll(1, sides, 0).
  int Roll(int sides);
  // Uniform integer between a and b, both included, in either order.
  int Range(int a, int b);
  // A 16-bit draw divided by 65535: [0, 1], both ends included.
  float Fraction();
  // High 16 bits from the first draw, low 16 bits from the second.
  uint32_t RandxDWORD();

  // Normally distributed value (polar method); every second call uses the
  // spare of the call before and draws nothing.
  float Gaussian(float mean, float deviation);
  // Up to 10 draws; the first inside [minimum, maximum], else the mean.
  float Gaussian(float mean, float deviation, float minimum, float maximum);
  // Approximately normal value from three fractions.
  float GaussianApprox(float mean, float deviation);
  float GaussianApprox(float mean, float deviation, float minimum, float maximum);

  // The generator's next 32-bit output (the reference sequence).
  uint32_t Next32();

  // The arithmetic of one die: a 16-bit draw r (0..65535) mapped onto
  // 1..sides. r = 0 gives 1, r = 65535 gives sides. Meant for 1..65536 sides.
  static int SideFromDraw(uint32_t draw, int sides);

 private:
  struct Generator;

  uint32_t Draw16();
  int Die(int sides);
  static uint32_t ClockHash();

  std::unique_ptr<Generator> m_generator;
  bool m_hasSpare = false;
  float m_spare = 0.0f;
};

// The process's global dice (the name generator and the computer players use
// it), seeded from the clock when first asked for. Main thread only.
cDice& xGetGlobalDice();
