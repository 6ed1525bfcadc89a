/*
 * Component arithmetic for the float vectors. The compound operators are built on the binary ones,
 * so a change to + or - also changes += and -=.
 */
#include "foundation/Vector.h"

namespace orin {
namespace math {

vector3f::vector3f(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

float vector3f::get(int index) const { return index == 0 ? x : index == 1 ? y : z; }

// The conditional yields the member itself, not a copy, so the assignment lands in the vector.
void vector3f::set(int index, float value) { (index == 0 ? x : index == 1 ? y : z) = value; }

vector3f vector3f::operator+(const vector3f& o) const {
  return vector3f(x + o.x, y + o.y, z + o.z);
}
vector3f vector3f::operator-(const vector3f& o) const {
  return vector3f(x - o.x, y - o.y, z - o.z);
}
vector3f vector3f::operator*(float scale) const {
  return vector3f(x * scale, y * scale, z * scale);
}
vector3f vector3f::operator/(float divisor) const {
  return vector3f(x / divisor, y / divisor, z / divisor);
}

vector3f& vector3f::operator+=(const vector3f& o) {
  *this = *this + o;
  return *this;
}

vector3f& vector3f::operator-=(const vector3f& o) {
  *this = *this - o;
  return *this;
}

float vector3f::dot(const vector3f& o) const {
  // Float addition rounds at each step, so another order can change the last bits of the result.
  float sum = y * o.y;
  sum += x * o.x;
  sum += z * o.z;
  return sum;
}

vector4f::vector4f(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

bool vector4f::operator!=(const vector4f& o) const {
  return !(x == o.x) || !(y == o.y) || !(z == o.z) || !(w == o.w);
}

}  // namespace math
}  // namespace orin
