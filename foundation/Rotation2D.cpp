#include "foundation/Rotation2D.h"

#include "foundation/MathFunctions.h"

void Rotation2D::SetAngle(float radians) {
  cos_ = orin::math::cos(radians);
  sin_ = orin::math::sin(radians);
}

orin::math::vector2f Rotation2D::Rotate(float x, float y) const {
  return orin::math::vector2f(x * cos_ - y * sin_, x * sin_ + y * cos_);
}
