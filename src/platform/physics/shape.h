#pragma once

// World-space shapes and the overlap tests between them. Internal to the
// physics layer.

#include "platform/engine/vector3.h"
#include "platform/physics/collider.h"

namespace platform::physics::detail {

struct Shape {
  engine::Vector3 center;   // world centre at the end of the step
  engine::Vector3 axis[3];  // world unit axes of a box
  engine::Vector3 half;     // box half extents along its axes
  engine::Vector3 sweep;    // motion during the step: the start is center - sweep
  float radius = 0.0f;
  bool sphere = false;

  // The box around the whole motion.
  Bounds SweptBounds() const;
  // Lowest world height of the shape at its end pose.
  float Bottom() const;
  void Translate(const engine::Vector3& d) { center += d; }
};

// The shape of a collider at its transform's pose now, with no sweep.
Shape ShapeOf(const Collider& collider);

// Whether `a` and `b` touch at any moment of their motion (both move
// linearly over the step; rotation is taken at the end pose).
bool Touch(const Shape& a, const Shape& b);

}  // namespace platform::physics::detail
