/*
 * Builds the matrices that take a world point to clip space, and applies them. Vectors are
 * columns, so in a product the right-hand matrix acts first: projection times view.
 */
#include "platform/render/projection.h"

#include <cmath>

namespace platform::render {

using engine::Quaternion;
using engine::Vector3;

Mat4 operator*(const Mat4& a, const Mat4& b) {
  Mat4 r;
  for (int c = 0; c < 4; ++c)
    for (int row = 0; row < 4; ++row) {
      float s = 0.0f;
      // Row r of column c lives at m[c * 4 + r]; this is row `row` of a times column c of b.
      for (int k = 0; k < 4; ++k) s += a.m[k * 4 + row] * b.m[c * 4 + k];
      r.m[c * 4 + row] = s;
    }
  return r;
}

Vector3 Mat4::TransformPoint(const Vector3& p, float* wOut) const {
  const float x = m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12];
  const float y = m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13];
  const float z = m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14];
  const float w = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
  if (wOut) *wOut = w;
  // A w near zero leaves the point undivided. A negative w, behind the eye, flips the signs of x
  // and y, so callers should look at wOut.
  const float k = std::fabs(w) > 1e-12f ? 1.0f / w : 1.0f;
  return {x * k, y * k, z * k};
}

Mat4 ViewMatrix(const Vector3& eye, const Quaternion& rotation) {
  // The view undoes the eye's pose: the inversely turned world axes become the columns, and the
  // eye itself lands on the origin.
  const Quaternion inv = Quaternion::Inverse(rotation);
  const Vector3 x = inv * Vector3::right(), y = inv * Vector3::up(), z = inv * Vector3::forward();
  const Vector3 t = inv * (eye * -1.0f);
  Mat4 v;
  v.m[0] = x.x, v.m[4] = y.x, v.m[8] = z.x, v.m[12] = t.x;
  v.m[1] = x.y, v.m[5] = y.y, v.m[9] = z.y, v.m[13] = t.y;
  v.m[2] = x.z, v.m[6] = y.z, v.m[10] = z.z, v.m[14] = t.z;
  v.m[15] = 1.0f;
  return v;
}

Mat4 PerspectiveMatrix(float fovDegrees, float aspect, float nearPlane, float farPlane) {
  // Dividing by 360 rather than 180 halves the angle: 90 degrees gives tan 45 and f = 1.
  const float f = 1.0f / std::tan(fovDegrees * 3.14159265f / 360.0f);
  Mat4 p;
  p.m[0] = f / aspect;
  p.m[5] = f;
  // Depth runs from -1 at the near plane to 1 at the far one. With planes 1 and 3 the terms are 2
  // and -3: z = 1 gives -1, z = 3 gives 3 / 3 = 1.
  p.m[10] = (farPlane + nearPlane) / (farPlane - nearPlane);
  p.m[11] = 1.0f;
  p.m[14] = -2.0f * farPlane * nearPlane / (farPlane - nearPlane);
  return p;
}

}  // namespace platform::render
