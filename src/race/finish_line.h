#pragma once

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/physics/collision.h"

namespace race {

class RaceContext;

// Realtime event code of a finish seen by a client.
inline constexpr int kPlayerFinishedEvent = 4;

// The finish block's line: any touch marks a car finished; its front
// crossing announces the finish on the bus and to the other clients.
class FinishLine final : public platform::engine::Component, public platform::physics::IContactListener {
 public:
  // The point the race camera turns to.
  platform::engine::WeakRef<platform::engine::Transform> _finishLookTarget;
  // The race scene of the track; while enabled this is its finish line.
  platform::engine::WeakRef<RaceContext> context;

  void HandleTrigger(platform::physics::Collider& c);

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void OnTriggerEnter(platform::physics::Collider& other) override { HandleTrigger(other); }
};

}  // namespace race
