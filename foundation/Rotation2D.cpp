/*
 * Computes an angle's cosine and sine once, so that each Rotate call needs no trigonometry.
 */
#include "foundation/Rotation2D.h"

#include "foundation/MathFunctions.h"

void Rotation2D::SetAngle(float radians) {
  m_cos = orin::math::cos(radians);
  m_sin = orin::math::sin(radians);
}

orin::math::vector2f Rotation2D::Rotate(float x, float y) const {
  return orin::math::vector2f(x * m_cos - y * m_sin, x * m_sin + y * m_cos);
}
