/*
 * Creates the UI state of an engine on demand and ties it to that engine's frame. Get finds or
 * builds the system, Awake registers the input and tween callbacks, and OnDestroy removes them and
 * empties the lists. The system is held weakly, so a Get after its destruction can build a new
 * one.
 */
#include "platform/ui/ui_system.h"

#include "platform/engine/engine.h"
#include "platform/engine/engine_local.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/time.h"
#include "platform/ui/tween.h"

namespace platform::ui::detail {
namespace {
// One per engine: each client's UI gets its own input and tweens.
engine::WeakRef<UiSystem>& TheSystem() {
  static engine::EngineLocal<engine::WeakRef<UiSystem>> system;
  return *system;
}
}  // namespace

UiSystem* UiSystem::Peek() { return TheSystem().Get(); }

UiSystem* UiSystem::Get() {
  if (UiSystem* s = TheSystem().Get()) return s;
  if (!engine::Engine::Current()) return nullptr;
  auto* go = engine::GameObject::Create("UiSystem");
  if (!go) return nullptr;
  engine::Object::DontDestroyOnLoad(go);
  auto* s = go->AddComponent<UiSystem>();
  TheSystem() = engine::WeakRef<UiSystem>(s);
  // Registers the hooks at once if AddComponent has not led to Awake; a later Awake then returns
  // early, so they are not added twice.
  if (s->phaseInput_ == 0) s->Awake();
  return s;
}

void UiSystem::Awake() {
  engine::Engine* e = engine::Engine::Current();
  if (!e || phaseInput_ != 0) return;
  phaseInput_ = e->AddPhaseCallback(engine::FramePhase::FrameStart, [] { EventSystem::Process(); });
  phaseTweens_ = e->AddPhaseCallback(engine::FramePhase::AfterUpdate, [] {
    Tweens::Step(engine::Time::DeltaTime(), engine::Time::UnscaledDeltaTime());
  });
}

void UiSystem::OnDestroy() {
  if (engine::Engine* e = engine::Engine::Current()) {
    if (phaseInput_) e->RemovePhaseCallback(phaseInput_);
    if (phaseTweens_) e->RemovePhaseCallback(phaseTweens_);
  }
  // Zero means "not hooked", the value that Get and Awake test.
  phaseInput_ = phaseTweens_ = 0;
  tweens.clear();
  allGameEvents.Clear();
  namedGameEvents.clear();
}

}  // namespace platform::ui::detail
