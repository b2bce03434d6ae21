#pragma once

#include <mutex>
#include <string>

#include "platform/engine/component.h"
#include "platform/engine/engine_local.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/object.h"

namespace core {

// Base of scene components of which one instance per type is reachable
// through Instance(): found among the loaded objects, or created on an object
// named after the type. T is the deriving class. The instance is held weakly,
// so a destroyed one reads as absent even where a subclass's own destroy hook
// never clears it. Main thread only.
template <class T>
class MonoSingleton : public platform::engine::Component {
 public:
  static T* Instance() {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    if (!InstanceRef().IsAlive()) InitInstance(nullptr);
    return InstanceRef().Get();
  }

 protected:
  virtual void InitSingleton() {}
  virtual void OnDestroySingleton() {}

  // A subclass that overrides these replaces the base's step for that hook.
  void Awake() override {
    T* current = InstanceRef().Get();
    if (current && static_cast<MonoSingleton*>(current) != this) {
      platform::engine::Log::Error("There is more than one objects of singletone type '" +
                                   platform::engine::ClassName<T>() + " on the scene'");
      SetEnabled(false);
      return;
    }
    InitInstance(static_cast<T*>(this));
  }

  void OnDestroy() override {
    InstanceRef().Reset();
    OnDestroySingleton();
  }

 private:
  static void InitInstance(T* candidate) {
    if (!candidate || !candidate->IsAlive()) {
      candidate = FindObjectOfType<T>();
      if (!candidate) {
        auto* go = platform::engine::GameObject::Create(platform::engine::ClassName<T>());
        candidate = go->template AddComponent<T>();
      }
    }
    InstanceRef() = platform::engine::WeakRef<T>(candidate);
    static_cast<MonoSingleton&>(*candidate).InitSingleton();
  }

  static platform::engine::WeakRef<T>& InstanceRef() {
    static platform::engine::EngineLocal<platform::engine::WeakRef<T>> instance;
    return *instance;
  }
  static std::recursive_mutex& Lock() {
    static std::recursive_mutex lock;
    return lock;
  }
};

}  // namespace core
