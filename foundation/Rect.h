#pragma once
// _xRECT: a rectangle of four 16-bit signed values (x, y, width, height), the
// form in which sprite, layout and script code pass pixel rectangles.
#include <cstdint>

struct _xRECT {
  int16_t x = 0;
  int16_t y = 0;
  int16_t w = 0;
  int16_t h = 0;

  bool operator==(const _xRECT& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
  bool operator!=(const _xRECT& o) const { return !(*this == o); }
};
