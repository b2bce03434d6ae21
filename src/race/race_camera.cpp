// The race camera's components: anchor, follow camera, boost pulse, shaker.

#include <cmath>

#include "core/debug_mode.h"
#include "core/event_controller.h"
#include "core/event_message.h"
#include "platform/engine/game_object.h"
#include "platform/engine/mathf.h"
#include "platform/engine/quaternion.h"
#include "platform/engine/random.h"
#include "platform/engine/time.h"
#include "platform/render/render_settings.h"
#include "race/camera_anchor.h"
#include "race/camera_boost_effect.h"
#include "race/camera_follow.h"
#include "race/camera_shaker.h"
#include "race/screen_support.h"

namespace race {

using core::EventController;
using core::EventMessage;
using platform::engine::Color;
using platform::engine::Quaternion;
using platform::engine::Transform;
using platform::engine::Vector3;
using platform::render::RenderSettings;
using platform::render::Camera;

namespace {

// An id of 0 counts as the local player too, besides the signed-in user's id.
bool IsThisPlayer(int id) { return id == 0 || id == SignedInUserId(); }

}  // namespace

// ---- CameraAnchor

void CameraAnchor::OnEnable() {
  // Paired with the Clear in OnDisable, so a disabled anchor gets no finish events and re-enabling
  // does not subscribe twice.
  subscriptions_ += EventController::Listen<&CameraAnchor::OnLocalFinish>(EventMessage::LocalFinish, this);
}

void CameraAnchor::OnDisable() { subscriptions_.Clear(); }

// Targets destroyed while queued are discarded until a live one turns up. With none left, the
// current look target stays as it is.
void CameraAnchor::TakeNextTarget() {
  while (!LookTargets.empty()) {
    Ref<Transform> next = LookTargets.front();
    LookTargets.pop_front();
    if (next) {
      _lookTarget = next;
      return;
    }
  }
}

void CameraAnchor::Step(float dt) {
  if (CanSwitchLookTarget) {
    // The flag is a one-time request: it is used up even when the queue has nothing to offer.
    CanSwitchLookTarget = false;
    TakeNextTarget();
  }
  Transform* t = GetTransform();
  if (Transform* car = Car.Get()) {
    const Vector3 c = car->Position();
    // Only x and z follow the car; the anchor keeps its own height, so bumps and jumps do not move
    // it.
    t->SetPosition({c.x, t->Position().y, c.z});
  }
  if (Transform* look = _lookTarget.Get()) {
    const Vector3 to = look->Position() - t->Position();
    // A direction of almost no length has no defined rotation, so the anchor keeps its own. The
    // factor closes a share of the remaining turn per step: with dt 0.02 it is 0.08, or 8 percent.
    if (to.SqrMagnitude() > 1e-8f) t->SetRotation(Quaternion::Lerp(t->Rotation(), Quaternion::LookRotation(to), 4.0f * dt));
  }
}

void CameraAnchor::OnLocalFinish(const std::string&, int id) {
  if (IsThisPlayer(id)) TakeNextTarget();
}

// ---- CameraFollow

void CameraFollow::OnEnable() {
  subscriptions_ += EventController::Listen<&CameraFollow::OnGameStateChange>(EventMessage::GameStateChange, this);
  subscriptions_ += EventController::Listen<&CameraFollow::OnCameraState>(EventMessage::CameraState, this);
  subscriptions_ += EventController::Listen<&CameraFollow::OnLocalFinish>(EventMessage::LocalFinish, this);
}

void CameraFollow::OnDisable() { subscriptions_.Clear(); }

void CameraFollow::OnLocalFinish(const std::string&, int id) {
  if (id != SignedInUserId()) return;
  // The finish changes the follow factor used in Refresh and, once the game is no longer in its
  // started state, keeps the camera's goal where it last was.
  _smooth = 1.0f;
  _isGameFinished = true;
}

// Turns a's direction towards b's by the share t of the angle between them, while the length
// changes linearly. From (2,0,0) to (0,4,0) with t 0.5 the result points 45 degrees between them
// with length 3. t is clamped, so a long frame cannot overshoot.
Vector3 CameraFollow::SlerpVectors(const Vector3& a, const Vector3& b, float t) {
  t = platform::engine::Mathf::Clamp01(t);
  const float la = a.Magnitude(), lb = b.Magnitude();
  const float length = la + (lb - la) * t;
  // A vector near zero has no direction to turn, and dividing by its length would blow up, so a
  // straight blend is used.
  if (la < 1e-6f || lb < 1e-6f) return Vector3::Lerp(a, b, t);
  const Vector3 da = a / la, db = b / lb;
  // Rounding can push the dot product of unit vectors slightly past 1, where acos returns NaN.
  const float dot = platform::engine::Mathf::Clamp(Vector3::Dot(da, db), -1.0f, 1.0f);
  const float angle = std::acos(dot);
  // Parallel vectors give no usable turning axis, so only the length is adjusted.
  if (angle < 1e-5f) return da * length;
  Vector3 axis = Vector3::Cross(da, db);
  // The cross product also vanishes at 180 degrees. Up serves as the helper unless the direction
  // is nearly vertical, where crossing with up would vanish again and right is used.
  if (axis.SqrMagnitude() < 1e-12f) {
    // Opposite directions: turn about any axis across them.
    axis = Vector3::Cross(da, std::fabs(da.y) < 0.9f ? Vector3::up() : Vector3::right());
  }
  const Quaternion turn = Quaternion::AngleAxis(angle * t * platform::engine::Mathf::Rad2Deg, axis.Normalized());
  return (turn * da) * length;
}

void CameraFollow::Refresh(float dt) {
  Transform* target = _target.Get();
  if (_isCameraStopped || !target) return;
  Transform* t = GetTransform();
  const Vector3 at = target->Position();
  // Turning the camera leaves where it stands.
  const Vector3 from = t->Position();
  if (_isGameStarted) {
    // The follow strength grows by 0.5 a second up to 1, so a climb from 0 takes two seconds and
    // the camera does not jump at the start.
    _K = std::min(_K + 0.5f * dt, 1.0f);
    const Quaternion facing = target->Rotation();
    // The offset is built from the target's own up and forward axes, so the goal stays behind and
    // above it through turns and slopes.
    _targetPosition = at + facing * Vector3::up() * _distanceUp - facing * Vector3::forward() * _distanceAway;
    const Vector3 to = at - from;
    if (to.SqrMagnitude() > 1e-8f) {
      const Vector3 look = Quaternion::LookRotation(to).EulerAngles();
      const Quaternion now = t->Rotation();
      // Pitch is kept from the current rotation; only yaw and roll are taken from the direction to
      // the target.
      const Quaternion desired = Quaternion::Euler(now.EulerAngles().x, look.y, look.z);
      t->SetRotation(Quaternion::Slerp(now, desired, dt * _speed * _K));
    }
  } else if (!_isGameFinished) {
    // Before the start the camera uses its separate start distances. After the finish this branch
    // is skipped, so the last goal stands and the camera eases to it.
    const Quaternion facing = target->Rotation();
    _targetPosition = at + facing * Vector3::up() * _distanceUpStart - facing * Vector3::forward() * _distanceAwayStart;
  }
  // The step is measured from the position read before the turn. With _K 0.5, dt 0.02 and _smooth
  // 1 the factor is 0.01.
  t->SetPosition(SlerpVectors(from, _targetPosition, _K * dt * _smooth));
}

// ---- CameraBoostEffect

void CameraBoostEffect::ApplyFog() {
  // A start distance of zero means none was set, and the same 50 and 150 that OnDisable writes are
  // used.
  if (startFogDistance == 0.0f) {
    RenderSettings::Current().fogStartDistance = 50.0f;
    RenderSettings::Current().fogEndDistance = 150.0f;
  } else {
    RenderSettings::Current().fogStartDistance = startFogDistance;
    RenderSettings::Current().fogEndDistance = endFogDistance;
  }
}

void CameraBoostEffect::Start() {
  initialDuration = duration;
  if (!camera) camera = GetComponent<Camera>();
  ApplyFog();
}

void CameraBoostEffect::OnEnable() {
  if (startFogDistance != 0.0f) ApplyFog();
  if (!camera) camera = GetComponent<Camera>();
  if (Camera* cam = camera.Get()) cam->backgroundColor = startColor;
}

void CameraBoostEffect::OnDisable() {
  RenderSettings::Current().fogStartDistance = 50.0f;
  RenderSettings::Current().fogEndDistance = 150.0f;
}

void CameraBoostEffect::Update() {
  // A request made while shouldCast is false is kept in cast and served in the first frame that
  // allows it.
  if (shouldCast && cast) {
    cast = false;
    Pulse();
  }
  // Copied each frame so that the fog takes on the background's colour during a pulse and distant
  // objects blend into it.
  if (Camera* cam = camera.Get()) RenderSettings::Current().fogColor = cam->backgroundColor;
}

void CameraBoostEffect::Pulse() {
  Camera* cam = camera.Get();
  if (!cam) return;
  using platform::ui::Ease;
  using platform::ui::Tweens;
  // All the tweens below carry the camera as target, so this ends a pulse still under way;
  // otherwise two would write the same fields.
  Tweens::Kill(cam);
  // The tweens may outlive the camera or this component, so their callbacks check weak references
  // first.
  platform::engine::WeakRef<Camera> ref = cam;
  platform::engine::WeakRef<CameraBoostEffect> self = this;
  // centerK splits the time between the way out and the way back: duration 1 and centerK 0.3 give
  // 0.3 and 0.7 seconds.
  const float out = duration * centerK, back = duration * (1.0f - centerK);
  auto getColor = [ref] { return ref ? ref->backgroundColor : Color(); };
  auto setColor = [ref](Color c) {
    if (ref) ref->backgroundColor = c;
  };
  auto getFov = [ref] { return ref ? ref->fieldOfView : 0.0f; };
  auto setFov = [ref](float v) {
    if (ref) ref->fieldOfView = v;
  };
  auto done = [self] {
    if (self) self->shouldCast = true;
  };
  // The way back is created only when the way out completes. startColor is read at that moment, so
  // a SetSettings call in between changes the colour returned to.
  colorTween_ = Tweens::To(getColor, setColor, finishColor, out)
                    .SetEase(Ease::InOutQuad)
                    .SetTarget(cam)
                    .OnComplete([=, this] {
                      if (!self) return;
                      colorTween_ =
                          Tweens::To(getColor, setColor, startColor, back).SetEase(Ease::InOutQuad).SetTarget(cam).OnComplete(done);
                    });
  // The field of view runs in step with the colour and settles on startFow, whatever it was when
  // the pulse began.
  fovTween_ = Tweens::To(getFov, setFov, finishFow, out)
                  .SetEase(Ease::InOutQuad)
                  .SetTarget(cam)
                  .OnComplete([=, this] {
                    if (!self) return;
                    fovTween_ =
                        Tweens::To(getFov, setFov, startFow, back).SetEase(Ease::InOutQuad).SetTarget(cam).OnComplete(done);
                  });
}

void CameraBoostEffect::SetSettings(Color start, Color finish) {
  startColor = start;
  finishColor = finish;
  if (!camera) camera = GetComponent<Camera>();
  if (Camera* cam = camera.Get()) cam->backgroundColor = start;
}

// ---- CameraShaker

void CameraShaker::Start() {
  // This has to precede the reading of startPosition: when the camera is this object's own
  // transform, the debug offset becomes its rest position.
  if (core::DebugMode::DebugCamera) GetTransform()->SetLocalPosition({0.0f, 0.0f, -30.0f});
  if (!camera) camera = GetTransform();
  if (Transform* cam = camera.Get()) startPosition = cam->LocalPosition();
  initialDuration = duration;
}

void CameraShaker::Update() {
  if (!shouldShake) return;
  Transform* cam = camera.Get();
  if (duration > 0.0f) {
    // Each offset is taken from the rest position and not from the last shaken one, so the camera
    // cannot drift away.
    if (cam) cam->SetLocalPosition(startPosition + platform::engine::Random::InsideUnitSphere() * power);
    // slowDownAmount scales how fast the time runs out: a duration of 1 with an amount of 2 lasts
    // half a second.
    duration -= platform::engine::Time::DeltaTime() * slowDownAmount;
  } else {
    shouldShake = false;
    // Restored for the next request, which would otherwise end at once.
    duration = initialDuration;
    if (cam) cam->SetLocalPosition(startPosition);
  }
}

}  // namespace race
