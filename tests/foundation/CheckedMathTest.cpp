/*
 * Checks the integer and floating-point helpers of the checked namespace at the edges of their
 * types, mostly with tables of inputs and exact expected results. Two styles of helper appear:
 * saturating and clamping ones return the nearest value that fits, while narrowing and truncating
 * ones return whether the value fits and write their output on success. HoldFloat mixes the two,
 * reporting a refusal yet still storing a usable value. Outputs start from a marker such as 77, so
 * that an unwanted write, or a missing one, is noticed.
 */
#include "foundation/CheckedMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

constexpr std::int32_t kMax32 = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin32 = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kMax64 = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin64 = std::numeric_limits<std::int64_t>::min();
const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(CheckedMath, SaturatingAddAndSubtractHoldAtTheLimits) {
  // Each pair is both added and subtracted, since the two overflow for different operands. 0 -
  // kMin32 would be 2147483648, one more than kMax32, and so is held at kMax32, while kMin32 +
  // kMax32 is exactly -1 and must not be touched.
  struct Case {
    std::int32_t a, b, sum, difference;
  } cases[] = {
      {1, 2, 3, -1},
      {kMax32, 1, kMax32, kMax32 - 1},
      {kMax32, kMax32, kMax32, 0},
      {kMin32, -1, kMin32, kMin32 + 1},
      {kMin32, kMin32, kMin32, 0},
      {kMin32, kMax32, -1, kMin32},
      {kMax32, kMin32, -1, kMax32},
      {0, kMin32, kMin32, kMax32},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(checked::SaturatingAdd(c.a, c.b), c.sum) << c.a << " + " << c.b;
    EXPECT_EQ(checked::SaturatingSubtract(c.a, c.b), c.difference) << c.a << " - " << c.b;
  }
  EXPECT_EQ(checked::SaturatingAdd(kMax64, kMax64), kMax64);
  EXPECT_EQ(checked::SaturatingSubtract(kMin64, std::int64_t(1)), kMin64);
  // The exact sum is 0x100000010, which plain unsigned arithmetic would wrap to 0x10.
  EXPECT_EQ(checked::SaturatingAdd(std::uint32_t(0xFFFFFFF0u), std::uint32_t(0x20u)),
            std::uint32_t(0xFFFFFFFFu));
  // Unsigned types have their lower limit at 0; wrapping would give 0xFFFFFFFF here.
  EXPECT_EQ(checked::SaturatingSubtract(std::uint32_t(1), std::uint32_t(2)), std::uint32_t(0));
}

TEST(CheckedMath, SaturatingMultiplyKeepsTheSignOfTheExactProduct) {
  // The limit is chosen by the sign of the exact product: 2^32 times 2^32 is 2^64 and goes to
  // kMax64, and with one negative factor it goes to kMin64. kMin64 times -1 is 2^63, just one past
  // kMax64.
  struct Case {
    std::int64_t a, b, product;
  } cases[] = {
      {6, 7, 42},
      {std::int64_t(1) << 32, std::int64_t(1) << 32, kMax64},
      {-(std::int64_t(1) << 32), std::int64_t(1) << 32, kMin64},
      {-(std::int64_t(1) << 32), -(std::int64_t(1) << 32), kMax64},
      {kMin64, -1, kMax64},
      {kMin64, 1, kMin64},
      {kMax64, 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(checked::SaturatingMultiply(c.a, c.b), c.product) << c.a << " * " << c.b;
  // With 32-bit operands the result saturates at the 32-bit limits, not at those of a wider type.
  EXPECT_EQ(checked::SaturatingMultiply(kMax32, 2), kMax32);
  EXPECT_EQ(checked::SaturatingMultiply(kMin32, 2), kMin32);
}

TEST(CheckedMath, NarrowingSaysWhetherTheValueFits) {
  // Some values would look valid if only their low bits were kept: 65636 is 65536 + 100 and would
  // become 100 in 16 bits, 4294967299 is 2^32 + 3 and would become 3 in 32 bits.
  struct Case {
    std::int64_t value;
    bool fits16, fits32;
  } cases[] = {
      {0, true, true},
      {32767, true, true},
      {32768, false, true},
      {-32768, true, true},
      {-32769, false, true},
      {65636, false, true},
      {kMax32, false, true},
      {kMin32, false, true},
      {std::int64_t(kMax32) + 1, false, false},
      {4294967299LL, false, false},
      {kMin64, false, false},
  };
  for (const Case& c : cases) {
    std::int16_t small = 77;
    std::int32_t wide = 77;
    EXPECT_EQ(checked::NarrowToInt16(c.value, small), c.fits16) << c.value;
    EXPECT_EQ(checked::NarrowToInt32(c.value, wide), c.fits32) << c.value;
    // A refused value must leave the output at 77, so callers can preset a default and keep it on
    // failure.
    EXPECT_EQ(small, c.fits16 ? c.value : 77) << c.value;
    EXPECT_EQ(wide, c.fits32 ? c.value : 77) << c.value;
    // The clamping forms cannot report a misfit, so they return the limit on the value's side of
    // zero.
    EXPECT_EQ(checked::ClampToInt16(c.value), c.fits16 ? c.value : (c.value < 0 ? -32768 : 32767));
    EXPECT_EQ(checked::ClampToInt32(c.value), c.fits32 ? c.value : (c.value < 0 ? kMin32 : kMax32));
  }
  std::int64_t out = 5;
  // 2^63 is one more than the largest signed 64-bit value; the next line takes the largest one
  // that fits.
  EXPECT_FALSE(checked::NarrowToInt64(std::uint64_t(1) << 63, out));
  EXPECT_TRUE(checked::NarrowToInt64(std::uint64_t(kMax64), out));
  EXPECT_EQ(out, kMax64);
  std::uint32_t unsignedOut = 5;
  // Converted blindly, -1 would become the largest unsigned value; it is refused and the 5 stays.
  EXPECT_FALSE(checked::Narrow(std::int64_t(-1), unsignedOut));
  EXPECT_EQ(unsignedOut, 5u);
}

TEST(CheckedMath, FloatToIntegerMapsNaNToZeroAndClampsTheRest) {
  // fits32 is judged after the fraction is cut off toward zero. So 2147483647.9 fits as kMax32 and
  // -2147483648.9 fits as kMin32, while the next whole number beyond either is refused.
  struct Case {
    double value;
    std::int16_t as16;
    std::int32_t as32;
    std::int64_t as64;
    bool fits32;
  } cases[] = {
      {0.0, 0, 0, 0, true},
      {-0.0, 0, 0, 0, true},
      {1.9, 1, 1, 1, true},
      {-1.9, -1, -1, -1, true},
      {2147483647.0, 32767, kMax32, kMax32, true},
      {2147483647.9, 32767, kMax32, kMax32, true},
      {2147483648.0, 32767, kMax32, 2147483648LL, false},
      {-2147483648.0, -32768, kMin32, kMin32, true},
      {-2147483648.9, -32768, kMin32, kMin32, true},
      {-2147483649.0, -32768, kMin32, -2147483649LL, false},
      {9007199254740992.0, 32767, kMax32, 9007199254740992LL, false},
      {9223372036854775808.0, 32767, kMax32, kMax64, false},
      {-9223372036854775808.0, -32768, kMin32, kMin64, false},
      {1e308, 32767, kMax32, kMax64, false},
      {-1e308, -32768, kMin32, kMin64, false},
      {kInf, 32767, kMax32, kMax64, false},
      {-kInf, -32768, kMin32, kMin64, false},
      {kNaN, 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(checked::FloatToInt16(c.value), c.as16) << c.value;
    EXPECT_EQ(checked::FloatToInt32(c.value), c.as32) << c.value;
    EXPECT_EQ(checked::FloatToInt64(c.value), c.as64) << c.value;
    std::int32_t out = 77;
    // NaN and the infinities are refused here, although the FloatToInt forms above give them 0 or
    // a limit.
    EXPECT_EQ(checked::TruncateToInteger(c.value, out), c.fits32) << c.value;
    EXPECT_EQ(out, c.fits32 ? c.as32 : 77) << c.value;
  }
  std::uint32_t unsignedOut = 0;
  EXPECT_FALSE(checked::TruncateToInteger(-1.0, unsignedOut));
  // 4294967295 is the largest 32-bit unsigned value and is taken; adding one to it is refused
  // below.
  EXPECT_TRUE(checked::TruncateToInteger(4294967295.0, unsignedOut));
  EXPECT_EQ(unsignedOut, 4294967295u);
  EXPECT_FALSE(checked::TruncateToInteger(4294967296.0, unsignedOut));
  // Narrow unsigned targets use their own limits: -3 becomes 0 and 300 becomes 255.
  EXPECT_EQ(checked::FloatToInteger<std::uint8_t>(-3.0), 0);
  EXPECT_EQ(checked::FloatToInteger<std::uint8_t>(300.0), 255);
}

TEST(CheckedMath, FloatToIntegerTakesFloatsAndLongDoublesAlike) {
  const struct Case {
    long double value;
    std::int32_t as32;
  } cases[] = {
      {2147483647.75L, kMax32},
      {2147483648.0L, kMax32},
      {-2147483648.75L, kMin32},
      {-2147483649.0L, kMin32},
      {-7.5L, -7},
      {std::numeric_limits<long double>::infinity(), kMax32},
      {-std::numeric_limits<long double>::infinity(), kMin32},
      {std::numeric_limits<long double>::quiet_NaN(), 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(checked::FloatToInteger<std::int32_t>(c.value), c.as32) << double(c.value);
    // The conversion to float may round first: 2147483647.75 becomes 2147483648. The expected
    // value is therefore computed from that same float widened to double, which loses nothing.
    EXPECT_EQ(checked::FloatToInteger<std::int32_t>(float(c.value)),
              checked::FloatToInt32(double(float(c.value))))
        << double(c.value);
  }
  EXPECT_EQ(checked::FloatToInteger<std::uint64_t>(-1.0f), 0u);
  // 3.4e38 lies far above 2^64, about 1.8e19, so it is held at the maximum.
  EXPECT_EQ(checked::FloatToInteger<std::uint64_t>(3.4e38f),
            std::numeric_limits<std::uint64_t>::max());
}

TEST(CheckedMath, HoldFloatRefusesWhatIsNotFiniteAndHoldsTheRange) {
  const double limit = checked::kFloatLimit;
  const double denormal = std::numeric_limits<float>::denorm_min();
  // There are three outcomes. A finite value in range is taken, a finite one outside it is refused
  // but the nearer limit is stored, and NaN or an infinity is refused with the fallback stored.
  // The smallest double denormal counts as taken although it rounds to 0 as a float.
  const struct Case {
    double value;
    bool taken;
    float held;  // with the fallback 0.5
  } cases[] = {
      {0.0, true, 0.0f},
      {-1.25, true, -1.25f},
      {denormal, true, float(denormal)},
      {std::numeric_limits<double>::denorm_min(), true, 0.0f},
      {limit, true, float(limit)},
      {-limit, true, float(-limit)},
      {limit + 1.0, false, float(limit)},
      {-limit - 1.0, false, float(-limit)},
      {2147483648.0, false, float(limit)},
      {-9223372036854775808.0, false, float(-limit)},
      {1e38, false, float(limit)},
      {-1e38, false, float(-limit)},
      {1e308, false, float(limit)},
      {kInf, false, 0.5f},
      {-kInf, false, 0.5f},
      {kNaN, false, 0.5f},
  };
  for (const Case& c : cases) {
    float out = 77.0f;
    EXPECT_EQ(checked::HoldFloat(c.value, 0.5f, out), c.taken) << c.value;
    EXPECT_EQ(out, c.held) << c.value;
  }
  float out = 0.0f;
  // With an explicit range the same rules apply, and the ends belong to it: 65 is refused and held
  // at 64, while -64 is taken.
  EXPECT_FALSE(checked::HoldFloat(65.0, -64.0, 64.0, 1.0f, out));
  EXPECT_EQ(out, 64.0f);
  EXPECT_FALSE(checked::HoldFloat(kNaN, -64.0, 64.0, 1.0f, out));
  EXPECT_EQ(out, 1.0f);
  EXPECT_TRUE(checked::HoldFloat(-64.0, -64.0, 64.0, 1.0f, out));
  EXPECT_EQ(out, -64.0f);
}

TEST(CheckedMath, ClampFloatHoldsTheRangeAndReplacesNaN) {
  EXPECT_EQ(checked::ClampFloat(0.5, 0.0, 1.0, 0.0), 0.5);
  EXPECT_EQ(checked::ClampFloat(kInf, 0.0, 1.0, 0.0), 1.0);
  // Infinities go to the ends of the range, unlike in HoldFloat. The replacement 0.25 must not
  // appear here, as it stands in for NaN.
  EXPECT_EQ(checked::ClampFloat(-kInf, 0.0, 1.0, 0.25), 0.0);
  EXPECT_EQ(checked::ClampFloat(kNaN, 0.0, 1.0, 0.25), 0.25);
}

TEST(CheckedMath, PositionsAndTimesAreHeldWhereSumsOfThemStillFit) {
  const std::int32_t c = checked::kCoordinateLimit, t = checked::kTimeLimit;
  EXPECT_EQ(checked::ClampToCoordinate(-1234), -1234);
  EXPECT_EQ(checked::ClampToCoordinate(kMax32), c);
  // The sum is formed in 64 bits because kMin32 - 1 would overflow as a 32-bit value. The lower
  // limit is the negated upper one, so the range is symmetric.
  EXPECT_EQ(checked::ClampToCoordinate(std::int64_t(kMin32) - 1), -c);
  // The float form keeps the fraction, holds infinities at the limits and turns NaN into 0.
  EXPECT_EQ(checked::ClampFloatToCoordinate(-12.5), -12.5f);
  EXPECT_EQ(checked::ClampFloatToCoordinate(1e30), float(c));
  EXPECT_EQ(checked::ClampFloatToCoordinate(-kInf), -float(c));
  EXPECT_EQ(checked::ClampFloatToCoordinate(kNaN), 0.0f);
  EXPECT_EQ(checked::ClampToTime(-kMax32), -t);
  EXPECT_EQ(checked::ClampToTime(kMax32), t);
  EXPECT_EQ(checked::ClampToTime(86400000), 86400000);
}

}  // namespace
