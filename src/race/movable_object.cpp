/*
 * Switching off the box collider at once lets other bodies pass through a struck prop during the
 * second it waits for its delayed destruction.
 */
#include "race/movable_object.h"

#include "platform/engine/game_object.h"
#include "platform/physics/collider.h"

namespace race {

void MovableObject::OnCollisionEnter(const platform::physics::Collision& collision) {
  platform::engine::GameObject* other = collision.gameObject;
  if (!other || !other->CompareTag("Dynamic")) return;
  if (auto* box = other->GetComponent<platform::physics::BoxCollider>()) box->SetEnabled(false);
  platform::engine::Object::Destroy(other, 1.0f);
}

}  // namespace race
