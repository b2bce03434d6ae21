#pragma once

#include "platform/engine/component.h"
#include "platform/physics/collision.h"

namespace race {

// A fall-off strip beside the road: a car whose front enters it falls along
// this area's forward and asks every client to respawn it.
class DisableArea final : public platform::engine::Component, public platform::physics::IContactListener {
 public:
  void HandleTrigger(platform::physics::Collider& c);

 protected:
  void OnTriggerEnter(platform::physics::Collider& other) override { HandleTrigger(other); }
};

// Whether a collider is a car's front trigger with a car tag.
bool IsCarFront(const platform::physics::Collider& c);

}  // namespace race
