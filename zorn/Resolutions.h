#pragma once
// The fixed list of screen resolutions the engine runs at: 24 rows and the unknown
// row. Each row names its aspect class and its layout row, whose size is the virtual
// screen in which menus and 2D coordinates are laid out.

#include <cstdint>

#include "foundation/String.h"

struct ResolutionRow {
  int32_t id;  // the row's index; -1 for the unknown row
  const char* name;
  int32_t aspectClass;  // 0 3:2, 1 4:3, 2 5:4, 3 16:9, 4 16:10, -1 none
  int32_t width;
  int32_t height;
  int32_t layoutRow;
};

constexpr int kResolutionCount = 24;  // real rows 0-23
constexpr int kUnknownResolution = 24;

// Rows 0 to 24; any other index gives row 24.
const ResolutionRow& GetResolutionInfo(int index);
cString GetResolutionName(int index);

// The aspect class of a size, by the single-precision quotient compared exactly with
// 1.6 (4), 16/9 (3), 1.25 (2) and 1.5 (0); any other ratio is 1.
int xAspectClassOfSize(int width, int height);

// The amount every open menu is moved by for an aspect class: 16:10 (102, 0), 16:9
// (171, 0) except on the platform "psp", (0, 0) otherwise.
void xScreenOffsetOfClass(int aspectClass, const cString& platformName, int16_t offset[2]);
