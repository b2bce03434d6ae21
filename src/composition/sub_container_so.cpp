/*
 * Drives a registration asset: Init() fills the registry and container, and the bus listeners
 * added on enabling turn each early scene event into a hook call followed by the public event.
 */
#include "composition/sub_container_so.h"

#include "core/base_event_message.h"
#include "core/event_controller.h"

namespace composition {

SubContainerSO::~SubContainerSO() = default;

void SubContainerSO::Init(core::DIService& diService, core::DIContainer& container) {
  // Both pointers are set first, since Registration() and Resolve() reach them through the
  // accessors.
  diService_ = &diService;
  diContainer_ = &container;
  Registration();
  Resolve();
}

void SubContainerSO::OnPreloadedScene(int scene) {
  OnSceneLoaded(scene);
  core::EventController::Invoke(core::BaseEventMessage::ON_SCENE_LOADED, scene);
}

void SubContainerSO::OnPreUnloadedScene(int scene) {
  OnSceneUnloaded(scene);
  core::EventController::Invoke(core::BaseEventMessage::ON_SCENE_UNLOADED, scene);
}

void SubContainerSO::Enable() {
  // A repeated call does nothing; otherwise each listener would be added twice and every scene
  // event handled twice.
  if (enabled_) return;
  enabled_ = true;
  OnEnable();
}

void SubContainerSO::Disable() {
  if (!enabled_) return;
  enabled_ = false;
  OnDisable();
}

void SubContainerSO::OnEnable() {
  subscriptions_ += core::EventController::Listen<&SubContainerSO::OnPreloadedScene>(
      core::BaseEventMessage::ON_PRE_LOADED_SCENE, this);
  subscriptions_ += core::EventController::Listen<&SubContainerSO::OnPreUnloadedScene>(
      core::BaseEventMessage::ON_PRE_UNLOADED_SCENE, this);
}

void SubContainerSO::OnDisable() { subscriptions_.Clear(); }

}  // namespace composition
