/*
 * Steps through named states on a clock, switching objects on and off and firing events as the
 * current clip passes their times. Update advances the time, has PlayKeys handle what fell due,
 * then takes at most one transition. Play, SetCurrentState and transitions start a state through
 * Enter, which changes stateRun_ so that a PlayKeys loop in progress notices its state was
 * replaced. Setters, Play and events also append to a call log that CountCalls searches. The
 * particle system at the end tracks play state and weak references to other components, and
 * simulates nothing here.
 */
#include "platform/ui/animator.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/time.h"
#include "platform/engine/transform.h"
#include "platform/ui/dump_format.h"

namespace platform::ui {

int Animator::StringToHash(std::string_view name) {
  // FNV-1a: stable across runs, so hashes can be stored in scene data.
  std::uint32_t h = 2166136261u;
  for (char c : name) {
    // The cast stops bytes above 127 from being sign-extended where char is signed, which would
    // change the hash.
    h ^= static_cast<unsigned char>(c);
    h *= 16777619u;
  }
  return static_cast<int>(h);
}

void Animator::SetTrigger(std::string_view n) {
  triggers_[std::string(n)] = true;
  calls_.push_back({"SetTrigger", std::string(n), 1.0f});
}
void Animator::ResetTrigger(std::string_view n) {
  triggers_[std::string(n)] = false;
  calls_.push_back({"ResetTrigger", std::string(n), 0.0f});
}
bool Animator::IsTriggerSet(std::string_view n) const {
  auto it = triggers_.find(n);
  return it != triggers_.end() && it->second;
}
void Animator::SetBool(std::string_view n, bool v) {
  bools_[std::string(n)] = v;
  calls_.push_back({"SetBool", std::string(n), v ? 1.0f : 0.0f});
}
bool Animator::GetBool(std::string_view n) const {
  auto it = bools_.find(n);
  return it != bools_.end() && it->second;
}
void Animator::SetFloat(std::string_view n, float v) {
  floats_[std::string(n)] = v;
  calls_.push_back({"SetFloat", std::string(n), v});
}
float Animator::GetFloat(std::string_view n) const {
  auto it = floats_.find(n);
  return it != floats_.end() ? it->second : 0.0f;
}
void Animator::SetInteger(std::string_view n, int v) {
  ints_[std::string(n)] = v;
  calls_.push_back({"SetInteger", std::string(n), static_cast<float>(v)});
}
int Animator::GetInteger(std::string_view n) const {
  auto it = ints_.find(n);
  return it != ints_.end() ? it->second : 0;
}

// A negative t means that no start time was given.
void Animator::Play(std::string_view state, int, float t) {
  int hash = StringToHash(state);
  knownStates_[hash] = std::string(state);
  // Has to be compared before current_.name is overwritten below.
  const bool other = current_.name != state;
  current_.name = std::string(state);
  current_.fullPathHash = current_.shortNameHash = hash;
  if (t >= 0.0f) current_.normalizedTime = t;
  calls_.push_back({"Play", std::string(state), t});
  // Another state starts from its beginning; the same one only when a time is given.
  if (other || t >= 0.0f) {
    auto clip = clips_.find(state);
    // Normalized time becomes seconds: t = 0.5 on a clip of length 2 starts at second 1, and keys
    // up to that point are skipped.
    Enter(current_.name, t >= 0.0f && clip != clips_.end() ? t * clip->second.length : 0.0f);
  }
}

void Animator::Play(int hash, int layer, float t) {
  auto it = knownStates_.find(hash);
  if (it != knownStates_.end()) {
    // Copied because the other overload assigns to this same map entry, which would leave a view
    // into it dangling.
    const std::string name = it->second;
    Play(name, layer, t);
    return;
  }
  // With no name known for the hash, the name is cleared first; Enter then sees equal names and
  // leaves the hash set here alone.
  current_.name.clear();
  current_.fullPathHash = current_.shortNameHash = hash;
  if (t >= 0.0f) current_.normalizedTime = t;
  calls_.push_back({"Play", std::to_string(hash), t});
  Enter({}, 0.0f);
}

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int) const { return current_; }

void Animator::SetCurrentState(std::string_view state, float t) {
  int hash = StringToHash(state);
  knownStates_[hash] = std::string(state);
  current_ = {std::string(state), hash, hash, t};
  auto clip = clips_.find(state);
  Enter(current_.name, clip != clips_.end() ? t * clip->second.length : 0.0f);
}

void Animator::AddState(std::string_view state, AnimationClip clip) {
  knownStates_[StringToHash(state)] = std::string(state);
  clips_[std::string(state)] = std::move(clip);
}

void Animator::AddTransition(AnimatorTransition transition) { transitions_.push_back(std::move(transition)); }

void Animator::Enter(const std::string& state, float seconds) {
  if (current_.name != state) {
    const int hash = state.empty() ? current_.fullPathHash : StringToHash(state);
    current_ = {state, hash, hash, 0.0f};
  }
  stateTime_ = seconds;
  // Starting at zero makes the next Update open its window below zero, so that keys at time 0 play
  // too.
  entered_ = seconds <= 0.0f;
  // Counts re-entry of the same state as well, so a restart from within an event also stops the
  // old playback.
  ++stateRun_;
  auto clip = clips_.find(state);
  if (clip != clips_.end() && clip->second.length > 0.0f) current_.normalizedTime = seconds / clip->second.length;
}

// An empty path means the animator's own object. A path that finds nothing is logged and skipped,
// and playback goes on.
bool Animator::ApplyKey(const AnimationActiveKey& key) {
  engine::GameObject* target = GetGameObject();
  if (!key.path.empty()) {
    engine::Transform* t = GetGameObject()->GetTransform()->Find(key.path);
    target = t ? t->GetGameObject() : nullptr;
  }
  if (!target) {
    engine::Log::Warning("Animator: no object \"" + key.path + "\" under " + GetGameObject()->Name());
    return true;
  }
  target->SetActive(key.active);
  return true;
}

// Plays what lies after `from` and up to and including `to`, so adjoining windows play a key at
// their border once. Returns false when the caller must stop: the animator is gone or disabled, or
// a state was entered meanwhile.
bool Animator::PlayKeys(const AnimationClip& clip, float from, float to) {
  // Events and switches in time order; at equal times the switch goes first,
  // so an event sees what its moment shows.
  struct Due {
    float time;
    int kind;  // 0 switch, 1 event
    std::size_t index;
  };
  std::vector<Due> due;
  for (std::size_t i = 0; i < clip.activeKeys.size(); ++i)
    if (clip.activeKeys[i].time > from && clip.activeKeys[i].time <= to) due.push_back({clip.activeKeys[i].time, 0, i});
  for (std::size_t i = 0; i < clip.events.size(); ++i)
    if (clip.events[i].time > from && clip.events[i].time <= to) due.push_back({clip.events[i].time, 1, i});
  std::stable_sort(due.begin(), due.end(),
                   [](const Due& a, const Due& b) { return a.time < b.time || (a.time == b.time && a.kind < b.kind); });
  engine::WeakRef<Animator> self(this);
  const unsigned long run = stateRun_;
  for (const Due& d : due) {
    if (d.kind == 0) {
      ApplyKey(clip.activeKeys[d.index]);
    } else {
      // Copied: a receiver may change the clips.
      const AnimationEvent e = clip.events[d.index];
      FireEvent(e.function, e.argument);
    }
    // The weak reference is tested first, since the members may be read only while the animator
    // exists.
    if (!self || stateRun_ != run || !Enabled()) return false;
  }
  return true;
}

// The first match in the order of adding wins. The trigger is merely read here; Update clears it.
const AnimatorTransition* Animator::Due(bool ended) const {
  for (const AnimatorTransition& t : transitions_) {
    // An empty `from` matches any state except the target itself, which would otherwise be
    // re-entered while the condition holds.
    if (t.from.empty() ? t.to == current_.name : t.from != current_.name) continue;
    // A transition without any condition is not taken.
    if (t.trigger.empty() && t.boolName.empty() && !t.atEnd) continue;
    if (!t.trigger.empty() && !IsTriggerSet(t.trigger)) continue;
    if (!t.boolName.empty() && GetBool(t.boolName) != t.boolValue) continue;
    if (t.atEnd && !ended) continue;
    return &t;
  }
  return nullptr;
}

void Animator::Update() {
  // With neither clips nor transitions, states and parameters are just recorded and no time
  // passes.
  if (clips_.empty() && transitions_.empty()) return;
  const float dt = updateMode == AnimatorUpdateMode::UnscaledTime ? engine::Time::UnscaledDeltaTime()
                                                                  : engine::Time::DeltaTime();
  bool ended = true;  // a state without a clip has nothing to wait for
  auto it = clips_.find(current_.name);
  if (it != clips_.end()) {
    const AnimationClip& clip = it->second;
    float from = entered_ ? -1.0f : stateTime_;
    entered_ = false;
    float to = stateTime_ + dt;
    if (clip.loop && clip.length > 0.0f) {
      ended = false;
      // A long frame may run through several cycles; each plays its keys.
      for (int cycles = 0; to > clip.length && cycles < 64; ++cycles) {
        // Leaves without writing stateTime_, because the animator may be gone or Enter may have
        // set a new time.
        if (!PlayKeys(clip, from, clip.length)) return;
        ended = true;
        to -= clip.length;
        from = -1.0f;
      }
      // Past the limit of 64 cycles the remaining whole ones are dropped without playing their
      // keys, but the position within the cycle is kept.
      if (to > clip.length) to = std::fmod(to, clip.length);
      if (!PlayKeys(clip, from, to)) return;
    } else {
      // The window stops at the clip's end while `to` keeps growing, so normalizedTime passes 1
      // and `ended` stays true for a transition whose trigger comes later.
      if (!PlayKeys(clip, from, std::min(to, clip.length))) return;
      ended = to >= clip.length;
    }
    stateTime_ = to;
    current_.normalizedTime = clip.length > 0.0f ? stateTime_ / clip.length : 1.0f;
  } else {
    stateTime_ += dt;
  }
  if (const AnimatorTransition* t = Due(ended)) {
    const AnimatorTransition taken = *t;
    // Just the trigger of the transition taken is used up; others stay set for later frames.
    if (!taken.trigger.empty()) triggers_[taken.trigger] = false;
    Enter(taken.to, 0.0f);
  }
}

void Animator::FireEvent(std::string_view function, std::string_view argument) {
  calls_.push_back({"Event", std::string(function), 0.0f});
  engine::WeakRef<Animator> self(this);
  for (engine::Component* c : GetGameObject()->Components()) {
    // A receiver may have destroyed the animator, so this is tested before each further component.
    if (!self) return;
    if (auto* r = dynamic_cast<IAnimationEventReceiver*>(c)) {
      // One receiver's std::exception is logged and does not keep the event from the others.
      try {
        r->OnAnimationEvent(function, argument);
      } catch (const std::exception& ex) {
        engine::Log::Error("Animation event '" + std::string(function) + "' failed: " + ex.what());
      }
    }
  }
}

int Animator::CountCalls(std::string_view op, std::string_view name) const {
  int n = 0;
  for (const Call& c : calls_) n += c.op == op && c.name == name;
  return n;
}

void Animator::DescribeState(std::string& out) const {
  // Whether it is on the dump says for every component.
  if (!current_.name.empty()) out += " state=" + Quote(current_.name);
}

// The copy continues at the same point of the same state. Triggers and the call log are left out,
// so a trigger pending on the source does not fire on the copy.
std::unique_ptr<engine::Component> Animator::Clone() const {
  auto c = std::make_unique<Animator>();
  c->floats_ = floats_;
  c->ints_ = ints_;
  c->bools_ = bools_;
  c->knownStates_ = knownStates_;
  c->current_ = current_;
  c->clips_ = clips_;
  c->transitions_ = transitions_;
  c->updateMode = updateMode;
  c->stateTime_ = stateTime_;
  c->entered_ = entered_;
  return c;
}

// ---- particles

void ParticleSystem::Play() {
  playing_ = true;
  ++playCount_;
}
void ParticleSystem::Stop() {
  playing_ = false;
  ++stopCount_;
}

void ParticleSystem::AddInfluence(ParticleSystemForceField* f) {
  if (f) influences_.push_back(engine::WeakRef<ParticleSystemForceField>(f));
}

// Fields destroyed since they were added are left out of the result.
std::vector<ParticleSystemForceField*> ParticleSystem::Influences() const {
  std::vector<ParticleSystemForceField*> out;
  for (const auto& w : influences_)
    if (auto* f = w.Get()) out.push_back(f);
  return out;
}

void ParticleSystem::SetTriggerCollider(int index, engine::Component* collider) {
  if (index < 0) return;
  // Grows the list up to the index: setting slot 2 of an empty list makes three slots, with 0 and
  // 1 unset.
  if (colliders_.size() <= static_cast<std::size_t>(index)) colliders_.resize(index + 1);
  colliders_[index] = engine::WeakRef<engine::Component>(collider);
}

engine::Component* ParticleSystem::TriggerCollider(int index) const {
  return index >= 0 && static_cast<std::size_t>(index) < colliders_.size() ? colliders_[index].Get() : nullptr;
}

void ParticleSystem::DescribeState(std::string& out) const { out += playing_ ? " playing" : " stopped"; }

// Carries over startColor but not the playing state, the counts, the influences or the colliders.
std::unique_ptr<engine::Component> ParticleSystem::Clone() const {
  auto c = std::make_unique<ParticleSystem>();
  c->startColor = startColor;
  return c;
}

}  // namespace platform::ui
