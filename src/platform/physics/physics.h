#pragma once

// Small rigid-body physics of the engine: bodies, box and sphere colliders,
// trigger and collision enter events. Headless and deterministic; not a
// general physics engine (no raycasts, joints, materials or mesh colliders).
//
// Bodies and colliders are components:
//
//   auto* car = GameObject::Create("Car");
//   auto* body = car->AddComponent<physics::Rigidbody>();
//   body->SetUseGravity(false);
//   auto* box = car->AddComponent<physics::BoxCollider>();
//   box->SetSize({2.0f, 1.6f, 4.6f});
//   auto* front = GameObject::Create("FrontSide", car->GetTransform());
//   front->AddComponent<physics::BoxCollider>()->SetIsTrigger(true);
//
// - A collider belongs to the nearest enabled Rigidbody on its object or its
//   parents, and moves with it; a collider without one is static. Static
//   colliders never test each other, and neither do two colliders of the same
//   body (a car's own triggers never meet its own box).
// - Shapes follow their object's world transform (any write to it or to a
//   parent is seen at the next step): centre and size are local, scaled by
//   the object's lossy scale (a sphere by its largest axis). Shapes touch when
//   they overlap by more than 0.1 mm; boxes laid end to end stay apart.
// - Each fixed step (after every FixedUpdate) the world integrates the bodies,
//   then finds the contacts and raises the enter events of the new ones. No
//   step runs while the fixed step is 0. Physics::Simulate steps by hand.
// - Events go to every component of the object carrying the collider that
//   implements IContactListener (enabled or not), the way the object's own
//   callbacks would:
//     trigger against anything  -> OnTriggerEnter(Collider& other) on both sides
//     solid against solid       -> OnCollisionEnter(const Collision&) on both
//                                  sides, when at least one body is not kinematic
//   An enter fires once per contact. Disabling a collider, its object or the
//   body above it ends its contacts; enabling it again fires enter again.
//   Events of one step come in a fixed order (by the colliders' first
//   enabling, lower first; within a pair the earlier collider first). All the
//   events of a step are delivered even when a handler switches colliders off;
//   a collider destroyed meanwhile gets no more events.
// - Fast bodies are swept: a body's colliders are tested over the whole motion
//   of the step (its velocity times the step), so a car at 45 m/s never jumps
//   over a thin trigger. Teleports (SetPosition, transform writes) are not swept.
// - Dynamics: gravity, force and torque in the four force modes, linear and
//   angular drag, position locks on world axes and rotation locks on the
//   body's own axes, a diagonal inertia. Bodies do not push each other; the
//   optional ground plane stops falling, tumbling bodies.
// - Cost: a step works on what moved (bodies in motion, transforms written);
//   colliders at rest cost nothing. A step after colliders were enabled or
//   disabled also reads every collider's transform chain again once.

#include <optional>

#include "platform/engine/vector3.h"
#include "platform/physics/collider.h"
#include "platform/physics/collision.h"
#include "platform/physics/rigidbody.h"

namespace platform::physics {

// Which pairs the step tests. AllPairs tests every pair and exists to check
// the grid against it.
enum class BroadPhase { Grid, AllPairs };

// Settings and manual stepping of the current engine's physics world. Without
// an engine the getters give the defaults and the rest does nothing.
class Physics {
 public:
  // (0, -9.81, 0) unless set.
  static engine::Vector3 Gravity();
  static void SetGravity(const engine::Vector3& gravity);

  // A horizontal plane at this height that stops the solid colliders of
  // bodies from sinking below it. None by default.
  static std::optional<float> GroundPlane();
  static void SetGroundPlane(std::optional<float> height);

  // On by default: the world steps after each fixed step of the engine.
  static bool AutoSimulation();
  static void SetAutoSimulation(bool on);
  // One step of `seconds` now; nothing for 0 or less.
  static void Simulate(float seconds);

  static BroadPhase GetBroadPhase();
  static void SetBroadPhase(BroadPhase broadPhase);

  // Contacts being tracked (pairs touching since their enter).
  static int ContactCount();
};

}  // namespace platform::physics
