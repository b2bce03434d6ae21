#pragma once

#include <string>

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/subscriptions.h"
#include "platform/engine/time.h"
#include "platform/engine/transform.h"

namespace race {

// A chase camera that trails its target from behind and above. It stays
// still until the start, blends in over 2 s, and freezes while the local car
// falls.
class CameraFollow final : public platform::engine::Component {
 public:
  platform::engine::WeakRef<platform::engine::Transform> _target;
  float _distanceAway = 16.0f;
  float _distanceUp = 10.0f;
  float _speed = 3.0f;
  float _smooth = 4.0f;

  float _distanceAwayStart = 24.0f;
  float _distanceUpStart = 18.0f;
  float _K = 0.0f;
  platform::engine::Vector3 _targetPosition;
  bool _isGameStarted = false;
  bool _isCameraStopped = false;
  bool _isGameFinished = false;

  void Refresh(float deltaTime);

  void OnGameStateChange(bool started) { _isGameStarted = started; }
  void OnCameraState(bool stopped) { _isCameraStopped = stopped; }
  void OnLocalFinish(const std::string& name, int id);

  // Turns the direction of `a` towards `b` by t of the angle between them
  // and interpolates the length linearly.
  static platform::engine::Vector3 SlerpVectors(const platform::engine::Vector3& a,
                                                const platform::engine::Vector3& b, float t);

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void FixedUpdate() override { Refresh(platform::engine::Time::DeltaTime()); }

 private:
  platform::engine::Subscriptions subscriptions_;
};

}  // namespace race
