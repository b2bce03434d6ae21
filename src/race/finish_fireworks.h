#pragma once

#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/routine.h"
#include "platform/physics/collision.h"

namespace platform::ui {
class ParticleSystem;
}

namespace race {

// The finish block's fireworks: the first car through sets them off, one
// after another, once.
class FinishFireworks final : public platform::engine::Component, public platform::physics::IContactListener {
 public:
  std::vector<platform::engine::WeakRef<platform::ui::ParticleSystem>> fireworks;

  void HandleTrigger(platform::physics::Collider& c);

 protected:
  void OnTriggerEnter(platform::physics::Collider& other) override { HandleTrigger(other); }

 private:
  platform::engine::Routine Fire();
};

}  // namespace race
