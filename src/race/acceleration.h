#pragma once

#include "platform/engine/component.h"
#include "platform/physics/collision.h"

namespace race {

// A boost pad: a car's front entering it gets a speed boost, on every client.
class Acceleration final : public platform::engine::Component, public platform::physics::IContactListener {
 public:
  static constexpr float kBoostMulti = 1.55f;

  void HandleTrigger(platform::physics::Collider& c);

 protected:
  void OnTriggerEnter(platform::physics::Collider& other) override { HandleTrigger(other); }
};

}  // namespace race
