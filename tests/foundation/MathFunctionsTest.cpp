/*
 * Compares the float math helpers with exact expected values, among them the double results of the
 * standard library rounded to float, then checks vector arithmetic, element access and comparison.
 * EXPECT_EQ allows no tolerance, so a difference in the last bit fails. The tests share no state.
 */
#include "foundation/MathFunctions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "foundation/Vector.h"

namespace {

TEST(MathFunctionsTest, ConstantsAndClassification) {
  EXPECT_EQ(orin::math::max_float(), 3.4028235e38f);
  EXPECT_EQ(orin::math::min_float(), 1.1754944e-38f);
  const float nan = orin::math::quiet_nan();
  // NaN compares unequal even to itself, so its bits are copied out and compared as an integer.
  uint32_t bits;
  std::memcpy(&bits, &nan, sizeof(bits));
  EXPECT_EQ(bits, 0x7FFFFFFFu);
  EXPECT_TRUE(orin::math::is_finite(orin::math::max_float()));
  EXPECT_TRUE(orin::math::is_finite(-1.0f));
  EXPECT_FALSE(orin::math::is_finite(nan));
  EXPECT_FALSE(orin::math::is_finite(std::numeric_limits<float>::infinity()));
}

TEST(MathFunctionsTest, WrappersRoundDoubleResults) {
  EXPECT_EQ(orin::math::sqrt(2.0f), static_cast<float>(std::sqrt(2.0)));
  // Rounding happens twice: the root is narrowed to float before the division, then the quotient
  // is narrowed. Staying in double throughout could change the last bit.
  EXPECT_EQ(orin::math::rsqrt(2.0f), static_cast<float>(1.0 / static_cast<float>(std::sqrt(2.0))));
  EXPECT_EQ(orin::math::abs(-3.5f), 3.5f);
  EXPECT_EQ(orin::math::sin(1.0f), static_cast<float>(std::sin(1.0)));
  EXPECT_EQ(orin::math::acos(0.5f), static_cast<float>(std::acos(0.5)));
  EXPECT_EQ(orin::math::atan(1.0f), static_cast<float>(std::atan(1.0)));
}

TEST(MathFunctionsTest, VectorOperations) {
  using orin::math::vector3f;
  using orin::math::vector4f;
  const vector3f a(1, 2, 3);
  const vector3f b(4, 5, 6);
  EXPECT_EQ(a + b, vector3f(5, 7, 9));
  EXPECT_EQ(b - a, vector3f(3, 3, 3));
  EXPECT_EQ(a * 2.0f, vector3f(2, 4, 6));
  EXPECT_EQ(b / 2.0f, vector3f(2, 2.5f, 3));
  EXPECT_EQ(a.dot(b), 32.0f);
  vector3f c = a;
  c.set(1, 9.0f);
  EXPECT_EQ(c.get(1), 9.0f);
  EXPECT_FALSE(vector4f(1, 2, 3, 4) != vector4f(1, 2, 3, 4));
  EXPECT_TRUE(vector4f(1, 2, 3, 4) != vector4f(1, 2, 3, 5));
  const float nan = orin::math::quiet_nan();
  // Comparison must go by float value: comparing bytes would call these two equal.
  EXPECT_TRUE(vector4f(nan, 0, 0, 0) != vector4f(nan, 0, 0, 0));
}

}  // namespace
