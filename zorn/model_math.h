#pragma once
// The 4x4 matrix arithmetic of the skeletal models: products, the cofactor inverse, the
// Euler rotation and the blend of two poses. Matrices are row-major for row vectors (a
// point p becomes p x M), so A x B applies A first.

#include "compat/d3dx9/D3DX9.h"
#include "foundation/Vector.h"

namespace zorn {

D3DXMATRIX identity_matrix();
D3DXMATRIX multiply(const D3DXMATRIX& a, const D3DXMATRIX& b);
// The adjugate divided by the determinant, by cofactor expansion in single precision;
// a singular matrix gives the identity.
D3DXMATRIX inverse(const D3DXMATRIX& m);
// Rx(x) x Ry(y) x Rz(z), angles in radians.
D3DXMATRIX rotation_matrix(const orin::math::vector3f& angles);
// (1 - t) a + t b, element by element.
D3DXMATRIX blend(const D3DXMATRIX& a, const D3DXMATRIX& b, float t);
// The point (x, y, z, 1) times m.
orin::math::vector3f transform_point(const orin::math::vector3f& p, const D3DXMATRIX& m);

}  // namespace zorn
