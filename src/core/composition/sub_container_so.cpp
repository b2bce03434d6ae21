/*
 * Ties a sub-container asset to the container and to the scene events of the bus. Init stores both
 * references and registers before it resolves. While the asset is enabled, a pre-load event first
 * runs its own scene hook and then goes out again as a loaded event, and unloading works the same
 * way.
 */
#include "core/composition/sub_container_so.h"

#include "core/base_event_message.h"
#include "core/event_controller.h"

namespace core::composition {

SubContainerSO::~SubContainerSO() {
  // The bus holds this asset's address: never leave it behind.
  if (enabled_) Unsubscribe();
}

void SubContainerSO::Init(DIService& diService, DIContainer& container) {
  // Both pointers are borrowed, and they are set before the two steps below so that those can use
  // them.
  diService_ = &diService;
  diContainer_ = &container;
  Registration();
  Resolve();
}

void SubContainerSO::OnPreloadedScene(int scene) {
  OnSceneLoaded(scene);
  EventController::Invoke(BaseEventMessage::ON_SCENE_LOADED, scene);
}

void SubContainerSO::OnPreUnloadedScene(int scene) {
  OnSceneUnloaded(scene);
  EventController::Invoke(BaseEventMessage::ON_SCENE_UNLOADED, scene);
}

void SubContainerSO::Enable() {
  if (enabled_) return;
  // Set before the hook, so a nested Enable returns at once and the listeners are not added twice.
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
  EventController::AddListener<&SubContainerSO::OnPreloadedScene>(BaseEventMessage::ON_PRE_LOADED_SCENE, this);
  EventController::AddListener<&SubContainerSO::OnPreUnloadedScene>(BaseEventMessage::ON_PRE_UNLOADED_SCENE,
                                                                     this);
}

void SubContainerSO::Unsubscribe() {
  // Must name the same events, methods and object as Subscribe.
  EventController::RemoveListener<&SubContainerSO::OnPreloadedScene>(BaseEventMessage::ON_PRE_LOADED_SCENE,
                                                                      this);
  EventController::RemoveListener<&SubContainerSO::OnPreUnloadedScene>(BaseEventMessage::ON_PRE_UNLOADED_SCENE,
                                                                        this);
}

}  // namespace core::composition
