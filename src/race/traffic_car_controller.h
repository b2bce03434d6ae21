#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/resources.h"
#include "platform/engine/subscriptions.h"
#include "platform/engine/vector3.h"
#include "platform/realtime/network_view.h"
#include "race/i_car.h"
#include "race/track_data.h"

namespace platform::physics {
class Rigidbody;
}
namespace platform::ui {
class ParticleSystem;
}

namespace race {

class TrafficCarTarget;
class TrafficController;

// A slow traffic car: a room object simulated by the room's master. It
// rolls in for 1.5 s, waits for the race leader to come near, then chases
// its waypoint along the lane until the lane ends. A hard hit knocks it off
// the road, and it is removed 3 s later.
class TrafficCarController final : public platform::engine::Component,
                                   public platform::realtime::NetworkInstantiated,
                                   public ICar,
                                   public ITrafficCar {
 public:
  template <class T>
  using Ref = platform::engine::WeakRef<T>;
  using Vector3 = platform::engine::Vector3;
  using Transform = platform::engine::Transform;

  static constexpr float kRollInSeconds = 1.5f;
  // A waiting car whose yaw moves less than this in a step has stopped turning.
  static constexpr float kSettledDegrees = 1e-3f;
  static constexpr float kKillDelaySeconds = 3.0f;
  static constexpr float kWaypointReach = 4.0f;
  static constexpr float kMaxKnockedSpin = 7.0f;  // rad/s
  static inline const std::vector<int> colors{7, 12, 14, 15, 17, 18, 19, 21, 23};

  // Template values.
  const platform::engine::Prefab* _trafficCarTargetPrefab = nullptr;
  float _maxSpeed = 40.0f;
  float _deceleration = 10.0f;
  float _carAcceleration = 5.0f;
  Ref<Transform> _carModelObjectTransform;
  Ref<platform::ui::ParticleSystem> _sparkFx;

  // State.
  Ref<TrafficCarTarget> _target;
  Ref<TrafficController> _trafficController;
  TrafficSideType _side = TrafficSideType::RIGHT;
  float _speed = 0.0f;
  float _acceleration = 0.0f;
  bool _activated = false;
  bool _destroyed = false;
  bool _toDestroy = false;
  bool _masterSwapped = false;
  // Waiting, turned to its waypoint: no step of its own until woken.
  bool _settled = false;
  float beginMoveTime = kRollInSeconds;
  Vector3 DirectionToFall;
  bool IsCarFallingDown = false;
  Vector3 _impactForceVectorSum;
  Vector3 _impactForceVectorSumFiltered;
  int paintId = -1;

  // Leaves the controller's list of settled cars; its steps run again.
  void Unsettle();
  float Speed() const { return _speed; }
  void SetSpeed(float v) { _speed = v > 0.0f ? v : 0.0f; }
  // The speed multiplier from the creation data (1 when none came).
  float SpeedMultiplier() const { return _speedMulti; }

  void Init(TrafficCarTarget* target, TrafficSideType side, TrafficController* trafficController,
            float maxSpeedMulti);

  // ICar
  void GetBarrierImpact(Vector3, float) override {}
  void BarrierCollide(float) override {}
  void ObstacleCollide(float speedMulti) override;
  void GetImpact(Vector3 forceVector) override;
  void SetDefaultAcceleration() override {}
  float GetDriftForSideDetection() override { return 0.0f; }
  std::string GetObjectName() override { return GetGameObject()->Name(); }
  Transform* GetTransform() override { return platform::engine::Component::GetTransform(); }

  // ITrafficCar
  TrafficSideType GetSideType() const override { return _side; }
  void OnNotMasterBump() override;

  // Remote-call targets.
  void Kill();
  void KillImmediately();
  void ApplyOtherPlayerImpact();

  void DisableAllColiders();
  // Takes the car over on a new master.
  void OnGetMaster();
  void OnLocalClientBecomeMaster();

  // The client that controls the room object (a car without one owns itself).
  bool IsOwner() const;
  // The physics step of the owner.
  void UpdatePhysics();

  // Lane side and speed multiplier from the creation data [side, multiplier].
  void ApplyCreationData(const platform::realtime::ValueArray& data);

  // NetworkInstantiated
  void OnNetworkInstantiate(const platform::realtime::MessageInfo& info) override;

 protected:
  void Awake() override;
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  void Update() override;
  void FixedUpdate() override { UpdatePhysics(); }

 private:
  void PhysicsStep(int& stage);
  void SendCall(const char* method, platform::realtime::RpcTarget target);
  void RegisterCalls();
  void DestroyCar();
  TrafficController* Controller();

  Ref<platform::realtime::NetworkView> _view;
  Ref<platform::physics::Rigidbody> _rigidbody;
  float _speedMulti = 1.0f;
  // The multiplier has been applied the second time on this copy.
  bool _speedMultiTwice = false;
  bool _killImmediatelySent = false;
  bool _callsRegistered = false;
  // Real time at which "Kill" arrived here.
  std::optional<double> _killArrivedAt;
  // A copy's speed as its replicated motion shows it, taken over with it.
  float _observedSpeed = 0.0f;
  std::optional<Vector3> _lastCopyPosition;
  platform::engine::Subscriptions subscriptions_;
};

}  // namespace race
