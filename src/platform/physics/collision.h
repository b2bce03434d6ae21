#pragma once

#include "platform/engine/vector3.h"

namespace platform::engine {
class GameObject;
class Transform;
}  // namespace platform::engine

namespace platform::physics {

class Collider;
class Rigidbody;

// What a solid-against-solid enter tells each side, about the other side.
struct Collision {
  Collider* collider = nullptr;            // the other collider
  engine::GameObject* gameObject = nullptr;  // its object
  engine::Transform* transform = nullptr;    // its object's transform
  Rigidbody* rigidbody = nullptr;          // its body; nullptr when static
  // The other side's velocity seen from this side (other minus this).
  engine::Vector3 relativeVelocity;
};

// Implemented by components that want the contact events of the colliders on
// their object. Derive from it beside engine::Component:
//
//   class Coin : public engine::Component, public physics::IContactListener {
//     void OnTriggerEnter(physics::Collider& other) override { ... }
//   };
class IContactListener {
 public:
  virtual ~IContactListener() = default;
  // A trigger pair began to touch; `other` is the other side's collider.
  virtual void OnTriggerEnter(Collider& /*other*/) {}
  // Two solid colliders began to touch.
  virtual void OnCollisionEnter(const Collision& /*collision*/) {}
};

}  // namespace platform::physics
