/*
 * Evaluates a uniform Catmull-Rom curve and turns it into a list of samples. Point and Derivative
 * both get four control points from ControlPoints and feed them to a cubic and to its derivative.
 * The constructor walks the segments with them, turning derivatives into unit tangents and
 * tangents into normals. A segment index must lie between 0 and the point count minus 2, because
 * it indexes the points directly.
 */
#include "platform/engine/catmull_rom_spline.h"

#include <algorithm>

namespace platform::engine {

namespace {

// The four control points of a segment; the missing outer ones are the
// reflections of the second point over the end point.
void ControlPoints(const std::vector<Vector3>& p, int segment, Vector3& p0, Vector3& p1, Vector3& p2,
                   Vector3& p3) {
  const int n = static_cast<int>(p.size());
  p1 = p[segment];
  p2 = p[segment + 1];
  // A mirrored neighbour makes the end slope equal the chord: p1 = 1 and p2 = 3 give p0 = -1, so
  // the derivative at t = 0 is (3 - -1) / 2 = 2.
  p0 = segment > 0 ? p[segment - 1] : p1 * 2.0f - p2;
  p3 = segment + 2 < n ? p[segment + 2] : p2 * 2.0f - p1;
}

Vector3 TangentOf(const Vector3& derivative, const Vector3& fallback) {
  float m = derivative.Magnitude();
  if (m > 1e-6f) return derivative / m;
  return fallback;
}

}  // namespace

Vector3 CatmullRomSpline::Point(const std::vector<Vector3>& points, int segment, float t) {
  Vector3 p0, p1, p2, p3;
  ControlPoints(points, segment, p0, p1, p2, p3);
  const float t2 = t * t, t3 = t2 * t;
  return (p1 * 2.0f + (p2 - p0) * t + (p0 * 2.0f - p1 * 5.0f + p2 * 4.0f - p3) * t2 +
          (p1 * 3.0f - p0 - p2 * 3.0f + p3) * t3) *
         0.5f;
}

Vector3 CatmullRomSpline::Derivative(const std::vector<Vector3>& points, int segment, float t) {
  Vector3 p0, p1, p2, p3;
  ControlPoints(points, segment, p0, p1, p2, p3);
  return ((p2 - p0) + (p0 * 2.0f - p1 * 5.0f + p2 * 4.0f - p3) * (2.0f * t) +
          (p1 * 3.0f - p0 - p2 * 3.0f + p3) * (3.0f * t * t)) *
         0.5f;
}

CatmullRomSpline::CatmullRomSpline(const std::vector<Vector3>& points, int samplesPerSegment) {
  const int n = static_cast<int>(points.size());
  if (n == 0) return;
  const Vector3 up = Vector3::up();
  auto add = [&](const Vector3& position, const Vector3& tangent) {
    // A tangent parallel to up has no sideways direction; the length test then yields a zero
    // normal instead of dividing by almost zero.
    Vector3 side = Vector3::Cross(tangent, up);
    float m = side.Magnitude();
    Vector3 normal = m > 1e-6f ? side / m * 0.5f : Vector3::zero();
    samples_.push_back(Sample{position, tangent, normal});
  };
  if (n == 1) {
    add(points[0], Vector3::forward());
    return;
  }
  const int per = std::max(1, samplesPerSegment);
  samples_.reserve(static_cast<std::size_t>(per * (n - 1) + 1));
  Vector3 lastTangent = Vector3::forward();
  for (int s = 0; s + 1 < n; ++s) {
    for (int i = 0; i < per; ++i) {
      const float t = static_cast<float>(i) / static_cast<float>(per);
      // Where coincident points make the derivative vanish, the previous tangent carries on, or
      // forward at the very start.
      lastTangent = TangentOf(Derivative(points, s, t), lastTangent);
      add(i == 0 ? points[s] : Point(points, s, t), lastTangent);
    }
  }
  // The loops stop short of t = 1, so joints are not sampled twice and the last point is added
  // here: 4 points at 5 samples give 5 * 3 + 1 = 16.
  add(points[n - 1], TangentOf(Derivative(points, n - 2, 1.0f), lastTangent));
}

}  // namespace platform::engine
