#pragma once

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/transform.h"

namespace race {

// A short random jitter of the main camera after a hard hit of the local car.
class CameraShaker final : public platform::engine::Component {
 public:
  float power = 0.7f;
  float duration = 1.0f;
  float slowDownAmount = 1.0f;
  // The camera jittered; the shaker's own object when unset.
  platform::engine::WeakRef<platform::engine::Transform> camera;
  bool shouldShake = false;
  platform::engine::Vector3 startPosition;
  float initialDuration = 0.0f;

 protected:
  void Start() override;
  void Update() override;
};

}  // namespace race
