/*
 * Drives one traffic car along its lane on the client that owns it, while other clients hold
 * copies that only measure how fast they move. The owner's physics step turns the car to a
 * waypoint object, moves that waypoint on when reached, and parks the car until the traffic
 * controller activates it. A hit hands the body to the physics engine and sends "Kill", which
 * starts a removal timer on the receiving clients. When a client becomes master, a copy it now
 * controls makes its own waypoint and drives on from the measured speed.
 */
#include "race/traffic_car_controller.h"

#include <cmath>
#include <exception>

#include "core/event_controller.h"
#include "core/event_message.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/quaternion.h"
#include "platform/engine/random.h"
#include "platform/engine/time.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/realtime/realtime_client.h"
#include "platform/ui/animator.h"
#include "race/road.h"
#include "race/traffic_car_target.h"
#include "race/traffic_controller.h"
#include "services/analytic_core.h"

namespace race {

using platform::engine::GameObject;
using platform::engine::Log;
using platform::engine::Object;
using platform::engine::Quaternion;
using platform::engine::Time;
using platform::physics::Rigidbody;
using platform::realtime::RpcTarget;

namespace {

// A multiplier from a peer: finite and within what the block map allows.
bool UsableMultiplier(float m) { return std::isfinite(m) && m >= 0.0f && m <= 10.0f; }

}  // namespace

// A model set beforehand is kept; otherwise the first child is taken, and its axes later give the
// directions of a knock.
void TrafficCarController::Awake() {
  _view = GetComponent<platform::realtime::NetworkView>();
  _rigidbody = GetComponent<Rigidbody>();
  if (!_carModelObjectTransform && GetTransform()->ChildCount() > 0)
    _carModelObjectTransform = GetTransform()->GetChild(0);
}

// The view is looked up again in case this runs before Awake. The calls are registered before the
// creation data is read, so bad data still leaves a car that can be killed.
void TrafficCarController::OnNetworkInstantiate(const platform::realtime::MessageInfo&) {
  if (!_view) _view = GetComponent<platform::realtime::NetworkView>();
  RegisterCalls();
  if (auto* view = _view.Get()) ApplyCreationData(view->InstantiationData());
  // A copy finds the traffic of its own client; a take-over needs it.
  if (!_trafficController) _trafficController = TrafficController::ForClient(_view ? _view->Client() : nullptr);
}

// Entry 0 is the lane as an int32 (0 right, 1 left), entry 1 the speed multiplier as a float. Each
// is checked separately, so one bad entry does not discard the other. The multiplier goes into
// _maxSpeed once here; Init or a take-over applies the second factor.
void TrafficCarController::ApplyCreationData(const platform::realtime::ValueArray& data) {
  const auto* side = data.size() > 0 ? std::get_if<std::int32_t>(&data[0]) : nullptr;
  const auto* multi = data.size() > 1 ? std::get_if<float>(&data[1]) : nullptr;
  if (side && (*side == 0 || *side == 1)) _side = static_cast<TrafficSideType>(*side);
  else Log::Warning("[TrafficCarController] Creation data without a lane side; RIGHT kept");
  if (multi && UsableMultiplier(*multi)) _speedMulti = *multi;
  else Log::Warning("[TrafficCarController] Creation data without a usable speed multiplier; 1 kept");
  _maxSpeed *= _speedMulti;
}

// Called on network creation; the flag keeps a second call from registering the handlers twice.
// The names must match those passed to SendCall, including its local branch.
void TrafficCarController::RegisterCalls() {
  auto* view = _view.Get();
  if (!view || _callsRegistered) return;
  _callsRegistered = true;
  view->RegisterRpc("Kill", this, &TrafficCarController::Kill);
  view->RegisterRpc("KillImmediately", this, &TrafficCarController::KillImmediately);
  view->RegisterRpc("ApplyOtherPlayerImpact", this, &TrafficCarController::ApplyOtherPlayerImpact);
}

void TrafficCarController::Init(TrafficCarTarget* target, TrafficSideType side, TrafficController* trafficController,
                                float maxSpeedMulti) {
  _target = target;
  _side = side;
  _trafficController = trafficController;
  _maxSpeed *= maxSpeedMulti;
  _speedMultiTwice = true;
}

void TrafficCarController::Start() {
  if (!_rigidbody) _rigidbody = GetComponent<Rigidbody>();
  _acceleration = _carAcceleration;
  // The headless model has no material: only the paint draw is kept.
  paintId = colors[static_cast<std::size_t>(platform::engine::Random::Range(0, static_cast<int>(colors.size())))];
}

void TrafficCarController::OnEnable() {
  subscriptions_ += core::EventController::Listen<&TrafficCarController::OnLocalClientBecomeMaster>(
      core::EventMessage::OnLocalClientBecomeMaster, this);
}

void TrafficCarController::OnDisable() { subscriptions_.Clear(); }

// Clears the flag before telling the controller, and does nothing for a car that is not settled,
// so it can be called at any time.
void TrafficCarController::Unsettle() {
  if (!_settled) return;
  _settled = false;
  if (TrafficController* c = _trafficController.Get()) c->Unsettle(this);
}

// Leaves the controller's settled cars first. The waypoint is a separate object and would outlive
// the car if it were not destroyed here.
void TrafficCarController::OnDestroy() {
  Unsettle();
  if (TrafficCarTarget* t = _target.Get()) Object::Destroy(t->GetGameObject());
}

// An object with no view at all counts as owned. One that has a view not yet cached in _view does
// not. A view without a client is owned only while its id is 0, otherwise the view decides.
bool TrafficCarController::IsOwner() const {
  auto* view = _view.Get();
  if (!view) return GetComponent<platform::realtime::NetworkView>() == nullptr;
  if (!view->Client()) return view->ViewId() == 0;
  return view->IsMine();
}

TrafficController* TrafficCarController::Controller() {
  if (!_trafficController) _trafficController = TrafficController::ForClient(_view ? _view->Client() : nullptr);
  return _trafficController.Get();
}

// Without a client the target is ignored and the handler runs before this returns, so callers must
// set their own flags before calling. A new call needs a branch here as well as a registration.
void TrafficCarController::SendCall(const char* method, RpcTarget target) {
  auto* view = _view.Get();
  if (view && view->Client()) {
    view->RPC(method, target);
    return;
  }
  // Alone: the call runs here at once.
  std::string m = method;
  if (m == "Kill") Kill();
  else if (m == "KillImmediately") KillImmediately();
  else if (m == "ApplyOtherPlayerImpact") ApplyOtherPlayerImpact();
}

void TrafficCarController::UpdatePhysics() {
  // Settled to wait for the leader: its pose, speed and body stay as the last
  // waiting step left them (an untouched body costs the physics nothing) until
  // the controller sees the leader come near, or a hit throws it off.
  if (_settled) {
    if (!IsCarFallingDown) return;
    Unsettle();
  }
  // The stage is passed by reference, so after an exception it still names the last step reached
  // for the report.
  if (!IsOwner() || _toDestroy) return;
  int stage = 0;
  try {
    PhysicsStep(stage);
  } catch (const std::exception& e) {
    if (auto* analytics = services::AnalyticCore::Instance())
      analytics->CastHandledException("TrafficCarController.FixedUpdate", stage,
                                      std::string(e.what()) + " " + Log::StackTrace());
    Log::Error(std::string("[TrafficCarController] Physics step failed at stage ") + std::to_string(stage) + ": " +
               e.what());
  }
}

void TrafficCarController::PhysicsStep(int& stage) {
  const float dt = Time::DeltaTime();
  Rigidbody* body = _rigidbody.Get();
  TrafficCarTarget* target = _target.Get();
  Transform* t = GetTransform();
  stage = 1;
  // Spreads a hit over several steps: the filtered sum moves a third of the way to the raw sum,
  // which then loses 30%. A raw sum of 9 gives about 3.0 filtered and 6.3 raw, then about 4.1 and
  // 4.4, after which both fade.
  _impactForceVectorSumFiltered =
      _impactForceVectorSumFiltered + (_impactForceVectorSum - _impactForceVectorSumFiltered) * 0.333f;
  _impactForceVectorSum = _impactForceVectorSum * 0.7f;
  stage = 2;
  beginMoveTime -= dt;
  stage = 3;
  if (!target) return;
  if (target->IsWayEnded) {
    // Once per car: the echo removes it everywhere.
    if (!_killImmediatelySent) {
      _killImmediatelySent = true;
      SendCall("KillImmediately", RpcTarget::AllViaServer);
    }
    return;
  }
  stage = 4;
  // Taken before steering, so the settling test below can tell whether this step still turned the
  // car.
  const float yawBefore = t->EulerAngles().y;
  const Vector3 waypoint = target->GetTransform()->Position();
  if (!_destroyed) {
    // Covers part of the remaining turn, a fifth at a step of 0.02 s. A waypoint at the car's own
    // position gives no direction to look in, so the rotation is then left alone.
    Vector3 to = waypoint - t->Position();
    if (to.SqrMagnitude() > 1e-8f)
      t->SetRotation(Quaternion::Lerp(t->Rotation(), Quaternion::LookRotation(to), dt * 10.0f));
  }
  stage = 5;
  // Keeps only the yaw, dropping the pitch that a waypoint at another height would bring in.
  t->SetRotation(Quaternion::Euler(0.0f, t->EulerAngles().y, 0.0f));
  stage = 6;
  // Once true this is not asked again, so an activated car does not go back to waiting.
  if (!_activated)
    if (TrafficController* c = Controller()) _activated = c->CheckCarActivate(t->Position());
  stage = 7;
  // Until beginMoveTime runs out the car drives even when not activated; after that it stands
  // still until it is. It settles only with a controller, since that is what wakes it again.
  if (beginMoveTime < 0.0f && !_activated) {
    if (body) body->SetVelocity(Vector3::zero());
    _speed = 0.0f;
    target->Speed = 0.0f;
    // Turned to its waypoint as far as it goes: nothing changes from here on.
    if (std::fabs(t->EulerAngles().y - yawBefore) < kSettledDegrees && _impactForceVectorSum == Vector3::zero() &&
        _impactForceVectorSumFiltered == Vector3::zero())
      if (TrafficController* c = Controller()) {
        _settled = true;
        c->Settle(this);
      }
    return;
  }
  stage = 8;
  // There is no snap to the limit, so the speed hovers around _maxSpeed. After a knock _maxSpeed
  // is 0 and this branch brakes the car down to the clamp below.
  if (_speed < _maxSpeed) _speed += _acceleration * dt;
  else _speed -= _deceleration * dt;
  if (_speed < 0.0f) _speed = 0.0f;
  stage = 9;
  // A knocked car gets no position or velocity from here, so the forces of the hit carry it; only
  // its spin is capped.
  if (IsCarFallingDown) {
    _destroyed = true;
    if (body && body->AngularVelocity().Magnitude() > kMaxKnockedSpin)
      body->SetAngularVelocity(body->AngularVelocity().Normalized() * kMaxKnockedSpin);
  } else {
    Vector3 p = t->Position();
    p.y = kRoadHeight;
    if (body) {
      body->SetPosition(p);
      body->SetVelocity(t->Forward() * _speed + _impactForceVectorSumFiltered);
    } else {
      t->SetPosition(p);
    }
  }
  stage = 10;
  if (Vector3::Distance(waypoint, t->Position()) < kWaypointReach && !_destroyed) target->SetNextTarget();
  else target->Speed = 0.0f;
  stage = 11;
}

void TrafficCarController::Update() {
  // Copies estimate their ground speed for a later take-over, averaging each sample half and half
  // with the old value: 0.4 m in 0.02 s is 20 m/s, so the estimate goes from 0 to 10, then 15.
  // Height is left out so that falling does not count as driving.
  if (!IsOwner()) {
    const Vector3 p = GetTransform()->Position();
    const float dt = Time::DeltaTime();
    if (_lastCopyPosition && dt > 0.0f) {
      Vector3 moved = p - *_lastCopyPosition;
      moved.y = 0.0f;
      _observedSpeed += (moved.Magnitude() / dt - _observedSpeed) * 0.5f;
    }
    _lastCopyPosition = p;
  }
  // The owner removes a knocked-off car 3 s (real time) after "Kill" reached
  // this client; a new owner after a hand-over finishes the wait.
  if (!_killArrivedAt || _toDestroy || !IsOwner()) return;
  if (Time::RealtimeSinceStartupAsDouble() - *_killArrivedAt >= kKillDelaySeconds) DestroyCar();
}

// Only the current speed is cut; _maxSpeed stays, so the car accelerates back. A negative factor
// ends at 0.
void TrafficCarController::ObstacleCollide(float speedMulti) {
  _speed *= speedMulti;
  if (_speed < 0.0f) _speed = 0.0f;
}

// Works once, and only on the owner. The force's length sets the strength and its direction is not
// used: k is 0.5 for a zero force and 1 for length 1, giving a sideways push of 165000 or 330000.
// The lane picks the side, left cars going to their left and right cars to their right.
void TrafficCarController::GetImpact(Vector3 force) {
  if (!IsOwner() || IsCarFallingDown) return;
  Rigidbody* body = _rigidbody.Get();
  if (body) {
    body->SetUseGravity(true);
    body->SetConstraints(platform::physics::RigidbodyConstraints::None);
  }
  IsCarFallingDown = true;
  const float k = 0.5f + 0.5f * force.Magnitude();
  const float r1 = platform::engine::Random::Range(5000000.0f, 7000000.0f);
  const float r2 = platform::engine::Random::Range(2500000.0f, 3500000.0f);
  const float f = 220000.0f * 1.5f * k;
  Transform* model = _carModelObjectTransform.Get();
  if (!model) model = GetTransform();
  const Vector3 r = model->Right(), u = model->Up(), fw = model->Forward();
  if (body) {
    if (_side == TrafficSideType::LEFT) {
      body->AddForce(r * -f + u * 1000.0f);
      body->AddTorque(u * (-r1 * k));
      body->AddTorque(fw * r2);
    } else {
      body->AddForce(r * f + u * 1000.0f);
      body->AddTorque(u * (r1 * k));
      body->AddTorque(fw * -r2);
    }
  }
  if (auto* fx = _sparkFx.Get()) fx->Play();
  _destroyed = true;
  _maxSpeed = 0.0f;
  SendCall("Kill", RpcTarget::AllViaServer);
}

// Keeps the first arrival time, so a repeated call does not restart the wait.
void TrafficCarController::Kill() {
  if (!_killArrivedAt) _killArrivedAt = Time::RealtimeSinceStartupAsDouble();
}

void TrafficCarController::KillImmediately() {
  if (_toDestroy) return;
  DestroyCar();
}

// The flag makes removal happen once, whether the timer or "KillImmediately" comes first, and also
// stops further physics steps.
void TrafficCarController::DestroyCar() {
  if (_toDestroy) return;
  _toDestroy = true;
  if (TrafficCarTarget* t = _target.Get()) Object::Destroy(t->GetGameObject());
  auto* view = _view.Get();
  platform::realtime::IRealtimeClient* client = view ? view->Client() : nullptr;
  // The controller removes the room object everywhere; another client only
  // drops its own copy.
  if (client && IsOwner()) client->Destroy(GetGameObject());
  else Object::Destroy(GetGameObject());
}

// A zero force still knocks the car off, at half strength, and GetImpact ignores it where this
// client is not the owner.
void TrafficCarController::ApplyOtherPlayerImpact() { GetImpact(Vector3::zero()); }

void TrafficCarController::OnNotMasterBump() { SendCall("ApplyOtherPlayerImpact", RpcTarget::MasterClient); }

void TrafficCarController::DisableAllColiders() {
  for (auto* c : GetComponentsInChildren<platform::physics::Collider>(true)) c->SetEnabled(false);
}

void TrafficCarController::OnLocalClientBecomeMaster() {
  // Only a copy this client now controls takes over; one still chasing its
  // own waypoint is already driven here.
  if (_masterSwapped || !IsOwner() || _target.Get()) return;
  OnGetMaster();
}

void TrafficCarController::OnGetMaster() {
  // Set before anything can fail, so the master event starts at most one take-over per car.
  _masterSwapped = true;
  TrafficController* c = Controller();
  if (!IsCarFallingDown) _speed = _observedSpeed;
  // The creator drove at template x m x m; a taker keeps that speed.
  if (!_speedMultiTwice) {
    _maxSpeed *= _speedMulti;
    _speedMultiTwice = true;
  }
  if (!_trafficCarTargetPrefab || !c) {
    Log::Error("[TrafficCarController] No waypoint template or traffic controller for the take-over");
    return;
  }
  if (TrafficCarTarget* old = _target.Get()) Object::Destroy(old->GetGameObject());
  Transform* t = GetTransform();
  // Two metres ahead, so the first steering step has a direction to look in and the car keeps its
  // heading.
  const Vector3 at = t->Position() + t->Forward() * 2.0f;
  GameObject* waypoint = Object::Instantiate(_trafficCarTargetPrefab, at, Quaternion::identity());
  TrafficCarTarget* target = waypoint ? waypoint->GetComponent<TrafficCarTarget>() : nullptr;
  if (!target) return;
  target->_trafficController = c;
  // The car's own lane is passed both to find the nearest point and to start the waypoint, so it
  // continues on the side it was driving.
  target->Init(c->GetClosestPointInd(at, _side), _side);
  _target = target;
}

}  // namespace race
