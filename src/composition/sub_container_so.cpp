#include "composition/sub_container_so.h"

#include "core/base_event_message.h"
#include "core/event_controller.h"

namespace composition {

SubContainerSO::~SubContainerSO() {
  // The bus holds this asset's address: never leave it behind.
  if (enabled_) Unsubscribe();
}

void SubContainerSO::Init(core::DIService& diService, core::DIContainer& container) {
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
  if (enabled_) return;
  enabled_ = true;
  OnEnable();
}

void SubContainerSO::Disable() {
  if (!enabled_) return;
  enabled_ = false;
  OnDisable();
}

void SubContainerSO::OnEnable() { Subscribe(); }
void SubContainerSO::OnDisable() { Unsubscribe(); }

void SubContainerSO::Subscribe() {
  core::EventController::AddListener<&SubContainerSO::OnPreloadedScene>(core::BaseEventMessage::ON_PRE_LOADED_SCENE, this);
  core::EventController::AddListener<&SubContainerSO::OnPreUnloadedScene>(core::BaseEventMessage::ON_PRE_UNLOADED_SCENE,
                                                                     this);
}

void SubContainerSO::Unsubscribe() {
  core::EventController::RemoveListener<&SubContainerSO::OnPreloadedScene>(core::BaseEventMessage::ON_PRE_LOADED_SCENE,
                                                                      this);
  core::EventController::RemoveListener<&SubContainerSO::OnPreUnloadedScene>(core::BaseEventMessage::ON_PRE_UNLOADED_SCENE,
                                                                        this);
}

}  // namespace composition
