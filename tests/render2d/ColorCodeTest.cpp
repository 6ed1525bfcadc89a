/*
 * Checks the three steps of reading a colour code in a text: recognising one at a position,
 * skipping it and parsing it into a colour. The accepted forms are {default}, 9 characters long,
 * and four three-digit numbers in braces, 17 long. Recognising is looser than parsing: wrong
 * separators pass the first and are reported by the second.
 */
#include "render2d/ColorCode.h"

#include <gtest/gtest.h>

#include "foundation/Debug.h"

namespace {

TEST(ColorCodeTest, WhatCountsAsACode) {
  struct Case {
    const char16_t* text;
    int start;
    bool valid;
  };
  const Case cases[] = {
      {u"{default}", 0, true},          {u"{Default}", 0, false},     {u"{DEFAULT}", 0, false},
      {u"{255,000,000,255}", 0, true},  {u"{255,0,0,255}", 0, false},  // components of one digit
      {u"ab{255,000,000,25", 2, false},                                // runs past the end
      {u"{255,000,000,255", 0, false},                                 // no closing brace
      {u"{255;000;000;255}", 0, true},  // separators are not examined
      {u"{25a,000,000,255}", 0, false}, {u"x{default}", 0, false},    {u"x{default}", 1, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsValidColorCode(cString(c.text), c.start), c.valid)
        << cString(c.text).ToUTF8() << " at " << c.start;
  }
}

TEST(ColorCodeTest, PositionOutsideTheTextIsReportedAndNoCode) {
  cDebugOutputCapture capture;
  // Nine characters make 8 the last position, so 9 is just outside; in an empty text even 0 is.
  // Each call reports once.
  EXPECT_FALSE(IsValidColorCode(cString(u"{default}"), 9));
  EXPECT_FALSE(IsValidColorCode(cString(), 0));
  EXPECT_EQ(capture.CountAsserts(), 2);
  EXPECT_TRUE(capture.Contains("out of bounds"));
}

TEST(ColorCodeTest, SkippingEndsJustAfterTheClosingBrace) {
  EXPECT_EQ(SkipColorCode(cString(u"{default}abc"), 0), 9);
  EXPECT_EQ(SkipColorCode(cString(u"{255,000,000,255}x"), 0), 17);
  // The result is a position in the whole text, not a length: 2 + 17 = 19.
  EXPECT_EQ(SkipColorCode(cString(u"ab{255,000,000,255}"), 2), 19);
}

TEST(ColorCodeTest, ParsingGivesTheColourAndMovesPastTheCode) {
  const TextColor start{10, 20, 30, 40};
  struct Case {
    const char16_t* text;
    TextColor color;
    int end;
    int asserts;
  };
  const Case cases[] = {
      {u"{255,000,000,255}x", {255, 0, 0, 255}, 17, 0},
      {u"{999,000,000,255}", {231, 0, 0, 255}, 17, 0},  // 999 modulo 256
      {u"{256,128,064,000}", {0, 128, 64, 0}, 17, 0},
      {u"{default}z", start, 9, 0},
      // Read up to the first wrong separator; the rest keeps 255.
      {u"{100;000;000;000}", {100, 255, 255, 255}, 17, 1},
      {u"{100,050,000;000}", {100, 50, 0, 255}, 17, 1},
  };
  for (const Case& c : cases) {
    cDebugOutputCapture capture;
    // Preset to a colour that no case expects, so that one left unwritten fails the comparison.
    TextColor color{1, 2, 3, 4};
    int position = 0;
    xParseColorCode(cString(c.text), start, color, position);
    EXPECT_EQ(color, c.color) << cString(c.text).ToUTF8();
    // The position passes the whole code even when a separator is wrong, so the broken code is not
    // read again as text.
    EXPECT_EQ(position, c.end) << cString(c.text).ToUTF8();
    EXPECT_EQ(capture.CountAsserts(), c.asserts) << cString(c.text).ToUTF8();
    if (c.asserts) {
      EXPECT_TRUE(capture.Contains("color code parse failure"));
    }
  }
}

}  // namespace
