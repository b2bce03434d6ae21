#pragma once

#include <functional>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "platform/engine/game_object.h"
#include "platform/engine/routine.h"

namespace core {

// The soft restart: leaves every room, throws away every scene object but
// the long-lived ones and loads "Start" again, while the container, the
// services, the tables and the settings stay. Main thread only.
class Restarter {
 public:
  // What the restart asks of the layers above the core; any may be empty.
  struct Hooks {
    std::function<void()> leaveServerRoom;
    std::function<bool()> realtimeConnected;
    std::function<void()> leaveRealtimeRoom;
    std::function<void()> disconnectRealtime;
    std::function<void()> castSoftRestart;
  };
  static void SetHooks(Hooks hooks);

  // Objects that carry a component of type T survive the restart. Keeping a
  // type again changes nothing.
  template <class T>
  static void KeepType() {
    Keep(typeid(T), [](const platform::engine::GameObject& go) { return go.GetComponent<T>() != nullptr; });
  }
  static void Keep(std::type_index type, std::function<bool(const platform::engine::GameObject&)> carriesKeptType);
  static bool IsKept(const platform::engine::GameObject& go);

  static void GoToStartScene();
  // A restart is under way until "Start" has loaded again.
  static bool Pending();
  static platform::engine::Routine LoadStartScene();

  // Back to a fresh process (tests).
  static void ResetProcessState();

 private:
  static void KeepCoreTypes();
};

}  // namespace core
