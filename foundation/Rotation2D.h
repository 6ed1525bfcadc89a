#pragma once
// Rotation2D: a plane rotation kept as its cosine and sine (single precision).

#include "foundation/Vector.h"

class Rotation2D {
 public:
  Rotation2D() = default;
  explicit Rotation2D(float radians) { SetAngle(radians); }

  void SetAngle(float radians);
  // (x cos - y sin, x sin + y cos).
  orin::math::vector2f Rotate(float x, float y) const;

 private:
  float m_cos = 1.0f;
  float m_sin = 0.0f;
};
