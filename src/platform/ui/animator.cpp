#include "platform/ui/animator.h"

#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/ui/dump_format.h"

namespace platform::ui {

int Animator::StringToHash(std::string_view name) {
  // FNV-1a: stable across runs, so hashes can be stored in scene data.
  std::uint32_t h = 2166136261u;
  for (char c : name) {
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

void Animator::Play(std::string_view state, int, float t) {
  int hash = StringToHash(state);
  knownStates_[hash] = std::string(state);
  current_.name = std::string(state);
  current_.fullPathHash = current_.shortNameHash = hash;
  if (t >= 0.0f) current_.normalizedTime = t;
  calls_.push_back({"Play", std::string(state), t});
}

void Animator::Play(int hash, int, float t) {
  auto it = knownStates_.find(hash);
  current_.name = it != knownStates_.end() ? it->second : std::string();
  current_.fullPathHash = current_.shortNameHash = hash;
  if (t >= 0.0f) current_.normalizedTime = t;
  calls_.push_back({"Play", current_.name.empty() ? std::to_string(hash) : current_.name, t});
}

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int) const { return current_; }

void Animator::SetCurrentState(std::string_view state, float t) {
  int hash = StringToHash(state);
  knownStates_[hash] = std::string(state);
  current_ = {std::string(state), hash, hash, t};
}

void Animator::FireEvent(std::string_view function, std::string_view argument) {
  calls_.push_back({"Event", std::string(function), 0.0f});
  engine::WeakRef<Animator> self(this);
  for (engine::Component* c : GetGameObject()->Components()) {
    if (!self) return;
    if (auto* r = dynamic_cast<IAnimationEventReceiver*>(c)) {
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
  if (!Enabled()) out += " disabled";
  if (!current_.name.empty()) out += " state=" + Quote(current_.name);
}

std::unique_ptr<engine::Component> Animator::Clone() const {
  auto c = std::make_unique<Animator>();
  c->floats_ = floats_;
  c->ints_ = ints_;
  c->bools_ = bools_;
  c->knownStates_ = knownStates_;
  c->current_ = current_;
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

std::vector<ParticleSystemForceField*> ParticleSystem::Influences() const {
  std::vector<ParticleSystemForceField*> out;
  for (const auto& w : influences_)
    if (auto* f = w.Get()) out.push_back(f);
  return out;
}

void ParticleSystem::SetTriggerCollider(int index, engine::Component* collider) {
  if (index < 0) return;
  if (colliders_.size() <= static_cast<std::size_t>(index)) colliders_.resize(index + 1);
  colliders_[index] = engine::WeakRef<engine::Component>(collider);
}

engine::Component* ParticleSystem::TriggerCollider(int index) const {
  return index >= 0 && static_cast<std::size_t>(index) < colliders_.size() ? colliders_[index].Get() : nullptr;
}

void ParticleSystem::DescribeState(std::string& out) const { out += playing_ ? " playing" : " stopped"; }

std::unique_ptr<engine::Component> ParticleSystem::Clone() const {
  auto c = std::make_unique<ParticleSystem>();
  c->startColor = startColor;
  return c;
}

}  // namespace platform::ui
