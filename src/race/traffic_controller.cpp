/*
 * Turns lane points into two sampled curves, spawns traffic cars on them and follows the race
 * leader. Update builds the curves once both lanes have points and spawns only after that, because
 * a new waypoint starts from the curve sample nearest its spawn position. While the game is
 * started, a coroutine refreshes the leader and ends the way of cars left behind, once a second.
 * Waiting cars sit in a list sorted by x, which each physics step searches around the leader.
 */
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
#include "race/car_controller.h"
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
  subscriptions_ += core::EventController::Listen<&TrafficController::OnGameStateChange>(
      core::EventMessage::GameStateChange, this);
  subscriptions_ += core::EventController::Listen<&TrafficController::OnLocalClientBecomeMaster>(
      core::EventMessage::OnLocalClientBecomeMaster, this);
}

void TrafficController::OnDisable() { subscriptions_.Clear(); }

bool TrafficController::IsMaster() const { return !_client || _client->IsMasterClient(); }

void TrafficController::CreateSpline(const std::vector<Transform*>& roots, TrafficSideType side) {
  std::vector<Ref<Transform>>& points = side == TrafficSideType::LEFT ? _leftLanePoints : _rightLanePoints;
  std::vector<int>& starts = laneBlockStart_[side == TrafficSideType::LEFT ? 0 : 1];
  points.clear();
  starts.clear();
  for (Transform* root : roots) {
    // Recorded for a null root too, so block numbers keep matching root positions: roots with 3
    // points, null and 2 points give starts 0, 3, 3.
    starts.push_back(static_cast<int>(points.size()));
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
  // Built once, so both lanes must be complete by the first update that finds points in each.
  if (!_splineCreated) BuildCurves();
  if (_roundStarted && !_trafficCarsCreated) {
    // Set on clients that are not master as well, although they spawn nothing, so one that becomes
    // master later does not spawn the traffic again.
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

// The waypoint is created before the car, because the car's Init needs it, and is destroyed again
// when the car cannot be made, so no waypoint is left without a car.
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
  // Must precede Init, which would otherwise look up a controller itself.
  target->_trafficController = this;
  target->Init(GetClosestPointInd(position, side), side);
  // Zero in the spawn data means the default multiplier.
  if (multiplier == 0.0f) multiplier = _defaultTrafficMaxSpeedMulti;
  // The upper bound is exclusive: with 8 variants, Range(1, 9) yields 1 to 8.
  const int variant = platform::engine::Random::Range(1, kVariantCount + 1);
  const std::string path = TrafficCarVariantPath(variant);
  platform::realtime::ValueArray data{static_cast<std::int32_t>(side), multiplier};
  GameObject* car = nullptr;
  if (_client) {
    car = _client->InstantiateRoomObject(path, position, Quaternion::identity(), data);
  } else if (const platform::engine::Prefab* prefab = platform::engine::Resources::LoadPrefab(path)) {
    car = Object::Instantiate(prefab, position, Quaternion::identity());
    // Without a room no creation data travels with the object, so it is handed over directly.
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

// Compares against every sample; on equal distances the lowest index wins, and an empty curve
// gives 0, which IsPointExist then rejects.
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
  // The previous leader stays when the standings name none.
  if (Transform* leader = standings->GetLeaderTransform()) _leaderPosition = leader;
}

void TrafficController::OnGameStateChange(bool started) {
  _isGameStarted = started;
  if (started) OnRaceStarted();
}

void TrafficController::OnRaceStarted() {
  // After a stop the routine runs on until its next check, up to a second later. A restart within
  // that time finds it still running and lets it continue instead of starting a second loop.
  if (leader_.IsRunning()) return;
  leader_ = StartCoroutine(LeaderRoutine());
}

platform::engine::Routine TrafficController::LeaderRoutine() {
  while (_isGameStarted) {
    UpdateLeader();
    RetireLeftBehind();
    co_await platform::engine::WaitForSecondsRealtime{1.0f};
  }
}

// The stored x is a snapshot that keeps the list sorted for the binary search, so a car must not
// move while it is listed.
void TrafficController::Settle(TrafficCarController* car) {
  const float x = car->GetTransform()->Position().x;
  auto at = std::lower_bound(settled_.begin(), settled_.end(), x, [](const Settled& s, float v) { return s.x < v; });
  settled_.insert(at, Settled{x, car});
}

// Also drops entries whose car no longer exists.
void TrafficController::Unsettle(TrafficCarController* car) {
  std::erase_if(settled_, [car](const Settled& s) { return s.car.Get() == car || !s.car; });
}

void TrafficController::WakeNearLeader() {
  if (settled_.empty()) return;
  Transform* leader = _leaderPosition.Get();
  if (!leader || !_isGameStarted) return;
  const float x = leader->Position().x;
  // Distance is never smaller than the difference in x, so only entries within that range need the
  // full check. With the leader at x = 200 and a distance of 70, that is 130 to 270.
  auto from = std::lower_bound(settled_.begin(), settled_.end(), x - _trafficActivationDistance,
                               [](const Settled& s, float v) { return s.x < v; });
  // Collected first, because Unsettle removes entries from settled_ and would invalidate the
  // iterators of the loop.
  std::vector<TrafficCarController*> woken;
  for (auto it = from; it != settled_.end() && it->x <= x + _trafficActivationDistance; ++it)
    if (TrafficCarController* car = it->car.Get())
      if (CheckCarActivate(car->GetTransform()->Position())) woken.push_back(car);
  // Its own step then finds the leader near, as a waiting car's does.
  for (TrafficCarController* car : woken) car->Unsettle();
}

// Finds the last block starting at or before the sample's lane point. With starts 0, 5, 9, sample
// 22 belongs to point 22 / 4 = 5, and so to block 1. Blocks without points share their start with
// the next block, which wins; with no starts the result is -1.
int TrafficController::BlockOfSample(int sample, TrafficSideType side) const {
  const std::vector<int>& starts = laneBlockStart_[side == TrafficSideType::LEFT ? 0 : 1];
  const int point = sample / kSamplesPerSegment;
  return static_cast<int>(std::upper_bound(starts.begin(), starts.end(), point) - starts.begin()) - 1;
}

void TrafficController::RetireLeftBehind() {
  PlayerPositionInRace* standings = _playerPositionInRace.Get();
  if (!IsMaster() || !standings) return;
  struct Racer {
    Vector3 at;
    int block;
  };
  std::vector<Racer> racers;
  for (const auto& ref : standings->Players())
    if (Transform* t = ref.Get())
      if (auto* car = t->GetGameObject()->GetComponent<CarController>())
        racers.push_back({t->Position(), car->_position - 1});
  // Without racers the test below would hold for every car and end them all.
  if (racers.empty()) return;
  for (TrafficCarController* traffic : FindObjectsOfType<TrafficCarController>()) {
    TrafficCarTarget* target = traffic->_target.Get();
    if (!traffic->_activated || !target || target->IsWayEnded) continue;
    const int block = BlockOfSample(target->_targetInd, target->_side);
    const Vector3 at = traffic->GetTransform()->Position();
    // A single racer who is too close keeps the car going. For a car in block 3, every racer must
    // be in block 5 or later and also beyond the activation distance, measured in a straight line.
    bool behind = true;
    for (const Racer& r : racers)
      behind = behind && r.block >= block + 2 && Vector3::Distance(r.at, at) > _trafficActivationDistance;
    if (behind) target->OnWayEnd();
  }
}

}  // namespace race
