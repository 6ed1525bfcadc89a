/*
 * Checks cDice by running it beside the standard library's Mersenne twister with the same seed.
 * Whole outputs are compared for the raw sequence, and 16-bit draws for the dice, ranges and
 * fractions built on it. Both sides must use up outputs at the same pace, so comparing the next
 * output also shows how many draws an operation took. Seeds are fixed except in the clock test, so
 * the statistical checks repeat exactly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>

#include "foundation/Dice.h"

namespace {
// The reference generator: the standard library's 32-bit Mersenne twister.
struct Reference {
  explicit Reference(int seed) : engine(static_cast<uint32_t>(seed)) {}
  // Each 16-bit draw spends one full output and drops its upper half.
  uint32_t Draw16() { return static_cast<uint32_t>(engine()) & 0xFFFFu; }
  std::mt19937 engine;
};
}  // namespace

// cDice is neither copyable nor movable: seeded dice are built in place.
#define SEEDED_DICE(name, seed) \
  cDice name;                   \
  name.Seed(seed)

TEST(DiceTest, SeedingGivesTheReferenceSequence) {
  SEEDED_DICE(dice, 5489);
  EXPECT_EQ(3499211612u, dice.Next32());

  // Seeds count as unsigned bits, so -1 becomes 0xFFFFFFFF. 2,000 outputs go through the
  // generator's 624-word state more than three times.
  for (int seed : {5489, 0, 1, -1, 123456789, static_cast<int>(0x80000000u)}) {
    SEEDED_DICE(tested, seed);
    std::mt19937 reference(static_cast<uint32_t>(seed));
    for (int i = 0; i < 2000; ++i)
      ASSERT_EQ(reference(), tested.Next32()) << "seed " << seed << " output " << i;
  }
}

TEST(DiceTest, TenThousandthOutputMatchesTheReference) {
  SEEDED_DICE(dice, 5489);
  uint32_t last = 0;
  for (int i = 0; i < 10000; ++i) last = dice.Next32();
  // The C++ standard requires this 10,000th value of a default-seeded mt19937, whose seed is 5489.
  EXPECT_EQ(4123659995u, last);
}

TEST(DiceTest, OneDieMapsTheDrawOntoItsSides) {
  struct Case {
    uint32_t draw;
    int sides;
    int expected;
  };
  // The results fit 1 + draw * sides / 65536, rounded down: on 6 sides 32767 gives 1 + 2 = 3 and
  // 32768 gives 1 + 3 = 4. With 65536 sides the product reaches 4,294,901,760, which fits 32
  // unsigned bits but no signed int.
  const Case cases[] = {
      {0, 6, 1}, {65535, 6, 6}, {32767, 6, 3},         {32768, 6, 4},         {65535, 1, 1},
      {0, 1, 1}, {0, 65536, 1}, {65535, 65536, 65536}, {12345, 65536, 12346}, {40000, 100, 62},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.expected, cDice::SideFromDraw(c.draw, c.sides)) << c.draw << " on " << c.sides;
}

TEST(DiceTest, RollSumsDiceFromSixteenBitDraws) {
  SEEDED_DICE(dice, 42);
  Reference reference(42);
  int expected = 7;
  for (int i = 0; i < 3; ++i) expected += cDice::SideFromDraw(reference.Draw16(), 20);
  EXPECT_EQ(expected, dice.Roll(3, 20, 7));
  // This is the reference's fourth draw, so the three dice above took exactly one draw each.
  EXPECT_EQ(cDice::SideFromDraw(reference.Draw16(), 6), dice.Roll(6));
}

TEST(DiceTest, RollWithoutDiceYieldsTheBonusAndDrawsNothing) {
  SEEDED_DICE(dice, 99);
  EXPECT_EQ(4, dice.Roll(0, 6, 4));
  EXPECT_EQ(4, dice.Roll(-2, 6, 4));
  std::mt19937 reference(99);
  // The very first output is still due, so neither roll advanced the generator.
  EXPECT_EQ(reference(), dice.Next32());
}

TEST(DiceTest, RangeIsInclusiveInEitherOrder) {
  SEEDED_DICE(dice, 7);
  std::set<int> forward;
  std::set<int> backward;
  for (int i = 0; i < 500; ++i) {
    forward.insert(dice.Range(1, 5));
    backward.insert(dice.Range(5, 1));
    EXPECT_EQ(3, dice.Range(3, 3));
  }
  EXPECT_EQ((std::set<int>{1, 2, 3, 4, 5}), forward);
  EXPECT_EQ((std::set<int>{1, 2, 3, 4, 5}), backward);

  SEEDED_DICE(negative, 11);
  Reference reference(11);
  // Eight values lie from -3 to 4: side 1 maps to -3 and side 8 to 4.
  EXPECT_EQ(cDice::SideFromDraw(reference.Draw16(), 8) - 4, negative.Range(4, -3));
}

TEST(DiceTest, RangeAtTheEndsOfTheIntegerLine) {
  SEEDED_DICE(dice, 3);
  const int top = 2147483647;
  const int bottom = -top - 1;
  std::set<int> high;
  std::set<int> low;
  for (int i = 0; i < 100; ++i) {
    // The upper bound is the largest int, so computing upper + 1 as an int would overflow.
    high.insert(dice.Range(top, top - 1));
    low.insert(dice.Range(bottom, bottom + 1));
  }
  EXPECT_EQ((std::set<int>{top - 1, top}), high);
  EXPECT_EQ((std::set<int>{bottom, bottom + 1}), low);
}

TEST(DiceTest, FractionAndDwordComeFromSixteenBitDraws) {
  SEEDED_DICE(dice, 2024);
  Reference reference(2024);
  EXPECT_FLOAT_EQ(static_cast<float>(reference.Draw16()) / 65535.0f, dice.Fraction());
  // Separate statements fix the order of the draws; within one expression the operands could be
  // evaluated in either order.
  const uint32_t high = reference.Draw16();
  const uint32_t low = reference.Draw16();
  EXPECT_EQ((high << 16) | low, dice.RandxDWORD());

  for (int i = 0; i < 1000; ++i) {
    const float f = dice.Fraction();
    ASSERT_GE(f, 0.0f);
    ASSERT_LE(f, 1.0f);
  }
}

TEST(DiceTest, GaussianSpareServesTheNextCallWithoutDrawing) {
  SEEDED_DICE(pair, 5);
  SEEDED_DICE(single, 5);
  SEEDED_DICE(other, 5);

  const float first = pair.Gaussian(0.0f, 1.0f);
  const float spare = pair.Gaussian(0.0f, 1.0f);
  EXPECT_EQ(first, single.Gaussian(0.0f, 1.0f));
  // One object made two calls and the other one, yet both generators stand at the same output.
  EXPECT_EQ(single.Next32(), pair.Next32());

  // The spare belongs to the object: another mean and deviation scale it.
  other.Gaussian(0.0f, 1.0f);
  EXPECT_FLOAT_EQ(10.0f + 2.0f * spare, other.Gaussian(10.0f, 2.0f));
}

TEST(DiceTest, GaussianIsRoughlyStandardNormal) {
  SEEDED_DICE(dice, 1);
  double sum = 0.0;
  double squares = 0.0;
  const int n = 20000;
  for (int i = 0; i < n; ++i) {
    const double value = dice.Gaussian(0.0f, 1.0f);
    sum += value;
    squares += value * value;
  }
  const double mean = sum / n;
  // The standard error of this mean is about 1 / sqrt(20000) = 0.007, well inside the tolerance.
  EXPECT_NEAR(0.0, mean, 0.05);
  EXPECT_NEAR(1.0, squares / n - mean * mean, 0.05);
}

TEST(DiceTest, GaussianApproxStaysWithinThreeDeviations) {
  SEEDED_DICE(dice, 8);
  double sum = 0.0;
  const int n = 20000;
  for (int i = 0; i < n; ++i) {
    const float u = dice.GaussianApprox(0.0f, 1.0f);
    ASSERT_GE(u, -3.0f);
    ASSERT_LE(u, 3.001f);
    sum += u;
  }
  EXPECT_NEAR(0.0, sum / n, 0.05);

  // Three fractions per value.
  SEEDED_DICE(counted, 8);
  Reference reference(8);
  counted.GaussianApprox(0.0f, 1.0f);
  for (int i = 0; i < 3; ++i) reference.Draw16();
  EXPECT_EQ(reference.engine(), counted.Next32());
}

TEST(DiceTest, BoundedDrawsFallBackToTheMean) {
  SEEDED_DICE(dice, 13);
  // The mean comes back even though 2.5 itself lies outside the bounds 100 to 200.
  EXPECT_EQ(2.5f, dice.Gaussian(2.5f, 1.0f, 100.0f, 200.0f));
  EXPECT_EQ(2.5f, dice.GaussianApprox(2.5f, 1.0f, 100.0f, 200.0f));

  for (int i = 0; i < 200; ++i) {
    const float value = dice.Gaussian(0.0f, 1.0f, -0.5f, 0.5f);
    ASSERT_GE(value, -0.5f);
    ASSERT_LE(value, 0.5f);
  }
}

TEST(DiceTest, SameSeedGivesTheSameResultsForEveryOperation) {
  SEEDED_DICE(a, 31337);
  SEEDED_DICE(b, 31337);
  for (int i = 0; i < 50; ++i) {
    ASSERT_EQ(a.Roll(2, 6, 1), b.Roll(2, 6, 1));
    ASSERT_EQ(a.Range(-10, 10), b.Range(-10, 10));
    ASSERT_EQ(a.Fraction(), b.Fraction());
    ASSERT_EQ(a.RandxDWORD(), b.RandxDWORD());
    ASSERT_EQ(a.Gaussian(1.0f, 2.0f), b.Gaussian(1.0f, 2.0f));
    ASSERT_EQ(a.GaussianApprox(1.0f, 2.0f), b.GaussianApprox(1.0f, 2.0f));
  }
}

TEST(DiceTest, ClockSeededDiceDiffer) {
  // Two dice made in the same clock tick still differ: every clock hash
  // counts itself into the seed.
  cDice a;
  cDice b;
  bool differ = false;
  // A single equal output could be chance, so up to four pairs are compared.
  for (int i = 0; i < 4 && !differ; ++i) differ = a.Next32() != b.Next32();
  EXPECT_TRUE(differ);
}

TEST(DiceTest, GlobalDiceIsOneInstance) {
  cDice& global = xGetGlobalDice();
  EXPECT_EQ(&global, &xGetGlobalDice());
  global.Seed(5489);
  EXPECT_EQ(3499211612u, xGetGlobalDice().Next32());
}
