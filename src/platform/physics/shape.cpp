#include "platform/physics/shape.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/transform.h"

namespace platform::physics::detail {
namespace {

using engine::Vector3;

// Shapes must overlap by more than this to touch, so that segments laid end
// to end (a barrier row) stay apart whatever the rounding.
constexpr float kSkin = 1e-4f;

float AbsDot(const Vector3& a, const Vector3& b) { return std::fabs(Vector3::Dot(a, b)); }

// Narrows [lo, hi] to the times t at which |s0 + t v| <= r.
bool ClipSlab(float s0, float v, float r, float& lo, float& hi) {
  if (std::fabs(v) < 1e-9f) return std::fabs(s0) <= r;
  float t0 = (-r - s0) / v;
  float t1 = (r - s0) / v;
  if (t0 > t1) std::swap(t0, t1);
  lo = std::max(lo, t0);
  hi = std::min(hi, t1);
  return lo <= hi;
}

float BoxRadius(const Shape& b, const Vector3& l) {
  return b.half.x * AbsDot(b.axis[0], l) + b.half.y * AbsDot(b.axis[1], l) +
         b.half.z * AbsDot(b.axis[2], l);
}

// Separating axes of two boxes with fixed orientations: the boxes overlap at
// time t exactly when every axis's slab holds, and each slab holds on an
// interval of t, so the motion touches when the intervals meet. Worked in
// a's axes, with R the rotation from b's axes to a's (the usual 15 axes).
bool BoxBox(const Shape& a, const Shape& b, const Vector3& d) {
  const Vector3 rel = (a.center - d) - b.center;  // a's start, seen from b
  float R[3][3], AbsR[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      R[i][j] = Vector3::Dot(a.axis[i], b.axis[j]);
      // Nudged so that parallel edges give no false separating axis.
      AbsR[i][j] = std::fabs(R[i][j]) + 1e-6f;
    }
  // rel and d in a's axes.
  const float T[3] = {Vector3::Dot(rel, a.axis[0]), Vector3::Dot(rel, a.axis[1]), Vector3::Dot(rel, a.axis[2])};
  const float D[3] = {Vector3::Dot(d, a.axis[0]), Vector3::Dot(d, a.axis[1]), Vector3::Dot(d, a.axis[2])};
  const float ha[3] = {a.half.x, a.half.y, a.half.z};
  const float hb[3] = {b.half.x, b.half.y, b.half.z};
  float lo = 0.0f, hi = 1.0f;
  for (int i = 0; i < 3; ++i) {
    const float r = ha[i] + hb[0] * AbsR[i][0] + hb[1] * AbsR[i][1] + hb[2] * AbsR[i][2];
    if (!ClipSlab(T[i], D[i], r - kSkin, lo, hi)) return false;
  }
  for (int j = 0; j < 3; ++j) {
    const float r = ha[0] * AbsR[0][j] + ha[1] * AbsR[1][j] + ha[2] * AbsR[2][j] + hb[j];
    const float s0 = T[0] * R[0][j] + T[1] * R[1][j] + T[2] * R[2][j];
    const float v = D[0] * R[0][j] + D[1] * R[1][j] + D[2] * R[2][j];
    if (!ClipSlab(s0, v, r - kSkin, lo, hi)) return false;
  }
  for (int i = 0; i < 3; ++i) {
    const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
    for (int j = 0; j < 3; ++j) {
      const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
      const float r = ha[i1] * AbsR[i2][j] + ha[i2] * AbsR[i1][j] + hb[j1] * AbsR[i][j2] + hb[j2] * AbsR[i][j1];
      const float s0 = T[i2] * R[i1][j] - T[i1] * R[i2][j];
      const float v = D[i2] * R[i1][j] - D[i1] * R[i2][j];
      // The axis a_i x b_j is not unit: its skin scales with its length, and
      // vanishes for parallel edges, where the face axes decide.
      const float len = std::sqrt(std::max(0.0f, 1.0f - R[i][j] * R[i][j]));
      if (!ClipSlab(s0, v, r - kSkin * len, lo, hi)) return false;
    }
  }
  return true;
}

float SqrDistanceToBox(const Vector3& p, const Shape& box) {
  const Vector3 rel = p - box.center;
  const float h[3] = {box.half.x, box.half.y, box.half.z};
  float sq = 0.0f;
  for (int i = 0; i < 3; ++i) {
    float c = Vector3::Dot(rel, box.axis[i]);
    float out = std::fabs(c) - h[i];
    if (out > 0.0f) sq += out * out;
  }
  return sq;
}

// Sphere whose centre moves by `d` (ending at its centre) against a box.
bool SphereBox(const Shape& s, const Shape& box, const Vector3& d) {
  const float rs = std::max(0.0f, s.radius - kSkin);
  const float r2 = rs * rs;
  if (SqrDistanceToBox(s.center, box) <= r2) return true;
  const Vector3 start = s.center - d;
  if (d.SqrMagnitude() < 1e-12f) return false;
  if (SqrDistanceToBox(start, box) <= r2) return true;
  // The distance along a straight path to a convex box is convex in t: find
  // its least value.
  float lo = 0.0f, hi = 1.0f;
  for (int i = 0; i < 40; ++i) {
    float m1 = lo + (hi - lo) / 3.0f;
    float m2 = hi - (hi - lo) / 3.0f;
    if (SqrDistanceToBox(start + d * m1, box) <= SqrDistanceToBox(start + d * m2, box))
      hi = m2;
    else
      lo = m1;
  }
  return SqrDistanceToBox(start + d * ((lo + hi) * 0.5f), box) <= r2;
}

bool SphereSphere(const Shape& a, const Shape& b, const Vector3& d) {
  const float r = std::max(0.0f, a.radius + b.radius - kSkin);
  const float r2 = r * r;
  const Vector3 start = (a.center - d) - b.center;  // b at the origin
  float t = 1.0f;
  const float dd = d.SqrMagnitude();
  if (dd > 1e-12f) t = std::clamp(-Vector3::Dot(start, d) / dd, 0.0f, 1.0f);
  return (start + d * t).SqrMagnitude() <= r2;
}

}  // namespace

Bounds Shape::SweptBounds() const {
  Vector3 e{radius, radius, radius};
  if (!sphere) {
    // Half extents of the box along each world axis.
    e.x = half.x * std::fabs(axis[0].x) + half.y * std::fabs(axis[1].x) + half.z * std::fabs(axis[2].x);
    e.y = half.x * std::fabs(axis[0].y) + half.y * std::fabs(axis[1].y) + half.z * std::fabs(axis[2].y);
    e.z = half.x * std::fabs(axis[0].z) + half.y * std::fabs(axis[1].z) + half.z * std::fabs(axis[2].z);
  }
  const Vector3 start = center - sweep;
  const Vector3 lo{std::min(start.x, center.x) - e.x, std::min(start.y, center.y) - e.y,
                   std::min(start.z, center.z) - e.z};
  const Vector3 hi{std::max(start.x, center.x) + e.x, std::max(start.y, center.y) + e.y,
                   std::max(start.z, center.z) + e.z};
  return {(lo + hi) * 0.5f, (hi - lo) * 0.5f};
}

float Shape::Bottom() const {
  if (sphere) return center.y - radius;
  return center.y - BoxRadius(*this, Vector3::up());
}

Shape ShapeOf(const Collider& collider) {
  Shape s;
  const engine::Transform* t = collider.GetTransform();
  const Vector3 scale = t->LossyScale();
  const Vector3 absScale{std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)};
  if (collider.IsSphere()) {
    const auto* sphere = static_cast<const SphereCollider*>(&collider);
    s.sphere = true;
    s.center = t->TransformPoint(sphere->Center());
    s.radius = std::fabs(sphere->Radius()) * std::max({absScale.x, absScale.y, absScale.z});
    return s;
  }
  const auto* box = static_cast<const BoxCollider*>(&collider);
  const engine::Quaternion q = t->Rotation();
  s.center = t->TransformPoint(box->Center());
  s.axis[0] = q * Vector3::right();
  s.axis[1] = q * Vector3::up();
  s.axis[2] = q * Vector3::forward();
  const Vector3 size = box->Size();
  s.half = {std::fabs(size.x) * absScale.x * 0.5f, std::fabs(size.y) * absScale.y * 0.5f,
            std::fabs(size.z) * absScale.z * 0.5f};
  return s;
}

bool Touch(const Shape& a, const Shape& b) {
  // Only the relative motion matters: `a` moves by d against a resting `b`.
  const Vector3 d = a.sweep - b.sweep;
  if (a.sphere && b.sphere) return SphereSphere(a, b, d);
  if (a.sphere) return SphereBox(a, b, d);
  if (b.sphere) return SphereBox(b, a, -d);
  return BoxBox(a, b, d);
}

}  // namespace platform::physics::detail
