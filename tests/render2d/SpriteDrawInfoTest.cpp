/*
 * Checks the description of one sprite draw: its defaults, how colour and alpha share one 32-bit
 * value, when its rectangles count as empty, and how the float destination becomes a 16-bit
 * rectangle. Each test sets values on a fresh description and reads them back, so no state passes
 * between tests.
 */
#include "render2d/SpriteDrawInfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(SpriteDrawInfoTest, NewDescriptionHasTheDefaults) {
  const SpriteDrawInfo info;
  EXPECT_TRUE(info.IsSourceRectEmpty());
  EXPECT_TRUE(info.IsDestRectEmpty());
  EXPECT_EQ(info.GetColor(), 0xFFFFFFFFu);
  EXPECT_EQ(info.GetLayer(), -1);
  EXPECT_EQ(info.GetBatchBreak(), 0);
  EXPECT_FALSE(info.GetFlipHorizontal());
  EXPECT_FALSE(info.GetFlipVertical());
  EXPECT_FALSE(info.GetAutoMirror());
  const StencilState& stencil = info.GetRenderState();
  EXPECT_EQ(stencil.compareFunc, stencil_func::Always);
  EXPECT_EQ(stencil.readMask, 0u);
  EXPECT_EQ(stencil.writeMask, 0u);
  EXPECT_TRUE(stencil.IsSwitchedOff());
}

// Alpha is scaled by 255 and cut, not rounded: 0.5 gives 127.5 and so 0x7F, 0.999 gives 254.7 and
// so 0xFE. The lower 24 bits keep the colour.
TEST(SpriteDrawInfoTest, AlphaReplacesTheTopByteTruncated) {
  struct Case {
    uint32_t colour;
    float alpha;
    uint32_t expected;
  };
  const Case cases[] = {
      {0xFFFFFFFFu, 0.5f, 0x7FFFFFFFu},
      {0xFFFFFFFFu, 1.0f, 0xFFFFFFFFu},
      {0x12345678u, 0.0f, 0x00345678u},
      {0x00345678u, 0.999f, 0xFE345678u},
  };
  for (const Case& c : cases) {
    SpriteDrawInfo info;
    info.SetColor(c.colour);
    info.SetAlpha(c.alpha);
    EXPECT_EQ(info.GetColor(), c.expected) << c.alpha;
  }
  SpriteDrawInfo info;
  info.SetColor(0x80000000u);
  EXPECT_FLOAT_EQ(info.GetAlpha(), 128.0f / 255.0f);
}

// The two rectangles follow different rules. A source with only a height of 10 counts as given,
// while a destination is empty as soon as its width is 0 or its height negative, whatever its
// position.
TEST(SpriteDrawInfoTest, AnyNonZeroSourceValueCountsAsGiven) {
  SpriteDrawInfo info;
  info.SetSourceRectF(0, 0, 0, 10);
  EXPECT_FALSE(info.IsSourceRectEmpty());
  info.SetDestRectF(5, 5, 0, 10);
  EXPECT_TRUE(info.IsDestRectEmpty()) << "a destination of width 0";
  info.SetDestRectF(5, 5, 10, -1);
  EXPECT_TRUE(info.IsDestRectEmpty());
}

// Scaling moves the position as well as the size, and the later offset is not scaled: x is 10 *
// 1.5 + 0.75 = 15.75.
TEST(SpriteDrawInfoTest, DestinationScalesOffsetsAndTruncates) {
  SpriteDrawInfo info;
  _xRECT rect;
  rect.x = 10;
  rect.y = 20;
  rect.w = 30;
  rect.h = 40;
  info.SetDestRect(rect);
  info.ScaleDestRect(1.5f, 0.5f);
  info.OffsetDestRect(orin::math::vector2f(0.75f, -0.25f));
  EXPECT_FLOAT_EQ(info.GetDestRect().x, 15.75f);
  EXPECT_FLOAT_EQ(info.GetDestRect().y, 9.75f);
  EXPECT_FLOAT_EQ(info.GetDestRect().width, 45.0f);
  EXPECT_FLOAT_EQ(info.GetDestRect().height, 20.0f);
  // Truncation goes towards zero, so -1.9 becomes -1 and -4.5 becomes -4; rounding down would give
  // -2 and -5.
  info.SetDestRectF(-1.9f, 2.9f, 3.5f, -4.5f);
  const _xRECT truncated = info.GetDestRectShort();
  EXPECT_EQ(truncated.x, -1);
  EXPECT_EQ(truncated.y, 2);
  EXPECT_EQ(truncated.w, 3);
  EXPECT_EQ(truncated.h, -4);
}

// Values have to be limited before the cast, because converting a float outside the integer's
// range is undefined in C++. The limits are uneven: 32768 is held to 32767, but its negation fits
// exactly. NaN becomes 0.
TEST(SpriteDrawInfoTest, ExtremeDestinationsAreHeldTo16BitsInTheShortRectangle) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float value;
    int16_t expected, negated;  // of the value and of its negation
  } cases[] = {
      {32767.9f, 32767, -32767},
      {-32768.9f, -32768, 32767},
      {32768.0f, 32767, -32768},
      {2147483647.0f, 32767, -32768},
      {9007199254740992.0f, 32767, -32768},
      {3.0e38f, 32767, -32768},
      {inf, 32767, -32768},
      {-inf, -32768, 32767},
      {std::nanf(""), 0, 0},
  };
  for (const Case& c : cases) {
    SpriteDrawInfo info;
    // The height stays an ordinary 5 to show that an extreme neighbour does not disturb it.
    info.SetDestRectF(c.value, -c.value, c.value, 5.0f);
    const _xRECT rect = info.GetDestRectShort();
    EXPECT_EQ(rect.x, c.expected) << c.value;
    EXPECT_EQ(rect.y, c.negated) << c.value;
    EXPECT_EQ(rect.w, c.expected) << c.value;
    EXPECT_EQ(rect.h, 5);
  }
}

TEST(SpriteDrawInfoTest, CopyIsIndependent) {
  SpriteDrawInfo original;
  original.SetSourceRectF(1, 2, 3, 4);
  SpriteDrawInfo copy(original);
  copy.SetSourceRectF(9, 9, 9, 9);
  copy.SetFlags(true);
  EXPECT_FLOAT_EQ(original.GetSourceRect().x, 1.0f);
  EXPECT_FALSE(original.GetFlipHorizontal());
  EXPECT_FLOAT_EQ(copy.GetSourceRect().width, 9.0f);
}

}  // namespace
