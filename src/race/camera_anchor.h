#pragma once

#include <deque>
#include <string>

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/subscriptions.h"
#include "platform/engine/time.h"
#include "platform/engine/transform.h"

namespace race {

// The race camera's pivot: follows the local car on the ground plane and
// turns smoothly towards the current look target, one per track block.
class CameraAnchor final : public platform::engine::Component {
 public:
  template <class T>
  using Ref = platform::engine::WeakRef<T>;
  using Transform = platform::engine::Transform;

  Ref<Transform> _lookTarget;
  Ref<Transform> Car;
  std::deque<Ref<Transform>> LookTargets;
  // Set when the local car enters a new block.
  bool CanSwitchLookTarget = false;

  void EnqueueLookTarget(Transform* target) { LookTargets.emplace_back(target); }
  // One physics step of `dt` seconds.
  void Step(float dt);
  void OnLocalFinish(const std::string& name, int id);

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void FixedUpdate() override { Step(platform::engine::Time::DeltaTime()); }

 private:
  void TakeNextTarget();
  platform::engine::Subscriptions subscriptions_;
};

}  // namespace race
