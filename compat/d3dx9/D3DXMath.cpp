// The three matrix builders, in Direct3D's row-vector convention.

#include <cmath>
#include <cstring>

#include "compat/d3dx9/D3DX9.h"

namespace {

// Builds left-handed view and projection matrices. Each builder lays out sixteen values row by
// row, copies them into the caller's matrix and returns that same pointer. The vector helpers
// serve only the view matrix; the projections map depth from the near to the far plane onto 0 to
// 1.
D3DXVECTOR3 Subtract(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}

D3DXVECTOR3 Cross(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Dot(const D3DXVECTOR3& a, const D3DXVECTOR3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

D3DXVECTOR3 Normalise(const D3DXVECTOR3& v) {
  float length = std::sqrt(Dot(v, v));
  // A zero vector comes back unchanged, which avoids dividing by zero.
  if (length == 0.0f) return v;
  return {v.x / length, v.y / length, v.z / length};
}

}  // namespace

D3DXMATRIX* D3DXMatrixLookAtLH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at,
                               const D3DXVECTOR3* up) {
  D3DXVECTOR3 z = Normalise(Subtract(*at, *eye));
  // The up vector must not be parallel to the view direction, or this cross product is zero and
  // both x and y vanish.
  D3DXVECTOR3 x = Normalise(Cross(*up, z));
  // Needs no normalising, as z and x are perpendicular unit vectors.
  D3DXVECTOR3 y = Cross(z, x);
  // The axes fill the columns and the last row moves the eye to the origin: an eye at (0,0,-5)
  // looking at the origin gives a z offset of 5.
  const float values[16] = {x.x, y.x, z.x, 0.0f, x.y,           y.y,           z.y,           0.0f,
                            x.z, y.z, z.z, 0.0f, -Dot(x, *eye), -Dot(y, *eye), -Dot(z, *eye), 1.0f};
  std::memcpy(out->m, values, sizeof values);
  return out;
}

D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* out, float fieldOfViewY, float aspect,
                                       float nearPlane, float farPlane) {
  float yScale = 1.0f / std::tan(fieldOfViewY / 2.0f);
  float xScale = yScale / aspect;
  // The planes must differ. With near 1 and far 101 depth is 1.01, so z 1 gives 0, and z 101 gives
  // 101, which the divide by w (z itself) turns into 1.
  float depth = farPlane / (farPlane - nearPlane);
  const float values[16] = {xScale, 0.0f, 0.0f, 0.0f, 0.0f,
                            yScale, 0.0f, 0.0f, 0.0f, 0.0f,
                            depth,  1.0f, 0.0f, 0.0f, -nearPlane * depth,
                            0.0f};
  std::memcpy(out->m, values, sizeof values);
  return out;
}

D3DXMATRIX* D3DXMatrixOrthoLH(D3DXMATRIX* out, float width, float height, float nearPlane,
                              float farPlane) {
  // No divide by depth here, as w stays 1. With near 1 and far 101, z is scaled by 0.01 and
  // shifted by -0.01.
  const float values[16] = {2.0f / width,
                            0.0f,
                            0.0f,
                            0.0f,
                            0.0f,
                            2.0f / height,
                            0.0f,
                            0.0f,
                            0.0f,
                            0.0f,
                            1.0f / (farPlane - nearPlane),
                            0.0f,
                            0.0f,
                            0.0f,
                            nearPlane / (nearPlane - farPlane),
                            1.0f};
  std::memcpy(out->m, values, sizeof values);
  return out;
}
