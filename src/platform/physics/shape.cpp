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
// interval of t, so the motion touches when the intervals meet.
bool BoxBox(const Shape& a, const Shape& b, const Vector3& d) {
  const Vector3 s0 = (a.center - d) - b.center;
  float lo = 0.0f, hi = 1.0f;
  auto axisHolds = [&](const Vector3& l) {
    float r = BoxRadius(a, l) + BoxRadius(b, l);
    return ClipSlab(Vector3::Dot(s0, l), Vector3::Dot(d, l), r - kSkin, lo, hi);
  };
  for (const Vector3& l : a.axis)
    if (!axisHolds(l)) return false;
  for (const Vector3& l : b.axis)
    if (!axisHolds(l)) return false;
  for (const Vector3& ea : a.axis)
    for (const Vector3& eb : b.axis) {
      Vector3 l = Vector3::Cross(ea, eb);
      // Parallel edges: the face axes already decide.
      if (l.SqrMagnitude() < 1e-8f) continue;
      if (!axisHolds(l)) return false;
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
  Vector3 e;
  if (sphere) {
    e = {radius, radius, radius};
  } else {
    for (int k = 0; k < 3; ++k) {
      const Vector3 u{k == 0 ? 1.0f : 0.0f, k == 1 ? 1.0f : 0.0f, k == 2 ? 1.0f : 0.0f};
      float v = BoxRadius(*this, u);
      (k == 0 ? e.x : k == 1 ? e.y : e.z) = v;
    }
  }
  const Vector3 start = center - sweep;
  const Vector3 lo = Vector3::Min(start, center) - e;
  const Vector3 hi = Vector3::Max(start, center) + e;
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
