/*
 * Forwards settings and manual steps to the current engine's world. Getters look it up without
 * creating one and fall back to the defaults, so reading a setting has no side effect; setters and
 * Simulate create the world when an engine exists.
 */
#include "platform/physics/physics.h"

#include "platform/physics/physics_world.h"

namespace platform::physics {

using detail::PhysicsWorld;

engine::Vector3 Physics::Gravity() {
  auto w = PhysicsWorld::Current(false);
  return w ? w->gravity : engine::Vector3{0.0f, -9.81f, 0.0f};
}
void Physics::SetGravity(const engine::Vector3& gravity) {
  if (auto w = PhysicsWorld::Current(true)) {
    w->gravity = gravity;
    // Bodies at rest have left the list that Step integrates, so without this they would ignore
    // the new gravity until something else woke them.
    w->WakeAll();
  }
}

std::optional<float> Physics::GroundPlane() {
  auto w = PhysicsWorld::Current(false);
  return w ? w->ground : std::nullopt;
}
void Physics::SetGroundPlane(std::optional<float> height) {
  if (auto w = PhysicsWorld::Current(true)) w->ground = height;
}

bool Physics::AutoSimulation() {
  auto w = PhysicsWorld::Current(false);
  return w ? w->autoSimulation : true;
}
void Physics::SetAutoSimulation(bool on) {
  if (auto w = PhysicsWorld::Current(true)) w->autoSimulation = on;
}

void Physics::Simulate(float seconds) {
  if (auto w = PhysicsWorld::Current(true)) w->Step(seconds);
}

BroadPhase Physics::GetBroadPhase() {
  auto w = PhysicsWorld::Current(false);
  return w ? w->broadPhase : BroadPhase::Grid;
}
void Physics::SetBroadPhase(BroadPhase broadPhase) {
  if (auto w = PhysicsWorld::Current(true)) w->broadPhase = broadPhase;
}

int Physics::ContactCount() {
  auto w = PhysicsWorld::Current(false);
  return w ? w->ContactCount() : 0;
}

}  // namespace platform::physics
