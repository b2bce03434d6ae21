#pragma once

#include "platform/engine/quaternion.h"
#include "platform/engine/vector3.h"

namespace platform::render {

// A column-major 4 x 4 matrix, as GL takes it.
struct Mat4 {
  float m[16] = {};

  friend Mat4 operator*(const Mat4& a, const Mat4& b);
  // The point transformed, divided by w; w itself in `w` when asked.
  engine::Vector3 TransformPoint(const engine::Vector3& p, float* w = nullptr) const;
};

// From world to the view of an eye at `eye` turned by `rotation`. The
// engine's axes are left-handed (+z forward), as are clip coordinates, so
// the view keeps z and the projection maps it to depth directly.
Mat4 ViewMatrix(const engine::Vector3& eye, const engine::Quaternion& rotation);
// A vertical field of view in degrees; width over height.
Mat4 PerspectiveMatrix(float fovDegrees, float aspect, float nearPlane, float farPlane);

}  // namespace platform::render
