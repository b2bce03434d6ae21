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

// An event keyed on a clip: the receivers' OnAnimationEvent(function,
// argument) when the clip's time passes `time` (seconds).
struct AnimationEvent {
  float time = 0.0f;
  std::string function;
  std::string argument;
};

// A child of the animator's object (by path; empty is the object itself)
// switched on or off when the clip's time passes `time`.
struct AnimationActiveKey {
  float time = 0.0f;
  std::string path;
  bool active = true;
};

struct AnimationClip {
  float length = 0.0f;  // seconds
  bool loop = false;
  std::vector<AnimationEvent> events;
  std::vector<AnimationActiveKey> activeKeys;
};

// A way from one state to another: on a trigger (used up when taken), while
// a bool parameter has a value, once the state's clip has played through, or
// any of these together. An empty `from` leaves any other state.
struct AnimatorTransition {
  std::string from = {};
  std::string to = {};
  std::string trigger = {};
  std::string boolName = {};
  bool boolValue = true;
  bool atEnd = false;
};

enum class AnimatorUpdateMode { Normal, UnscaledTime };

// An animator kept as data: the parameters and the states played, with a
// record of every call, so flows and tests can see what was asked of it.
// States given a clip play it on the engine clock (scaled time unless the
// update mode says otherwise): its keyed events and switches happen as their
// times pass, and transitions move on by trigger, bool or the clip's end.
// FireEvent plays one event at once (a scene's timeline, or a test).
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

  AnimatorUpdateMode updateMode = AnimatorUpdateMode::Normal;
  void AddState(std::string_view state, AnimationClip clip);
  void AddTransition(AnimatorTransition transition);
  bool HasClip(std::string_view state) const { return clips_.contains(state); }
  // Seconds into the current state's clip.
  float StateTime() const { return stateTime_; }

  const std::vector<Call>& Calls() const { return calls_; }
  int CountCalls(std::string_view op, std::string_view name) const;
  void ClearCalls() { calls_.clear(); }

  const char* Kind() const override { return "Animator"; }
  void DescribeState(std::string& out) const override;

 protected:
  void Update() override;
  std::unique_ptr<engine::Component> Clone() const override;

 private:
  void Enter(const std::string& state, float seconds);
  // Keys of the current clip in (from, to]; false when a key left the state
  // (or destroyed the animator).
  bool PlayKeys(const AnimationClip& clip, float from, float to);
  bool ApplyKey(const AnimationActiveKey& key);
  const AnimatorTransition* Due(bool ended) const;

  std::map<std::string, AnimationClip, std::less<>> clips_;
  std::vector<AnimatorTransition> transitions_;
  float stateTime_ = 0.0f;
  bool entered_ = false;      // keys at time 0 still to play
  unsigned long stateRun_ = 0;  // bumped on every state entry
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
