#pragma once

#include <string>

#include "platform/engine/vector3.h"

namespace platform::engine {

// Rotation as a unit quaternion. Euler angles follow the engine's order: roll
// about z, then pitch about x, then yaw about y. A positive yaw turns +z
// towards +x. Results keep one sign (w > 0, or w == 0 and the first non-zero of
// y, z, x positive) so equal rotations have equal components, and quarter
// turns about one axis are exact: Euler(0, 90, 0).EulerAngles().y == 90.
struct Quaternion {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 1.0f;

  constexpr Quaternion() = default;
  constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

  static constexpr Quaternion identity() { return {0, 0, 0, 1}; }

  static Quaternion Euler(float xDeg, float yDeg, float zDeg);
  static Quaternion Euler(const Vector3& degrees) { return Euler(degrees.x, degrees.y, degrees.z); }
  static Quaternion AngleAxis(float degrees, const Vector3& axis);
  // Rotation whose forward is `forward` and whose up is as close to `up` as
  // possible; identity for a zero forward.
  static Quaternion LookRotation(const Vector3& forward, const Vector3& up = Vector3::up());
  static Quaternion FromToRotation(const Vector3& from, const Vector3& to);
  static Quaternion Inverse(const Quaternion& q) { return Canonical({-q.x, -q.y, -q.z, q.w}); }
  static float Dot(const Quaternion& a, const Quaternion& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  }
  // Angle between two rotations in degrees.
  static float Angle(const Quaternion& a, const Quaternion& b);
  static Quaternion Slerp(const Quaternion& a, const Quaternion& b, float t);
  static Quaternion SlerpUnclamped(const Quaternion& a, const Quaternion& b, float t);
  // Normalised linear interpolation.
  static Quaternion Lerp(const Quaternion& a, const Quaternion& b, float t);
  static Quaternion LerpUnclamped(const Quaternion& a, const Quaternion& b, float t);
  static Quaternion RotateTowards(const Quaternion& from, const Quaternion& to, float maxDegrees);
  static Quaternion Normalize(const Quaternion& q);
  // The sign rule above, and snapping of near-exact quarter-turn values.
  static Quaternion Canonical(const Quaternion& q);

  // Each in [0, 360).
  Vector3 EulerAngles() const;
  // Yaw in [0, 360).
  float Yaw() const { return EulerAngles().y; }
  void ToAngleAxis(float& degrees, Vector3& axis) const;
  Quaternion Normalized() const { return Normalize(*this); }

  Quaternion operator*(const Quaternion& o) const;
  Vector3 operator*(const Vector3& v) const;
  // Same rotation within the engine's tolerance (|dot| close to 1).
  bool operator==(const Quaternion& o) const;
  constexpr bool Equals(const Quaternion& o) const {
    return x == o.x && y == o.y && z == o.z && w == o.w;
  }

  std::string ToString() const;
};

}  // namespace platform::engine
