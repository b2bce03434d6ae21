/*
 * Ties collider components to the physics world: enabling registers them, disabling or destroying
 * takes them out, and setters report through Changed so that the world looks at the shape again.
 */
#include "platform/physics/collider.h"

#include <cmath>

#include "platform/engine/game_object.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/shape.h"

namespace platform::physics {

bool Bounds::Intersects(const Bounds& o) const {
  // Boxes that just touch count: centres 3 apart with half sizes 1 and 2 still meet.
  return std::fabs(center.x - o.center.x) <= extents.x + o.extents.x &&
         std::fabs(center.y - o.center.y) <= extents.y + o.extents.y &&
         std::fabs(center.z - o.center.z) <= extents.z + o.extents.z;
}

bool Bounds::Contains(const engine::Vector3& p) const {
  return std::fabs(p.x - center.x) <= extents.x && std::fabs(p.y - center.y) <= extents.y &&
         std::fabs(p.z - center.z) <= extents.z;
}

// The world holds plain pointers, so a collider deleted while registered has to leave here.
Collider::~Collider() {
  if (world_) world_->Remove(this);
}

Bounds Collider::GetBounds() const { return detail::ShapeOf(*this).SweptBounds(); }

bool Collider::Overlaps(const Collider& other) const {
  return detail::Touch(detail::ShapeOf(*this), detail::ShapeOf(other));
}

void Collider::OnEnable() {
  if (GetGameObject()->IsAsset()) return;
  // The pointer is kept so that leaving goes to the world that was joined, whichever engine is
  // current by then.
  world_ = detail::PhysicsWorld::Current(true);
  if (world_) world_->Add(this);
}

void Collider::OnDisable() {
  if (world_) world_->Remove(this);
  world_.reset();
}

void Collider::OnDestroy() { OnDisable(); }

void Collider::Changed() {
  if (world_) world_->Changed(this);
}

// Registration, body and order are not copied; the copy gets its own when it is enabled.
void Collider::CopyTo(Collider& copy) const {
  copy.isTrigger_ = isTrigger_;
  copy.SetEnabled(Enabled());
}

std::unique_ptr<engine::Component> BoxCollider::Clone() const {
  auto copy = std::make_unique<BoxCollider>();
  CopyTo(*copy);
  copy->center_ = center_;
  copy->size_ = size_;
  return copy;
}

std::unique_ptr<engine::Component> SphereCollider::Clone() const {
  auto copy = std::make_unique<SphereCollider>();
  CopyTo(*copy);
  copy->center_ = center_;
  copy->radius_ = radius_;
  return copy;
}

}  // namespace platform::physics
