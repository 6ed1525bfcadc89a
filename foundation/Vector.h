#pragma once
// The small vectors passed between engine, scripts and renderer: 16-bit points
// (vector2s) and single-precision vectors of two, three and four components.

#include <cstdint>

namespace orin {
namespace math {

struct vector2s {
  int16_t x = 0;
  int16_t y = 0;
  vector2s() = default;
  vector2s(int16_t x_, int16_t y_) : x(x_), y(y_) {}
  bool operator==(const vector2s& o) const { return x == o.x && y == o.y; }
  bool operator!=(const vector2s& o) const { return !(*this == o); }
};

struct vector2f {
  float x = 0.0f;
  float y = 0.0f;
  vector2f() = default;
  vector2f(float x_, float y_) : x(x_), y(y_) {}
  bool operator==(const vector2f& o) const { return x == o.x && y == o.y; }
  bool operator!=(const vector2f& o) const { return !(*this == o); }
};

struct vector3f {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  vector3f() = default;
  vector3f(float x_, float y_, float z_);

  // Component by index 0, 1, 2 (any other index reads and writes z).
  float get(int index) const;
  void set(int index, float value);

  vector3f operator+(const vector3f& o) const;
  vector3f operator-(const vector3f& o) const;
  vector3f operator*(float scale) const;
  vector3f operator/(float divisor) const;
  vector3f& operator+=(const vector3f& o);
  vector3f& operator-=(const vector3f& o);
  // y*y' + x*x' + z*z', summed in that order.
  float dot(const vector3f& o) const;
  bool operator==(const vector3f& o) const { return x == o.x && y == o.y && z == o.z; }
  bool operator!=(const vector3f& o) const { return !(*this == o); }
};

struct vector4f {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 0.0f;
  vector4f() = default;
  vector4f(float x_, float y_, float z_, float w_);
  // True when any component differs, or is NaN.
  bool operator!=(const vector4f& o) const;
  bool operator==(const vector4f& o) const { return !(*this != o); }
};

}  // namespace math
}  // namespace orin
