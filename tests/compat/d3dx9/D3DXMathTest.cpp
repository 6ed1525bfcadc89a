// The left-handed matrix builders, checked by what they do to points.

#include <gtest/gtest.h>

#include <cmath>

#include "compat/d3dx9/D3DX9.h"

namespace {

// Multiplies p as a row vector with w = 1, so the fourth row of m is added as a translation.
// Nothing is divided by w here; the perspective test does that itself.
D3DXVECTOR4 Transform(const D3DXVECTOR3& p, const D3DXMATRIX& m) {
  D3DXVECTOR4 out{};
  const float in[4] = {p.x, p.y, p.z, 1.0f};
  float* o[4] = {&out.x, &out.y, &out.z, &out.w};
  for (int c = 0; c < 4; ++c) {
    *o[c] = 0.0f;
    for (int r = 0; r < 4; ++r) *o[c] += in[r] * m.m[r][c];
  }
  return out;
}

TEST(D3DXMathTest, LookAtPutsTheEyeAtTheOriginLookingDownPositiveZ) {
  // The eye is straight behind the target and up is +y, so the view needs no rotation and comes
  // down to adding (-1, -2, 10).
  D3DXVECTOR3 eye{1.0f, 2.0f, -10.0f}, at{1.0f, 2.0f, 0.0f}, up{0.0f, 1.0f, 0.0f};
  D3DXMATRIX view;
  EXPECT_EQ(D3DXMatrixLookAtLH(&view, &eye, &at, &up), &view);
  D3DXVECTOR4 e = Transform(eye, view);
  EXPECT_NEAR(e.x, 0.0f, 1e-5f);
  EXPECT_NEAR(e.y, 0.0f, 1e-5f);
  EXPECT_NEAR(e.z, 0.0f, 1e-5f);
  D3DXVECTOR4 a = Transform(at, view);
  EXPECT_NEAR(a.z, 10.0f, 1e-5f);
  // Left-handed: +x stays to the right, +y up.
  D3DXVECTOR4 right = Transform(D3DXVECTOR3{2.0f, 3.0f, 0.0f}, view);
  // (2, 3, 0) moves to (1, 1, 10); a mirrored x axis would give -1 here.
  EXPECT_NEAR(right.x, 1.0f, 1e-5f);
  EXPECT_NEAR(right.y, 1.0f, 1e-5f);
}

TEST(D3DXMathTest, PerspectiveMapsTheNearPlaneToZeroAndTheFarPlaneToOne) {
  D3DXMATRIX projection;
  // A vertical angle of 90 degrees gives a y scale of 1 / tan(45) = 1, and the aspect of 2 gives
  // an x scale of 0.5. The planes are at z = 1 and z = 100.
  D3DXMatrixPerspectiveFovLH(&projection, 3.14159265f / 2.0f, 2.0f, 1.0f, 100.0f);
  D3DXVECTOR4 nearPoint = Transform(D3DXVECTOR3{0.0f, 1.0f, 1.0f}, projection);
  EXPECT_NEAR(nearPoint.z / nearPoint.w, 0.0f, 1e-6f);
  EXPECT_NEAR(nearPoint.y / nearPoint.w, 1.0f, 1e-5f);  // 90 degrees: y = z at the top edge
  D3DXVECTOR4 farPoint = Transform(D3DXVECTOR3{200.0f, 0.0f, 100.0f}, projection);
  EXPECT_NEAR(farPoint.z / farPoint.w, 1.0f, 1e-6f);
  // 200 * 0.5 = 100, and w carries the view depth of 100, so the quotient is 1.
  EXPECT_NEAR(farPoint.x / farPoint.w, 1.0f, 1e-5f);  // aspect 2 halves x
}

TEST(D3DXMathTest, OrthographicMapsTheBoxToClipSpace) {
  D3DXMATRIX projection;
  D3DXMatrixOrthoLH(&projection, 1366.0f, 768.0f, -50.0f, 50.0f);
  // The corner is half the width to the right and half the height down, at the near plane: 683 * 2
  // / 1366 = 1, -384 * 2 / 768 = -1 and (-50 + 50) / 100 = 0.
  D3DXVECTOR4 corner = Transform(D3DXVECTOR3{683.0f, -384.0f, -50.0f}, projection);
  EXPECT_NEAR(corner.x, 1.0f, 1e-6f);
  EXPECT_NEAR(corner.y, -1.0f, 1e-6f);
  EXPECT_NEAR(corner.z, 0.0f, 1e-6f);
  EXPECT_NEAR(corner.w, 1.0f, 1e-6f);
  EXPECT_NEAR(Transform(D3DXVECTOR3{0.0f, 0.0f, 50.0f}, projection).z, 1.0f, 1e-6f);
}

TEST(D3DXMathTest, SpriteCameraCentresTheScreen) {
  // The sprite batcher's camera: looking at the middle of a W x H screen.
  const float w = 1024.0f, h = 768.0f;
  D3DXVECTOR3 eye{w / 2, h / 2, -10.0f}, at{w / 2, h / 2, 0.0f}, up{0.0f, 1.0f, 0.0f};
  D3DXMATRIX view, projection;
  D3DXMatrixLookAtLH(&view, &eye, &at, &up);
  D3DXMatrixOrthoLH(&projection, w, h, -50.0f, 50.0f);
  // The view takes (1024, 768, 10) to (512, 384, 20), because the eye stands 10 units in front of
  // z = 0.
  D3DXVECTOR4 v = Transform(D3DXVECTOR3{w, h, 10.0f}, view);
  D3DXVECTOR4 clip = Transform(D3DXVECTOR3{v.x, v.y, v.z}, projection);
  EXPECT_NEAR(clip.x, 1.0f, 1e-5f);
  EXPECT_NEAR(clip.y, 1.0f, 1e-5f);
  // (20 + 50) / 100 = 0.7: the distance of the eye counts towards the depth.
  EXPECT_NEAR(clip.z, 0.7f, 1e-5f);
}

}  // namespace
