#pragma once

#include <mutex>
#include <string>

#include "platform/engine/component.h"
#include "platform/engine/engine_local.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/object.h"

namespace core {

// A persistent scene singleton: found or created on first use, and never
// handed out again once the application quits or any component of the type
// is destroyed.
template <class T>
class Singleton : public platform::engine::Component {
 public:
  static T* Instance() {
    if (ShuttingDown()) {
      platform::engine::Log::Warning("[Singleton] Instance '" + platform::engine::ClassName<T>() +
                                     "' already destroyed. Returning null.");
      return nullptr;
    }
    std::lock_guard<std::recursive_mutex> lock(Lock());
    if (!InstanceRef().IsAlive()) {
      T* found = FindObjectOfType<T>();
      if (!found) {
        auto* go = platform::engine::GameObject::Create();
        found = go->template AddComponent<T>();
        go->SetName(platform::engine::ClassName<T>() + " (Singleton)");
        DontDestroyOnLoad(go);
      }
      InstanceRef() = platform::engine::WeakRef<T>(found);
    }
    return InstanceRef().Get();
  }

 protected:
  void OnApplicationQuit() override { ShuttingDown() = true; }
  void OnDestroy() override { ShuttingDown() = true; }

 private:
  // Per engine, like the objects it refers to.
  static bool& ShuttingDown() {
    static platform::engine::EngineLocal<bool> shuttingDown;
    return *shuttingDown;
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
