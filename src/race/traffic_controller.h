#pragma once

#include <vector>

#include "platform/engine/catmull_rom_spline.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/resources.h"
#include "platform/engine/subscriptions.h"
#include "platform/engine/routine.h"
#include "platform/engine/transform.h"
#include "race/track_data.h"

namespace platform::realtime {
class IRealtimeClient;
}

namespace race {

class PlayerPositionInRace;
class TrafficCarController;

// Template path of traffic car variant `v` (1 to 8).
std::string TrafficCarVariantPath(int v);

// Builds the two traffic lanes from the generator's lane roots and, on the
// room's master once the race has started, spawns the traffic cars the
// block map asks for as room objects.
class TrafficController final : public platform::engine::Component {
 public:
  template <class T>
  using Ref = platform::engine::WeakRef<T>;
  using Transform = platform::engine::Transform;
  using Vector3 = platform::engine::Vector3;

  static constexpr int kSamplesPerSegment = 4;
  static constexpr int kVariantCount = 8;

  // Scene wiring.
  const platform::engine::Prefab* _trafficCarTargetPrefab = nullptr;
  float _trafficActivationDistance = 70.0f;
  Ref<Transform> _leaderPosition;
  Ref<PlayerPositionInRace> _playerPositionInRace;
  float _defaultTrafficMaxSpeedMulti = 0.5f;
  // The room; nullptr races alone (master, cars created locally).
  platform::realtime::IRealtimeClient* _client = nullptr;

  // Lanes.
  std::vector<Ref<Transform>> _leftLanePoints;
  std::vector<Ref<Transform>> _rightLanePoints;
  platform::engine::CatmullRomSpline _leftCurve;
  platform::engine::CatmullRomSpline _rightCurve;

  // State.
  bool _splineCreated = false;
  bool _trafficCarsCreated = false;
  bool _roundStarted = false;
  bool _isGameStarted = false;
  std::vector<TrafficCarSpawnData> carTrafficSpawnDataList;

  void CreateSpline(const std::vector<Transform*>& roots, TrafficSideType side);
  // Master only; returns the car (nullptr elsewhere).
  platform::engine::GameObject* SpawnTrafficCar(Vector3 position, TrafficSideType side, float speedMultiplayer);
  void SpawnTraffic();
  bool CheckCarActivate(Vector3 pos) const;
  int GetClosestPointInd(Vector3 pos, TrafficSideType side) const;
  Vector3 GetPoint(int ind, TrafficSideType side) const;
  Vector3 GetPointNormal(int ind, TrafficSideType side) const;
  bool IsPointExist(int ind, TrafficSideType side) const;
  void UpdateLeader();
  bool IsMaster() const;
  // The block of the track a lane sample lies on (0: the starting block).
  int BlockOfSample(int sample, TrafficSideType side) const;
  // Master: a moving car that every racer has left a block and the
  // activation distance behind ends its way there, as at its lane's end:
  // nobody meets it again, and it costs nothing from then on.
  void RetireLeftBehind();
  // Cars settled to wait for the leader are woken here, where it comes near,
  // so that a waiting car costs nothing per step.
  void Settle(TrafficCarController* car);
  void Unsettle(TrafficCarController* car);
  void WakeNearLeader();

  // Kept for the scene's wiring; nothing in a race calls them.
  void CreateTraffic();
  void OnStartRound() { _roundStarted = true; }
  void SetTrafficMaxSpeed(float m) { _defaultTrafficMaxSpeedMulti = m * 0.5f; }
  void OnRaceStarted();
  void SET_FAKE_LEADER(Transform* t) { _leaderPosition = t; }
  void OnGetMaster() {}

  void OnGameStateChange(bool started);
  void OnLocalClientBecomeMaster() { OnGetMaster(); }

  const platform::engine::CatmullRomSpline& Curve(TrafficSideType side) const {
    return side == TrafficSideType::LEFT ? _leftCurve : _rightCurve;
  }
  // The scene's controller serving `client` (any one when none matches).
  static TrafficController* ForClient(const platform::realtime::IRealtimeClient* client);

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;
  void FixedUpdate() override { WakeNearLeader(); }

 private:
  platform::engine::Routine LeaderRoutine();
  void BuildCurves();
  platform::engine::RoutineHandle leader_;
  // The first lane point of each block, per side (left, right).
  std::vector<int> laneBlockStart_[2];
  struct Settled {
    float x;
    Ref<TrafficCarController> car;
  };
  std::vector<Settled> settled_;  // by x
  platform::engine::Subscriptions subscriptions_;
};

}  // namespace race
