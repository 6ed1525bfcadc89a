/*
 * Checks how ClassID packs a four-character code into a 32-bit number, orders such codes, and
 * turns them back into text.
 */
#include <gtest/gtest.h>

#include "foundation/Debug.h"
#include "game/ClassID.h"

TEST(ClassIDTest, FirstCharacterIsTheLowestByte) {
  const ClassID id("FFXT");
  // F is 0x46, X is 0x58 and T is 0x54, so reading the bytes from the lowest up spells FFXT.
  EXPECT_EQ(0x54584646u, id.GetValue());
  EXPECT_EQ(cString("FFXT"), id.ToString());
  EXPECT_EQ(1397903696u, ClassID("PQRS").GetValue());
}

TEST(ClassIDTest, CodesOrderByTheirLastCharacterFirst) {
  // "ZAAB" has the greater first character, "AAAC" the greater last one.
  EXPECT_TRUE(ClassID("ZAAB") < ClassID("AAAC"));
  EXPECT_FALSE(ClassID("AAAC") < ClassID("ZAAB"));
  EXPECT_TRUE(ClassID("ABCD") == ClassID(cString("ABCD")));
}

TEST(ClassIDTest, ZeroByteEndsTheText) {
  ClassID id;
  id.SetValue(0x00434241u);
  EXPECT_EQ(cString("ABC"), id.ToString());
  id.SetValue(0);
  EXPECT_TRUE(id.ToString().IsEmpty());
}

TEST(ClassIDTest, TextOfAnotherLengthIsReportedAndReadNoFurther) {
  cDebugOutputCapture capture;
  const ClassID shortCode("AB");
  EXPECT_TRUE(capture.Contains("4 == strlen(s)"));
  EXPECT_TRUE(capture.Contains("ClassID is not a 4CC"));
  // A is 0x41 and B is 0x42; the two bytes without a character stay zero.
  EXPECT_EQ(0x4241u, shortCode.GetValue());

  capture.Clear();
  const ClassID longCode(cString("ABCDE"));
  EXPECT_TRUE(capture.Contains("s.GetLength() == 4"));
  // Of five characters the first four are kept.
  EXPECT_EQ(ClassID("ABCD"), longCode);

  capture.Clear();
  const ClassID none(static_cast<const char*>(nullptr));
  EXPECT_EQ(1, capture.CountAsserts());
  EXPECT_EQ(0u, none.GetValue());
}
