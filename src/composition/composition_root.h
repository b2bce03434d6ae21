#pragma once

#include <memory>
#include <vector>

#include "core/di_container.h"
#include "core/di_service.h"
#include "platform/engine/event.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/scene_manager.h"

namespace composition {

class SubContainerSO;

// Starts the application core in the start scene: persistent for the run,
// it builds the one registry and container, runs its registration assets
// and turns the engine's scene, pause and focus notifications into bus
// events. A second root (the start scene loaded again) destroys itself. When
// the root goes it tears the core down.
class CompositionRoot : public platform::engine::Component {
 public:
  explicit CompositionRoot(std::vector<std::shared_ptr<SubContainerSO>> subContainers = {});
  ~CompositionRoot() override;

 protected:
  void Awake() override;
  void Start() override {}
  void OnDestroy() override;
  void OnApplicationPause(bool paused) override;
  void OnApplicationFocus(bool focused) override;

 private:
  void OnSceneLoaded(const platform::engine::Scene& scene);
  void OnSceneUnloaded(const platform::engine::Scene& scene);
  void Unhook();

  std::vector<platform::engine::WeakRef<CompositionRoot>> _objects;
  std::vector<std::shared_ptr<SubContainerSO>> _subContainers;
  std::unique_ptr<core::DIService> _registry;
  std::shared_ptr<core::DIContainer> _container;
  platform::engine::ScopedConnection loadedHook_;
  platform::engine::ScopedConnection unloadedHook_;
};

}  // namespace composition
