/*
 * Holds a body's motion state and turns forces and torques into either stored totals or immediate
 * velocity changes. Enabling registers the body with the current physics world, and disabling
 * removes it and drops the shared reference. Continuous modes add to accumulators kept for the
 * next step, while instant modes alter the velocities right here. Both then wake the body, which
 * has an effect only while it is registered.
 */
#include "platform/physics/rigidbody.h"

#include "platform/engine/game_object.h"
#include "platform/physics/physics_world.h"

namespace platform::physics {

Rigidbody::~Rigidbody() {
  if (world_) world_->Remove(this);
}

engine::Vector3 Rigidbody::Position() const { return GetTransform()->Position(); }
void Rigidbody::SetPosition(const engine::Vector3& p) { GetTransform()->SetPosition(p); }
engine::Quaternion Rigidbody::Rotation() const { return GetTransform()->Rotation(); }
void Rigidbody::SetRotation(const engine::Quaternion& q) { GetTransform()->SetRotation(q); }

void Rigidbody::Wake() {
  // A slot of -1 means unregistered, so setters may run before the body is enabled.
  if (world_ && slot_ >= 0) world_->Wake(this);
}

void Rigidbody::SetMass(float mass) {
  // The negated test also rejects NaN, which `mass <= 0` would let through.
  if (!(mass > 0.0f)) return;
  mass_ = mass;
  autoInertiaDirty_ = true;
}

engine::Vector3 Rigidbody::InertiaTensor() const {
  if (inertiaSet_) return inertia_;
  if (world_) return world_->AutoInertia(*this);
  // A cube of side 1 has m(1 + 1)/12 = m/6 about each axis; 3 kg gives 0.5.
  const float m = mass_ / 6.0f;  // a unit cube
  return {m, m, m};
}

void Rigidbody::SetInertiaTensor(const engine::Vector3& inertia) {
  inertia_ = inertia;
  inertiaSet_ = true;
}

void Rigidbody::AddForce(const engine::Vector3& force, ForceMode mode) {
  if (kinematic_) return;
  switch (mode) {
    case ForceMode::Force: force_ += force; break;
    // Scaled to a force so both modes share one accumulator: 3 m/s² on 2 kg adds 6 N.
    case ForceMode::Acceleration: force_ += force * mass_; break;
    case ForceMode::Impulse: velocity_ += force / mass_; break;
    case ForceMode::VelocityChange: velocity_ += force; break;
  }
  Wake();
}

void Rigidbody::AddTorque(const engine::Vector3& torque, ForceMode mode) {
  if (kinematic_) return;
  // Torque is kept in world space and turned into the body's axes in the
  // step; the instant modes turn it here.
  const engine::Vector3 inertia = InertiaTensor();
  const engine::Quaternion q = Rotation();
  // The inertia is diagonal only in the body's axes, so the torque is rotated there, scaled per
  // axis and rotated back.
  const engine::Quaternion inv = engine::Quaternion::Inverse(q);
  // An axis with no positive inertia yields 0 instead of a division by zero, so it stays locked.
  auto div = [](float a, float b) { return b > 0.0f ? a / b : 0.0f; };
  switch (mode) {
    case ForceMode::Force: torque_ += torque; break;
    case ForceMode::Acceleration: {
      engine::Vector3 local = inv * torque;
      torque_ += q * engine::Vector3{local.x * inertia.x, local.y * inertia.y, local.z * inertia.z};
      break;
    }
    case ForceMode::Impulse: {
      engine::Vector3 local = inv * torque;
      angularVelocity_ +=
          q * engine::Vector3{div(local.x, inertia.x), div(local.y, inertia.y), div(local.z, inertia.z)};
      break;
    }
    case ForceMode::VelocityChange: angularVelocity_ += torque; break;
  }
  Wake();
}

void Rigidbody::OnEnable() {
  if (GetGameObject()->IsAsset()) return;
  world_ = detail::PhysicsWorld::Current(true);
  if (world_) world_->Add(this);
}

void Rigidbody::OnDisable() {
  if (world_) world_->Remove(this);
  // With the pointer cleared, a second call, as from OnDestroy, does nothing.
  world_.reset();
}

void Rigidbody::OnDestroy() { OnDisable(); }

std::unique_ptr<engine::Component> Rigidbody::Clone() const {
  // Pending forces and the registration are left out, and the automatic inertia starts dirty in
  // the copy.
  auto copy = std::make_unique<Rigidbody>();
  copy->velocity_ = velocity_;
  copy->angularVelocity_ = angularVelocity_;
  copy->inertia_ = inertia_;
  copy->inertiaSet_ = inertiaSet_;
  copy->mass_ = mass_;
  copy->drag_ = drag_;
  copy->angularDrag_ = angularDrag_;
  copy->constraints_ = constraints_;
  copy->useGravity_ = useGravity_;
  copy->kinematic_ = kinematic_;
  copy->SetEnabled(Enabled());
  return copy;
}

}  // namespace platform::physics
