#pragma once

#include <functional>

#include "platform/engine/component.h"
#include "platform/engine/subscriptions.h"
#include "platform/engine/object.h"
#include "platform/engine/quaternion.h"
#include "platform/engine/vector3.h"
#include "platform/realtime/network_view.h"

namespace platform::physics {
class Rigidbody;
}
namespace race {
class CarController;
class PlayerPositionInRace;
}  // namespace race

namespace multiplayer {

// A car's state stream: the owner writes its body, drift state and driver;
// every other copy moves toward the received state, ahead by the record's
// lag, and jumps there when it is too far off. On the master each write is
// followed by the standings event.
class Sync final : public platform::engine::Component, public platform::realtime::StreamObserver {
 public:
  template <class T>
  using Ref = platform::engine::WeakRef<T>;
  using Vector3 = platform::engine::Vector3;
  using Quaternion = platform::engine::Quaternion;
  static constexpr float kSnapDistance = 15.0f;
  static constexpr double kMaxLagSeconds = 1.0;

  Ref<race::PlayerPositionInRace> _playerPositionInRace;
  Ref<platform::realtime::NetworkView> _norvanView;
  Ref<platform::physics::Rigidbody> _rigidbody;
  Ref<platform::engine::Transform> _car;
  Ref<race::CarController> carController;
  // Whether a driver id belongs to the race's line-up; unset accepts any.
  std::function<bool(int id)> isLineUpId;

  Vector3 _networkPos;
  Quaternion _parentRotation;
  Quaternion _networkRot;
  float _distance = 0.0f;
  bool _setup = false;
  bool _isGameStarted = false;
  int refusedRecords = 0;
  int blinks = 0;

  void OnSerializeView(platform::realtime::NetStream& stream, const platform::realtime::MessageInfo& info) override;
  void UpdatePhysics();
  void OnGameStateChange(bool isGameStarted) { _isGameStarted = isGameStarted; }

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void FixedUpdate() override { UpdatePhysics(); }

 private:
  platform::realtime::NetworkView* View();
  void Write(platform::realtime::NetStream& stream);
  void Read(platform::realtime::NetStream& stream, const platform::realtime::MessageInfo& info);
  platform::engine::Subscriptions subscriptions_;
};

// A traffic car's state stream: position and rotation, eased toward on the
// copies each frame.
class TrafficCarSync final : public platform::engine::Component, public platform::realtime::StreamObserver {
 public:
  template <class T>
  using Ref = platform::engine::WeakRef<T>;
  Ref<platform::realtime::NetworkView> _norvanView;
  Ref<platform::physics::Rigidbody> _rigidbody;
  platform::engine::Vector3 _networkPos;
  platform::engine::Quaternion _rotation;
  bool _setup = false;
  bool _isGameStarted = false;
  int refusedRecords = 0;

  void OnSerializeView(platform::realtime::NetStream& stream, const platform::realtime::MessageInfo& info) override;
  void UpdateFrame();
  void OnGameStateChange(bool isGameStarted) { _isGameStarted = isGameStarted; }

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override { UpdateFrame(); }

 private:
  platform::realtime::NetworkView* View();
  platform::engine::Subscriptions subscriptions_;
};

}  // namespace multiplayer
