/*
 * Supplies the matrix products, inverses, rotations and blends used to pose models, each returned
 * as a new matrix with the arguments left alone. inverse is built from minor, which gives the 3x3
 * determinants for its cofactors. Translation sits in the fourth row throughout, as row vectors
 * need.
 */
#include "zorn/model_math.h"

#include <cmath>

namespace zorn {

D3DXMATRIX identity_matrix() {
  D3DXMATRIX m{};
  for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
  return m;
}

D3DXMATRIX multiply(const D3DXMATRIX& a, const D3DXMATRIX& b) {
  D3DXMATRIX out{};
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 4; ++column) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += a.m[row][k] * b.m[k][column];
      out.m[row][column] = sum;
    }
  return out;
}

namespace {

// The determinant of the 3x3 minor of m without the row and the column.
float minor(const D3DXMATRIX& m, int row, int column) {
  // Lists the indices that stay: leaving out row 1 gives rows 0, 2, 3, and at(r, c) then reads the
  // 3x3 minor through these lists.
  int rows[3], columns[3];
  for (int i = 0, r = 0, c = 0; i < 4; ++i) {
    if (i != row) rows[r++] = i;
    if (i != column) columns[c++] = i;
  }
  auto at = [&](int r, int c) { return m.m[rows[r]][columns[c]]; };
  return at(0, 0) * (at(1, 1) * at(2, 2) - at(1, 2) * at(2, 1)) -
         at(0, 1) * (at(1, 0) * at(2, 2) - at(1, 2) * at(2, 0)) +
         at(0, 2) * (at(1, 0) * at(2, 1) - at(1, 1) * at(2, 0));
}

}  // namespace

D3DXMATRIX inverse(const D3DXMATRIX& m) {
  float cofactors[4][4];
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 4; ++column)
      cofactors[row][column] = ((row + column) % 2 == 0 ? 1.0f : -1.0f) * minor(m, row, column);
  float determinant = 0.0f;
  // Expansion along the first row, reusing the cofactors already worked out for the adjugate.
  for (int column = 0; column < 4; ++column) determinant += m.m[0][column] * cofactors[0][column];
  // Only an exact zero, an infinity or a NaN falls back to the identity; a nearly singular matrix
  // is still divided and can give very large elements.
  if (determinant == 0.0f || !std::isfinite(determinant)) return identity_matrix();
  D3DXMATRIX out{};
  // The adjugate is the transposed cofactor matrix.
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 4; ++column)
      out.m[row][column] = cofactors[column][row] / determinant;
  return out;
}

D3DXMATRIX rotation_matrix(const orin::math::vector3f& angles) {
  const float cx = std::cos(angles.x), sx = std::sin(angles.x);
  const float cy = std::cos(angles.y), sy = std::sin(angles.y);
  const float cz = std::cos(angles.z), sz = std::sin(angles.z);
  D3DXMATRIX r{};
  // With angles (0, 0, pi/2) the first row becomes about (0, 1, 0), so the point (1, 0, 0) turns
  // to (0, 1, 0).
  r.m[0][0] = cy * cz;
  r.m[0][1] = cy * sz;
  r.m[0][2] = -sy;
  r.m[1][0] = sx * sy * cz - cx * sz;
  r.m[1][1] = sx * sy * sz + cx * cz;
  r.m[1][2] = sx * cy;
  r.m[2][0] = cx * sy * cz + sx * sz;
  r.m[2][1] = cx * sy * sz - sx * cz;
  r.m[2][2] = cx * cy;
  r.m[3][3] = 1.0f;
  return r;
}

D3DXMATRIX blend(const D3DXMATRIX& a, const D3DXMATRIX& b, float t) {
  D3DXMATRIX out{};
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 4; ++column)
      out.m[row][column] = (1.0f - t) * a.m[row][column] + t * b.m[row][column];
  return out;
}

orin::math::vector3f transform_point(const orin::math::vector3f& p, const D3DXMATRIX& m) {
  // The fourth column is not read and nothing is divided by w, so the result is right for affine
  // matrices but not for projections.
  return orin::math::vector3f(p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
                              p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
                              p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]);
}

}  // namespace zorn
