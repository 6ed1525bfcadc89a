/*
 * Checks the resolution table's lookups: rows out of range, the layout row that a resolution
 * points to, and the screen offset of an aspect class.
 */
#include "zorn/Resolutions.h"

#include <gtest/gtest.h>

TEST(ResolutionsTest, RowsOutsideTheTableAreTheUnknownRow) {
  for (int index : {-2, -1, 24, 25, 1000}) {
    EXPECT_EQ(GetResolutionInfo(index).id, -1);
    EXPECT_EQ(GetResolutionName(index), cString(u"Unknown"));
  }
  EXPECT_EQ(GetResolutionName(17), cString(u"1228x768"));
  EXPECT_EQ(GetResolutionInfo(17).width, 1228);
}

TEST(ResolutionsTest, LayoutRowsGiveTheThreeVirtualScreens) {
  for (int row = 4; row < kResolutionCount; ++row) {
    const ResolutionRow& info = GetResolutionInfo(row);
    // layoutRow is an index into this same table, so the layout's size takes a second lookup.
    const ResolutionRow& layout = GetResolutionInfo(info.layoutRow);
    switch (info.aspectClass) {
      case 3:
        EXPECT_EQ(layout.width, 1366) << row;
        break;
      case 4:
        EXPECT_EQ(layout.width, 1228) << row;
        break;
      default:
        EXPECT_EQ(layout.width, 1024) << row;
        break;
    }
    EXPECT_EQ(layout.height, 768);
  }
}

// The first offset is half the width beyond 1024: (1228 - 1024) / 2 = 102 and (1366 - 1024) / 2 =
// 171. For psp, class 3 gives 0.
TEST(ResolutionsTest, ScreenOffsetsOfClasses) {
  int16_t offset[2];
  xScreenOffsetOfClass(4, cString(u"pc"), offset);
  EXPECT_EQ(offset[0], 102);
  xScreenOffsetOfClass(3, cString(u"pc"), offset);
  EXPECT_EQ(offset[0], 171);
  xScreenOffsetOfClass(3, cString(u"psp"), offset);
  EXPECT_EQ(offset[0], 0);
  xScreenOffsetOfClass(1, cString(u"pc"), offset);
  EXPECT_EQ(offset[0], 0);
  EXPECT_EQ(offset[1], 0);
}
