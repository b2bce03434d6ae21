#pragma once

#include <vector>

#include "platform/engine/vector3.h"

namespace platform::engine {

// An open Catmull-Rom curve through given points with a uniform parameter,
// sampled at a fixed number of samples per segment. Each sample carries a
// position, a unit tangent and a normal: cross(tangent, up), normalised and
// halved, which points to the left of travel on a level curve.
class CatmullRomSpline {
 public:
  struct Sample {
    Vector3 position;
    Vector3 tangent;
    Vector3 normal;
  };

  CatmullRomSpline() = default;
  // Samples at t = 0, 1/n, ... of every segment, then the last point: n x
  // (points - 1) + 1 samples. One point gives one sample; none gives none.
  CatmullRomSpline(const std::vector<Vector3>& points, int samplesPerSegment);

  const std::vector<Sample>& Samples() const { return samples_; }
  int Count() const { return static_cast<int>(samples_.size()); }
  bool Empty() const { return samples_.empty(); }

  // The point on segment `segment` (0-based) at parameter t in [0, 1], and
  // its derivative, of the curve through `points`. The ends are extended by
  // mirroring the neighbouring point, so the curve starts and ends on them.
  static Vector3 Point(const std::vector<Vector3>& points, int segment, float t);
  static Vector3 Derivative(const std::vector<Vector3>& points, int segment, float t);

 private:
  std::vector<Sample> samples_;
};

}  // namespace platform::engine
