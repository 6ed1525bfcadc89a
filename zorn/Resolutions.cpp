/*
 * Holds the resolution table and the aspect-class rules built on it. Lookups go through
 * GetResolutionInfo, which turns a bad index into the unknown row, so callers test for a negative
 * id instead of checking the range first.
 */
#include "zorn/Resolutions.h"

namespace {

// A row's position must equal its id, because lookups index by position and layoutRow refers to
// positions in this same table.
const ResolutionRow kRows[kResolutionCount + 1] = {
    {0, "256x192", -1, 256, 192, 0},      {1, "256x384", -1, 256, 384, 1},
    {2, "480x272", 3, 480, 272, 2},       {3, "480x320", 0, 480, 320, 3},
    {4, "608x456", 1, 608, 456, 11},      {5, "640x480", 1, 640, 480, 11},
    {6, "720x480", 0, 720, 480, 11},      {7, "720x576", 2, 720, 576, 11},
    {8, "800x480", 4, 800, 480, 17},      {9, "800x600", 1, 800, 600, 11},
    {10, "832x456", 3, 832, 456, 18},     {11, "1024x768", 1, 1024, 768, 11},
    {12, "1152x720", 4, 1152, 720, 17},   {13, "1280x720", 3, 1280, 720, 18},
    {14, "1280x800", 4, 1280, 800, 17},   {15, "1280x960", 1, 1280, 960, 11},
    {16, "1280x1024", 2, 1280, 1024, 11}, {17, "1228x768", 4, 1228, 768, 17},
    {18, "1366x768", 3, 1366, 768, 18},   {19, "1440x900", 4, 1440, 900, 17},
    {20, "1600x1200", 1, 1600, 1200, 11}, {21, "1680x1050", 4, 1680, 1050, 17},
    {22, "1920x1080", 3, 1920, 1080, 18}, {23, "1920x1200", 4, 1920, 1200, 17},
    {-1, "Unknown", -1, 0, 0, -1},
};

}  // namespace

const ResolutionRow& GetResolutionInfo(int index) {
  if (index < 0 || index > kUnknownResolution) index = kUnknownResolution;
  return kRows[index];
}

cString GetResolutionName(int index) { return cString(GetResolutionInfo(index).name); }

int xAspectClassOfSize(int width, int height) {
  // Exact comparison works because equal ratios round to the same float: 1920 / 1200 and 16 / 10
  // both give class 4. The height must not be 0.
  const float ratio = static_cast<float>(width) / static_cast<float>(height);
  if (ratio == 16.0f / 10.0f) return 4;
  if (ratio == 16.0f / 9.0f) return 3;
  if (ratio == 1.25f) return 2;
  if (ratio == 1.5f) return 0;
  return 1;
}

void xScreenOffsetOfClass(int aspectClass, const cString& platformName, int16_t offset[2]) {
  offset[0] = 0;
  offset[1] = 0;
  if (aspectClass == 4) {
    // Half the extra width centres a 1024-wide layout on the 1228-wide row 17; the next case does
    // so for the 1366-wide row 18.
    offset[0] = (1228 - 1024) / 2;
  } else if (aspectClass == 3 && platformName != cString(u"psp")) {
    offset[0] = (1366 - 1024) / 2;
  }
}
