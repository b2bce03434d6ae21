#pragma once

#include <map>
#include <string>
#include <string_view>

#include "platform/engine/component.h"

namespace race {

// The car's turn, done in code in place of animation clips. The drift states
// turn the car's root at a constant rate towards an absolute world yaw
// ("EnterLeftDrift" west, 270; "EnterRightDrift" north, 0) at 18 degrees per
// second times "TurnSpeedMulti"; the respawn states set that yaw at once
// ("RespawnLeft" 270, "RespawnRight" 0). The drift bools only lean the body
// (child 0) into the turn. Stepped by the car in its fixed step; a disabled
// animator writes nothing.
class CarAnimator final : public platform::engine::Component {
 public:
  static constexpr float kDegreesPerClipSecond = 18.0f;
  static constexpr float kMaxSlip = 15.0f;
  static constexpr float kSlipSeconds = 0.3f;

  void Play(std::string_view state);
  void SetBool(std::string_view name, bool value);
  bool GetBool(std::string_view name) const;
  void SetFloat(std::string_view name, float value);
  float GetFloat(std::string_view name) const;

  // Advances the turn and the lean by `dt` seconds of scaled time.
  void Step(float dt);

  // The last state played, "" before any.
  const std::string& CurrentState() const { return state_; }
  bool Turning() const { return turning_; }
  float TargetYaw() const { return targetYaw_; }
  int PlayCount(std::string_view state) const;

 private:
  std::map<std::string, bool, std::less<>> bools_;
  std::map<std::string, float, std::less<>> floats_;
  std::map<std::string, int, std::less<>> plays_;
  std::string state_;
  // The parameters the turn reads each step, kept apart from the maps.
  float turnSpeedMulti_ = 0.0f;
  bool leftDrifting_ = false;
  bool rightDrifting_ = false;
  float targetYaw_ = 0.0f;
  float slip_ = 0.0f;
  bool turning_ = false;
};

}  // namespace race
