#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/color.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/ui/ui_element.h"

namespace platform::ui {

// Components of an object that answer its animations' events implement
// this; the animator calls them with the event's function name and its text
// argument.
struct IAnimationEventReceiver {
  virtual ~IAnimationEventReceiver() = default;
  virtual void OnAnimationEvent(std::string_view function, std::string_view argument) = 0;
};

struct AnimatorStateInfo {
  std::string name;
  int fullPathHash = 0;
  int shortNameHash = 0;
  float normalizedTime = 0.0f;
};

// An animator kept as data: the parameters and the states played, with a
// record of every call, so flows and tests can see what was asked of it.
// Animations do not run by themselves; FireEvent plays one of an
// animation's events (a scene's timeline, or a test, calls it).
class Animator : public engine::Component, public UiElement {
 public:
  struct Call {
    std::string op;    // "SetTrigger", "SetBool", "Play", ...
    std::string name;  // parameter or state
    float value = 0.0f;
  };

  static int StringToHash(std::string_view name);

  void SetTrigger(std::string_view name);
  void ResetTrigger(std::string_view name);
  bool IsTriggerSet(std::string_view name) const;
  void SetBool(std::string_view name, bool value);
  bool GetBool(std::string_view name) const;
  void SetFloat(std::string_view name, float value);
  float GetFloat(std::string_view name) const;
  void SetInteger(std::string_view name, int value);
  int GetInteger(std::string_view name) const;

  // Plays a state by name or by full path hash; layer -1 means any layer,
  // normalizedTime below 0 keeps the state's current time.
  void Play(std::string_view state, int layer = -1, float normalizedTime = -1.0f);
  void Play(int fullPathHash, int layer = -1, float normalizedTime = -1.0f);
  AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer) const;
  // Scene set-up: the state layer 0 is in.
  void SetCurrentState(std::string_view state, float normalizedTime = 0.0f);

  // Calls OnAnimationEvent on the receivers of this object.
  void FireEvent(std::string_view function, std::string_view argument = {});

  const std::vector<Call>& Calls() const { return calls_; }
  int CountCalls(std::string_view op, std::string_view name) const;
  void ClearCalls() { calls_.clear(); }

  const char* Kind() const override { return "Animator"; }
  void DescribeState(std::string& out) const override;

 protected:
  std::unique_ptr<engine::Component> Clone() const override;

 private:
  std::map<std::string, float, std::less<>> floats_;
  std::map<std::string, int, std::less<>> ints_;
  std::map<std::string, bool, std::less<>> bools_;
  std::map<std::string, bool, std::less<>> triggers_;
  std::map<int, std::string> knownStates_;
  AnimatorStateInfo current_;
  std::vector<Call> calls_;
};

// A target particles fly to.
class ParticleSystemForceField : public engine::Component {
 protected:
  std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<ParticleSystemForceField>(); }
};

// A particle system kept as data: play and stop, its start colour, the force
// fields that pull it and the colliders of its trigger module.
class ParticleSystem : public engine::Component, public UiElement {
 public:
  engine::Color startColor = engine::Color::white();

  void Play();
  void Stop();
  void Clear() { ++clearCount_; }
  bool IsPlaying() const { return playing_; }
  int PlayCount() const { return playCount_; }
  int StopCount() const { return stopCount_; }

  void AddInfluence(ParticleSystemForceField* field);
  void RemoveAllInfluences() { influences_.clear(); }
  std::vector<ParticleSystemForceField*> Influences() const;
  void SetTriggerCollider(int index, engine::Component* collider);
  engine::Component* TriggerCollider(int index) const;

  const char* Kind() const override { return "Particles"; }
  void DescribeState(std::string& out) const override;

 protected:
  std::unique_ptr<engine::Component> Clone() const override;

 private:
  bool playing_ = false;
  int playCount_ = 0, stopCount_ = 0, clearCount_ = 0;
  std::vector<engine::WeakRef<ParticleSystemForceField>> influences_;
  std::vector<engine::WeakRef<engine::Component>> colliders_;
};

}  // namespace platform::ui
