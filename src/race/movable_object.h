#pragma once

#include "platform/engine/component.h"
#include "platform/physics/collision.h"

namespace race {

// Clears knocked props: a "Dynamic" object this one runs into loses its box
// collider and is destroyed a second later.
class MovableObject final : public platform::engine::Component, public platform::physics::IContactListener {
 public:
  void OnCollisionEnter(const platform::physics::Collision& collision) override;
};

}  // namespace race
