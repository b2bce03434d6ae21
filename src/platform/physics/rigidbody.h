#pragma once

#include <cstdint>
#include <memory>

#include "platform/engine/component.h"
#include "platform/engine/quaternion.h"
#include "platform/engine/vector3.h"

namespace platform::physics {

namespace detail {
class PhysicsWorld;
}

enum class ForceMode {
  Force,           // newtons, spread over the next step (uses the mass)
  Acceleration,    // m/s², spread over the next step (ignores the mass)
  Impulse,         // N·s at once (uses the mass)
  VelocityChange,  // m/s at once (ignores the mass)
};

// Position locks are on world axes, rotation locks on the body's own axes.
enum class RigidbodyConstraints : std::uint32_t {
  None = 0,
  FreezePositionX = 1u << 1,
  FreezePositionY = 1u << 2,
  FreezePositionZ = 1u << 3,
  FreezeRotationX = 1u << 4,
  FreezeRotationY = 1u << 5,
  FreezeRotationZ = 1u << 6,
  FreezePosition = (1u << 1) | (1u << 2) | (1u << 3),
  FreezeRotation = (1u << 4) | (1u << 5) | (1u << 6),
  FreezeAll = FreezePosition | FreezeRotation,
};
constexpr RigidbodyConstraints operator|(RigidbodyConstraints a, RigidbodyConstraints b) {
  return static_cast<RigidbodyConstraints>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b));
}
constexpr RigidbodyConstraints operator&(RigidbodyConstraints a, RigidbodyConstraints b) {
  return static_cast<RigidbodyConstraints>(static_cast<std::uint32_t>(a) & static_cast<std::uint32_t>(b));
}
constexpr RigidbodyConstraints operator~(RigidbodyConstraints a) {
  return static_cast<RigidbodyConstraints>(~static_cast<std::uint32_t>(a) &
                                           static_cast<std::uint32_t>(RigidbodyConstraints::FreezeAll));
}
constexpr bool HasAny(RigidbodyConstraints set, RigidbodyConstraints flags) {
  return (static_cast<std::uint32_t>(set) & static_cast<std::uint32_t>(flags)) != 0;
}

// A body that moves its object (and the colliders on it and below it) in the
// fixed step. Velocity and angular velocity are in world space, the angular
// one in radians per second. Position and rotation are the object's world
// pose; setting them teleports (no sweep, no velocity change).
class Rigidbody final : public engine::Component {
 public:
  Rigidbody() = default;
  ~Rigidbody() override;

  engine::Vector3 Position() const;
  void SetPosition(const engine::Vector3& p);
  engine::Quaternion Rotation() const;
  void SetRotation(const engine::Quaternion& q);

  engine::Vector3 Velocity() const { return velocity_; }
  void SetVelocity(const engine::Vector3& v) {
    velocity_ = v;
    Wake();
  }
  engine::Vector3 AngularVelocity() const { return angularVelocity_; }
  void SetAngularVelocity(const engine::Vector3& w) {
    angularVelocity_ = w;
    Wake();
  }

  // On by default.
  bool UseGravity() const { return useGravity_; }
  void SetUseGravity(bool on) {
    useGravity_ = on;
    Wake();
  }
  // A kinematic body is not moved by velocity, forces or gravity; its
  // colliders still touch others, but two kinematic or static solids raise
  // no collision event.
  bool IsKinematic() const { return kinematic_; }
  void SetIsKinematic(bool on) {
    kinematic_ = on;
    Wake();
  }
  RigidbodyConstraints Constraints() const { return constraints_; }
  void SetConstraints(RigidbodyConstraints c) { constraints_ = c; }

  // Kilograms, 1 by default; values not above 0 are ignored.
  float Mass() const { return mass_; }
  void SetMass(float mass);
  // Diagonal inertia about the body's own axes (kg·m²). Unless set, that of
  // a solid box of the body's mass around its colliders (a unit cube when
  // it has none). Components not above 0 lock that axis.
  engine::Vector3 InertiaTensor() const;
  void SetInertiaTensor(const engine::Vector3& inertia);
  // Velocity lost per second, as a fraction: 0 and 0.05 by default.
  float Drag() const { return drag_; }
  void SetDrag(float d) { drag_ = d < 0.0f ? 0.0f : d; }
  float AngularDrag() const { return angularDrag_; }
  void SetAngularDrag(float d) { angularDrag_ = d < 0.0f ? 0.0f : d; }

  // World-space force or torque, applied in the next step (Force,
  // Acceleration) or at once (Impulse, VelocityChange). Nothing on a
  // kinematic body.
  void AddForce(const engine::Vector3& force, ForceMode mode = ForceMode::Force);
  void AddTorque(const engine::Vector3& torque, ForceMode mode = ForceMode::Force);

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  std::unique_ptr<engine::Component> Clone() const override;

 private:
  friend class detail::PhysicsWorld;
  // Puts the body back among those the step integrates.
  void Wake();

  engine::Vector3 velocity_;
  engine::Vector3 angularVelocity_;
  engine::Vector3 force_;   // accumulated for the next step
  engine::Vector3 torque_;
  engine::Vector3 inertia_;  // zero: from the colliders
  float mass_ = 1.0f;
  float drag_ = 0.0f;
  float angularDrag_ = 0.05f;
  RigidbodyConstraints constraints_ = RigidbodyConstraints::None;
  bool useGravity_ = true;
  bool kinematic_ = false;
  bool inertiaSet_ = false;
  mutable bool autoInertiaDirty_ = true;
  mutable engine::Vector3 autoInertia_;
  engine::Vector3 lastMove_;  // integrated displacement of the last step
  std::shared_ptr<detail::PhysicsWorld> world_;
  int slot_ = -1;
  bool awake_ = false;
};

}  // namespace platform::physics
