/*
 * Sends the state of race cars and traffic cars to the other clients and eases their copies toward
 * it. OnSerializeView writes the record on the owner and reads it on a copy, so both directions
 * must serialize the same fields in the same order. A reading copy checks the whole record before
 * it stores position and rotation as targets; the physics tick for race cars, or the frame update
 * for traffic, then moves the body toward them. That movement waits for a view, a body and the
 * GameStateChange event, while the first accepted record places the copy at once.
 */
#include "multiplayer/sync.h"

#include <cmath>

#include "core/event_controller.h"
#include "core/event_message.h"
#include "multiplayer/race_event_code.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/time.h"
#include "platform/engine/transform.h"
#include "platform/physics/rigidbody.h"
#include "platform/realtime/realtime_client.h"
#include "race/car_controller.h"
#include "race/player_position_in_race.h"
#include "race/road.h"

namespace multiplayer {

namespace en = platform::engine;
namespace rt = platform::realtime;
using core::EventController;
using core::EventMessage;

namespace {

// NaN and infinity must stay out of the targets: a comparison with NaN is false, so the snap test
// in UpdatePhysics could not pull such a car back.
bool Finite(const en::Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool Finite(const en::Quaternion& q) {
  return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

}  // namespace

// ---- car

rt::NetworkView* Sync::View() {
  // The client adds the view after the factory, so it is found on first use.
  if (!_norvanView) _norvanView = GetComponent<rt::NetworkView>();
  // Null until the view has been added, so callers test the result.
  return _norvanView.Get();
}

// Looked up on first use for the same reason as in Sync.
rt::NetworkView* TrafficCarSync::View() {
  if (!_norvanView) _norvanView = GetComponent<rt::NetworkView>();
  return _norvanView.Get();
}

// References already set are kept; the others are looked up here. The targets start at the car's
// own pose, so a copy that has had no record yet is not drawn toward the origin.
void Sync::Awake() {
  if (!_rigidbody) _rigidbody = GetComponent<platform::physics::Rigidbody>();
  if (!_car) {
    // With no visual set, the first child is taken as the one that turns separately from the body.
    const auto children = GetTransform()->Children();
    if (!children.empty()) _car = children.front();
  }
  if (!carController) carController = GetComponent<race::CarController>();
  _networkPos = GetTransform()->Position();
  _parentRotation = GetTransform()->Rotation();
  _networkRot = _car ? _car->Rotation() : en::Quaternion::identity();
}

void Sync::OnEnable() {
  subscriptions_ += EventController::Listen<&Sync::OnGameStateChange>(EventMessage::GameStateChange, this);
}

// Once cleared, game state changes no longer arrive and _isGameStarted keeps its last value until
// the component is enabled again.
void Sync::OnDisable() { subscriptions_.Clear(); }

void Sync::OnSerializeView(rt::NetStream& stream, const rt::MessageInfo& info) {
  if (stream.IsWriting()) Write(stream);
  else Read(stream, info);
}

// Missing parts are replaced by neutral values (the transform's pose, zero velocity, driver 0, a
// left turn), so the record has the same nine fields whatever the car lacks.
void Sync::Write(rt::NetStream& stream) {
  platform::physics::Rigidbody* body = _rigidbody.Get();
  race::CarController* car = carController.Get();
  en::Vector3 pos = body ? body->Position() : GetTransform()->Position();
  en::Quaternion rot = body ? body->Rotation() : GetTransform()->Rotation();
  en::Quaternion visual = _car ? _car->Rotation() : en::Quaternion::identity();
  en::Vector3 vel = body ? body->Velocity() : en::Vector3::zero();
  std::int32_t driver = car ? car->TrelkPlayerId : 0;
  bool drifting = false, postDrifting = false;
  float speed = 0.0f;
  race::Turn turn = race::Turn::Left;
  if (car) car->GetDataForNet(drifting, postDrifting, speed, turn);
  auto turnValue = static_cast<std::int32_t>(turn);
  stream.Serialize(pos);
  stream.Serialize(rot);
  stream.Serialize(visual);
  stream.Serialize(vel);
  stream.Serialize(driver);
  stream.Serialize(drifting);
  stream.Serialize(postDrifting);
  stream.Serialize(speed);
  stream.Serialize(turnValue);

  rt::NetworkView* view = View();
  rt::IRealtimeClient* client = view ? view->Client() : nullptr;
  race::PlayerPositionInRace* standings = _playerPositionInRace.Get();
  // Standings go out with the writes of this car rather than on a timer. They are not cached
  // because the next write sends a fresh list anyway.
  if (client && client->IsMasterClient() && standings && standings->SortedPositions)
    client->RaiseEvent(static_cast<int>(RaceEventCode::Standings), {race::StandingsToJson(*standings->SortedPositions)},
                       {rt::ReceiverGroup::Others, rt::EventCaching::DoNotCache});
}

void Sync::Read(rt::NetStream& stream, const rt::MessageInfo& info) {
  rt::NetworkView* view = View();
  // Only the car's controller may move its copies. The check comes before any field is read, so a
  // record from another member changes nothing but the counter.
  if (view && info.sender != 0 && info.sender != view->ControllerActorNr()) {
    ++refusedRecords;
    en::Log::Warning("[Sync] a record from member " + std::to_string(info.sender) + ", not the car's controller");
    return;
  }
  // The record is decoded into locals, so one that turns out to have the wrong types halfway
  // through leaves the car as it was.
  en::Vector3 pos, vel;
  en::Quaternion rot, visual;
  std::int32_t driver = 0, turnValue = 0;
  bool drifting = false, postDrifting = false;
  float speed = 0.0f;
  try {
    stream.Serialize(pos);
    stream.Serialize(rot);
    stream.Serialize(visual);
    stream.Serialize(vel);
    stream.Serialize(driver);
    stream.Serialize(drifting);
    stream.Serialize(postDrifting);
    stream.Serialize(speed);
    stream.Serialize(turnValue);
  } catch (const rt::StreamTypeError& e) {
    ++refusedRecords;
    en::Log::Warning(std::string("[Sync] a record is refused: ") + e.what());
    return;
  }
  // One bad value refuses the whole record. The turn must be 0 or 1 because it is cast to
  // race::Turn below, and the driver id is checked only when isLineUpId is set.
  if (!Finite(pos) || !Finite(rot) || !Finite(visual) || !Finite(vel) || !std::isfinite(speed) ||
      (turnValue != 0 && turnValue != 1) || (isLineUpId && !isLineUpId(driver))) {
    ++refusedRecords;
    en::Log::Warning("[Sync] a record with values no car can have is refused");
    return;
  }
  _networkPos = pos;
  _parentRotation = rot;
  _networkRot = visual;
  platform::physics::Rigidbody* body = _rigidbody.Get();
  // Set before the prediction below, which reads the velocity back from the body.
  if (body) body->SetVelocity(vel);
  if (race::CarController* car = carController.Get()) {
    car->TrelkPlayerId = driver;
    car->SetDataFromNet(drifting, postDrifting, speed, static_cast<race::Turn>(turnValue));
  }
  rt::IRealtimeClient* client = view ? view->Client() : nullptr;
  // The lag is the record's age on the server clock, capped at one second. At 20 units per second,
  // a lag of 0.1 s puts the target 2 units ahead; a lag of 3 s counts as 1 s and gives 20 units. A
  // lag that is not finite also becomes one second.
  double lag = client ? std::fabs(client->Time() - info.sentServerTime) : 0.0;
  if (!std::isfinite(lag) || lag > kMaxLagSeconds) lag = kMaxLagSeconds;
  _networkPos += (body ? body->Velocity() : vel) * static_cast<float>(lag);
  const en::Vector3 here = body ? body->Position() : GetTransform()->Position();
  // Measured once per record, against the target already moved ahead; UpdatePhysics scales its
  // steps by it until the next record.
  _distance = en::Vector3::Distance(here, _networkPos);
  // The first record places the copy directly, transform and body alike, so it does not glide in
  // from where it was created.
  if (!_setup) {
    GetTransform()->SetPosition(_networkPos);
    if (body) body->SetPosition(_networkPos);
    _setup = true;
  }
}

void Sync::UpdatePhysics() {
  // Holds the step being run, so the error log can tell which one threw.
  int stage = 0;
  try {
    stage = 1;
    rt::NetworkView* view = View();
    // The owner's car is driven locally and must not be pulled toward a received target.
    if (!view || view->IsMine() || !_isGameStarted) return;
    platform::physics::Rigidbody* body = _rigidbody.Get();
    if (!body) return;
    stage = 2;
    // Body and target are both put at road height, so the step and the snap test below measure
    // distance along the road only.
    en::Vector3 p = body->Position();
    p.y = race::kRoadHeight;
    body->SetPosition(p);
    _networkPos.y = race::kRoadHeight;
    stage = 3;
    rt::IRealtimeClient* client = view->Client();
    const float ping = client ? static_cast<float>(client->GetPing()) / 1000.0f : 0.0f;
    // The step is the distance at the last record times the tick times the ping in seconds: 10
    // units, 0.02 s and 100 ms give 0.02 units.
    body->SetPosition(en::Vector3::MoveTowards(body->Position(), _networkPos, _distance * en::Time::FixedDeltaTime() * ping));
    stage = 4;
    stage = 5;
    // Each tick closes a fifth of the remaining angle, so with a steady target about a third is
    // left after five ticks (0.8^5 = 0.33).
    body->SetRotation(en::Quaternion::Slerp(body->Rotation(), _parentRotation, 0.2f));
    stage = 6;
    if (auto* visual = _car.Get()) visual->SetRotation(en::Quaternion::Slerp(visual->Rotation(), _networkRot, 0.2f));
    stage = 7;
    // Checked after the step, so only a gap that easing has left above 15 units causes a jump;
    // blinks counts these.
    if (en::Vector3::Distance(body->Position(), _networkPos) > kSnapDistance) {
      stage = 8;
      body->SetPosition(_networkPos);
      ++blinks;
      en::Log::Info("Blink");
    }
  } catch (const std::exception& e) {
    en::Log::Error("Sync/UpdatePhysics stage " + std::to_string(stage) + ": " + e.what());
  }
}

// ---- traffic car

void TrafficCarSync::Awake() {
  if (!_rigidbody) _rigidbody = GetComponent<platform::physics::Rigidbody>();
  _networkPos = GetTransform()->Position();
  _rotation = GetTransform()->Rotation();
}

void TrafficCarSync::OnEnable() {
  subscriptions_ += EventController::Listen<&TrafficCarSync::OnGameStateChange>(EventMessage::GameStateChange, this);
}

void TrafficCarSync::OnDisable() { subscriptions_.Clear(); }

void TrafficCarSync::OnSerializeView(rt::NetStream& stream, const rt::MessageInfo&) {
  platform::physics::Rigidbody* body = _rigidbody.Get();
  if (stream.IsWriting()) {
    en::Vector3 pos = body ? body->Position() : GetTransform()->Position();
    en::Quaternion rot = body ? body->Rotation() : GetTransform()->Rotation();
    stream.Serialize(pos);
    stream.Serialize(rot);
    return;
  }
  // As in Sync, nothing is stored until both fields have been read and found finite. No sender
  // check or lag prediction is made here.
  en::Vector3 pos;
  en::Quaternion rot;
  try {
    stream.Serialize(pos);
    stream.Serialize(rot);
  } catch (const rt::StreamTypeError& e) {
    ++refusedRecords;
    en::Log::Warning(std::string("[TrafficCarSync] a record is refused: ") + e.what());
    return;
  }
  if (!Finite(pos) || !Finite(rot)) {
    ++refusedRecords;
    return;
  }
  _networkPos = pos;
  _rotation = rot;
  if (!_setup) {
    GetTransform()->SetPosition(_networkPos);
    if (body) body->SetPosition(_networkPos);
    _setup = true;
  }
}

void TrafficCarSync::UpdateFrame() {
  rt::NetworkView* view = View();
  if (!view || view->IsMine() || !_isGameStarted) return;
  platform::physics::Rigidbody* body = _rigidbody.Get();
  if (!body) return;
  // Scaling by frame time keeps the pace similar across frame rates: k is 0.1 at 60 fps and 0.2 at
  // 30 fps, so two short frames leave 0.81 of the gap and one long frame 0.8.
  const float k = en::Time::DeltaTime() * 6.0f;
  body->SetPosition(en::Vector3::Lerp(body->Position(), _networkPos, k));
  body->SetRotation(en::Quaternion::Slerp(body->Rotation(), _rotation, k));
}

}  // namespace multiplayer
