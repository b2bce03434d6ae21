/*
 * Turns the car in two independent parts: the root swings at a constant rate to a stored yaw, and
 * the first child leans while a drift bool is set. Play and the setters only store what they are
 * given, except that the respawn states write the root's rotation at once. Step then moves both
 * parts by its time slice, so the turn lasts as long as Step keeps being called.
 */
#include "race/car_animator.h"

#include <cmath>

#include "platform/engine/game_object.h"
#include "platform/engine/quaternion.h"
#include "platform/engine/transform.h"

namespace race {

using platform::engine::Quaternion;

namespace {

// Signed shortest turn from `from` to `to`, in (-180, 180].
float DeltaAngle(float from, float to) {
  // fmod keeps the sign of its dividend and stays within 360 either way, so one correction is
  // enough: from 350 to 0 gives -350, then +10.
  float d = std::fmod(to - from, 360.0f);
  if (d > 180.0f) d -= 360.0f;
  if (d <= -180.0f) d += 360.0f;
  return d;
}

}  // namespace

void CarAnimator::Play(std::string_view state) {
  state_ = std::string(state);
  // Counted and stored even while disabled, so CurrentState and PlayCount may name a state that
  // never moved the car.
  ++plays_[state_];
  if (!Enabled()) return;
  if (state == "EnterLeftDrift" || state == "EnterRightDrift") {
    targetYaw_ = state == "EnterLeftDrift" ? 270.0f : 0.0f;
    turning_ = true;
  } else if (state == "RespawnLeft" || state == "RespawnRight") {
    targetYaw_ = state == "RespawnLeft" ? 270.0f : 0.0f;
    // Drops a drift turn still under way; otherwise Step would go on turning from the respawn yaw.
    turning_ = false;
    GetTransform()->SetRotation(Quaternion::Euler(0.0f, targetYaw_, 0.0f));
  }
}

namespace {
constexpr std::string_view kTurnSpeedMulti = "TurnSpeedMulti";
constexpr std::string_view kLeftDrifting = "IsLeftDrifting";
constexpr std::string_view kRightDrifting = "IsRightDrifting";
}  // namespace

void CarAnimator::SetBool(std::string_view name, bool value) {
  if (name == kLeftDrifting) {
    leftDrifting_ = value;
    return;
  }
  if (name == kRightDrifting) {
    rightDrifting_ = value;
    return;
  }
  // The maps compare with std::less<>, so the lookup needs no std::string; one is built only for a
  // new key.
  auto it = bools_.find(name);
  if (it == bools_.end()) bools_.emplace(std::string(name), value);
  else it->second = value;
}

bool CarAnimator::GetBool(std::string_view name) const {
  if (name == kLeftDrifting) return leftDrifting_;
  if (name == kRightDrifting) return rightDrifting_;
  auto it = bools_.find(name);
  return it != bools_.end() && it->second;
}

void CarAnimator::SetFloat(std::string_view name, float value) {
  if (name == kTurnSpeedMulti) {
    turnSpeedMulti_ = value;
    return;
  }
  auto it = floats_.find(name);
  if (it == floats_.end()) floats_.emplace(std::string(name), value);
  else it->second = value;
}

float CarAnimator::GetFloat(std::string_view name) const {
  if (name == kTurnSpeedMulti) return turnSpeedMulti_;
  auto it = floats_.find(name);
  return it == floats_.end() ? 0.0f : it->second;
}

int CarAnimator::PlayCount(std::string_view state) const {
  auto it = plays_.find(state);
  return it == plays_.end() ? 0 : it->second;
}

void CarAnimator::Step(float dt) {
  if (!Enabled() || dt <= 0.0f) return;
  platform::engine::Transform* root = GetTransform();
  if (turning_) {
    const float rate = kDegreesPerClipSecond * turnSpeedMulti_;
    const float yaw = root->Rotation().Yaw();
    const float delta = DeltaAngle(yaw, targetYaw_);
    const float step = rate * dt;
    // Landing on the target within the last step keeps the yaw from swinging back and forth around
    // it.
    if (std::fabs(delta) <= step) {
      // Absolute targets: the end pose is exact, so no rounding accumulates.
      root->SetRotation(Quaternion::Euler(0.0f, targetYaw_, 0.0f));
      turning_ = false;
    } else {
      root->SetRotation(Quaternion::Euler(0.0f, yaw + (delta > 0.0f ? step : -step), 0.0f));
    }
  }
  if (root->ChildCount() == 0) return;
  // Left wins if both bools are set.
  const float lean = leftDrifting_ ? -kMaxSlip : rightDrifting_ ? kMaxSlip : 0.0f;
  if (lean == slip_) return;
  // 15 degrees in 0.3 s is 50 degrees per second, so going from full left to full right takes 0.6
  // s.
  const float step = kMaxSlip / kSlipSeconds * dt;
  const float d = lean - slip_;
  slip_ = std::fabs(d) <= step ? lean : slip_ + (d > 0.0f ? step : -step);
  root->GetChild(0)->SetLocalRotation(Quaternion::Euler(0.0f, slip_, 0.0f));
}

}  // namespace race
