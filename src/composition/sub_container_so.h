#pragma once

#include <memory>
#include <utility>

#include "core/di_container.h"
#include "core/di_service.h"
#include "platform/engine/subscriptions.h"

namespace composition {

// A registration asset: fills the registry and container when the
// composition root wakes, and hears of every scene load and unload before
// anybody else. It is a data asset, not a scene object: create it with
// Load<T>(), which runs its wake and enable hooks.
class SubContainerSO {
 public:
  virtual ~SubContainerSO();
  SubContainerSO(const SubContainerSO&) = delete;
  SubContainerSO& operator=(const SubContainerSO&) = delete;

  template <class T, class... Args>
  static std::shared_ptr<T> Load(Args&&... args) {
    auto asset = std::make_shared<T>(std::forward<Args>(args)...);
    SubContainerSO& base = *asset;
    base.Awake();
    base.Enable();
    return asset;
  }

  core::DIService* DiService() const { return diService_; }
  core::DIContainer* DiContainer() const { return diContainer_; }

  // Stores both, then runs Registration() and Resolve().
  void Init(core::DIService& diService, core::DIContainer& container);

  // Bus listeners of "OnPreLoadedScene" and "OnPreUnLoadedScene": the
  // asset's own reaction first, then "OnSceneLoaded" / "OnSceneUnloaded".
  void OnPreloadedScene(int scene);
  void OnPreUnloadedScene(int scene);

  // Subscribes / unsubscribes the two listeners (the enable and disable hooks).
  void Enable();
  void Disable();
  bool Enabled() const { return enabled_; }

 protected:
  SubContainerSO() = default;

  virtual void Awake() {}
  virtual void OnEnable();
  virtual void OnDisable();
  virtual void OnDestroy() {}
  virtual void OnSceneLoaded(int /*scene*/) {}
  virtual void OnSceneUnloaded(int /*scene*/) {}
  virtual void Registration() = 0;
  virtual void Resolve() = 0;

 private:
  core::DIService* diService_ = nullptr;
  core::DIContainer* diContainer_ = nullptr;
  bool enabled_ = false;
  // The bus holds this asset's address: its end takes the listeners along.
  platform::engine::Subscriptions subscriptions_;
};

}  // namespace composition
