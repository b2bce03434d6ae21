#include "race/traffic_controller.h"

#include <algorithm>
#include <limits>

#include "core/event_controller.h"
#include "core/event_message.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/quaternion.h"
#include "platform/engine/random.h"
#include "platform/realtime/realtime_client.h"
#include "race/content/traffic_content.h"
#include "race/player_position_in_race.h"
#include "race/traffic_car_controller.h"
#include "race/traffic_car_target.h"

namespace race {

using platform::engine::GameObject;
using platform::engine::Log;
using platform::engine::Object;
using platform::engine::Quaternion;

std::string TrafficCarVariantPath(int v) {
  return "Prefabs/Obstacles/MovingObstacles/TrafficCarVariant " + std::to_string(v);
}

TrafficController* TrafficController::ForClient(const platform::realtime::IRealtimeClient* client) {
  TrafficController* any = nullptr;
  for (TrafficController* c : FindObjectsOfType<TrafficController>(true)) {
    if (c->_client == client) return c;
    if (!any) any = c;
  }
  return any;
}

void TrafficController::OnEnable() {
  core::EventController::AddListener<&TrafficController::OnGameStateChange>(core::EventMessage::GameStateChange, this);
  core::EventController::AddListener<&TrafficController::OnLocalClientBecomeMaster>(
      core::EventMessage::OnLocalClientBecomeMaster, this);
  subscribed_ = true;
}

void TrafficController::OnDisable() {
  if (!subscribed_) return;
  core::EventController::RemoveListener<&TrafficController::OnGameStateChange>(core::EventMessage::GameStateChange,
                                                                              this);
  core::EventController::RemoveListener<&TrafficController::OnLocalClientBecomeMaster>(
      core::EventMessage::OnLocalClientBecomeMaster, this);
  subscribed_ = false;
}

bool TrafficController::IsMaster() const { return !_client || _client->IsMasterClient(); }

void TrafficController::CreateSpline(const std::vector<Transform*>& roots, TrafficSideType side) {
  std::vector<Ref<Transform>>& points = side == TrafficSideType::LEFT ? _leftLanePoints : _rightLanePoints;
  points.clear();
  for (Transform* root : roots) {
    if (!root) continue;
    const auto& children = root->Children();
    // Roots turned past 170 degrees list their points in travel order.
    if (root->EulerAngles().y > 170.0f)
      for (Transform* c : children) points.emplace_back(c);
    else
      for (auto it = children.rbegin(); it != children.rend(); ++it) points.emplace_back(*it);
  }
}

void TrafficController::BuildCurves() {
  auto positions = [](const std::vector<Ref<Transform>>& pts) {
    std::vector<Vector3> out;
    for (const auto& p : pts)
      if (Transform* t = p.Get()) out.push_back(t->Position());
    return out;
  };
  _leftCurve = platform::engine::CatmullRomSpline(positions(_leftLanePoints), kSamplesPerSegment);
  _rightCurve = platform::engine::CatmullRomSpline(positions(_rightLanePoints), kSamplesPerSegment);
  _splineCreated = true;
}

void TrafficController::Update() {
  if (_leftLanePoints.empty() || _rightLanePoints.empty()) return;
  if (!_splineCreated) BuildCurves();
  if (_roundStarted && !_trafficCarsCreated) {
    _trafficCarsCreated = true;
    SpawnTraffic();
  }
}

void TrafficController::CreateTraffic() {
  if (_trafficCarsCreated || !_roundStarted || !_splineCreated) return;
  _trafficCarsCreated = true;
  SpawnTraffic();
}

void TrafficController::SpawnTraffic() {
  for (const TrafficCarSpawnData& d : carTrafficSpawnDataList) SpawnTrafficCar(d.spawnPoint, d.side, d.speedMultiplayer);
}

GameObject* TrafficController::SpawnTrafficCar(Vector3 position, TrafficSideType side, float multiplier) {
  if (!IsMaster()) return nullptr;
  if (!_trafficCarTargetPrefab) _trafficCarTargetPrefab = platform::engine::Resources::LoadPrefab(content::kTrafficCarTargetPath);
  GameObject* waypoint = _trafficCarTargetPrefab
                             ? Object::Instantiate(_trafficCarTargetPrefab, position, Quaternion::identity())
                             : nullptr;
  TrafficCarTarget* target = waypoint ? waypoint->GetComponent<TrafficCarTarget>() : nullptr;
  if (!target) {
    Log::Error("[TrafficController] No waypoint template; no traffic car spawned");
    if (waypoint) Object::Destroy(waypoint);
    return nullptr;
  }
  target->_trafficController = this;
  target->Init(GetClosestPointInd(position, side), side);
  if (multiplier == 0.0f) multiplier = _defaultTrafficMaxSpeedMulti;
  const int variant = platform::engine::Random::Range(1, kVariantCount + 1);
  const std::string path = TrafficCarVariantPath(variant);
  platform::realtime::ValueArray data{static_cast<std::int32_t>(side), multiplier};
  GameObject* car = nullptr;
  if (_client) {
    car = _client->InstantiateRoomObject(path, position, Quaternion::identity(), data);
  } else if (const platform::engine::Prefab* prefab = platform::engine::Resources::LoadPrefab(path)) {
    car = Object::Instantiate(prefab, position, Quaternion::identity());
    if (auto* c = car ? car->GetComponent<TrafficCarController>() : nullptr) c->ApplyCreationData(data);
  }
  TrafficCarController* controller = car ? car->GetComponent<TrafficCarController>() : nullptr;
  if (!controller) {
    Log::Error("[TrafficController] Traffic car \"" + path + "\" could not be created");
    Object::Destroy(waypoint);
    return nullptr;
  }
  controller->Init(target, side, this, multiplier);
  return car;
}

bool TrafficController::CheckCarActivate(Vector3 pos) const {
  Transform* leader = _leaderPosition.Get();
  if (!leader) return false;
  return Vector3::Distance(leader->Position(), pos) < _trafficActivationDistance && _isGameStarted;
}

int TrafficController::GetClosestPointInd(Vector3 pos, TrafficSideType side) const {
  const auto& samples = Curve(side).Samples();
  int best = 0;
  float bestDistance = std::numeric_limits<float>::infinity();
  for (int i = 0; i < static_cast<int>(samples.size()); ++i) {
    const float d = Vector3::Distance(samples[static_cast<std::size_t>(i)].position, pos);
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

platform::engine::Vector3 TrafficController::GetPoint(int ind, TrafficSideType side) const {
  if (!IsPointExist(ind, side)) return Vector3::zero();
  return Curve(side).Samples()[static_cast<std::size_t>(ind)].position;
}

platform::engine::Vector3 TrafficController::GetPointNormal(int ind, TrafficSideType side) const {
  if (!IsPointExist(ind, side)) return Vector3::zero();
  return Curve(side).Samples()[static_cast<std::size_t>(ind)].normal;
}

bool TrafficController::IsPointExist(int ind, TrafficSideType side) const {
  return ind >= 0 && ind < Curve(side).Count();
}

void TrafficController::UpdateLeader() {
  PlayerPositionInRace* standings = _playerPositionInRace.Get();
  if (!standings) return;
  if (Transform* leader = standings->GetLeaderTransform()) _leaderPosition = leader;
}

void TrafficController::OnGameStateChange(bool started) {
  _isGameStarted = started;
  if (started) OnRaceStarted();
}

void TrafficController::OnRaceStarted() {
  if (leader_.IsRunning()) return;
  leader_ = StartCoroutine(LeaderRoutine());
}

platform::engine::Routine TrafficController::LeaderRoutine() {
  while (_isGameStarted) {
    UpdateLeader();
    co_await platform::engine::WaitForSecondsRealtime{1.0f};
  }
}

}  // namespace race
