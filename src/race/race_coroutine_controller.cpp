/*
 * Runs coroutines under string keys for one engine's race scene. The map holds the latest handle
 * of each key, while all_ also holds older ones still running, so stopping everything reaches
 * both. Awake claims the instance slot, and OnDestroy stops the routines before giving it up.
 */
#include "race/race_coroutine_controller.h"

#include <algorithm>

#include "platform/engine/engine_local.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"

namespace race::Game {

CoroutineController*& CoroutineController::InstanceSlot() {
  static platform::engine::EngineLocal<CoroutineController*> instance;
  return *instance;
}

CoroutineController* CoroutineController::Instance() { return InstanceSlot(); }

void CoroutineController::Awake() {
  CoroutineController*& instance = InstanceSlot();
  if (instance && instance != this) {
    // A second controller removes itself and leaves the first in the slot.
    Destroy(this);
    return;
  }
  instance = this;
}

void CoroutineController::OnDestroy() {
  StopAllManagedCoroutines();
  CoroutineController*& instance = InstanceSlot();
  // A rejected duplicate passes through here too, so the slot is cleared only by its owner.
  if (instance == this) instance = nullptr;
}

platform::engine::RoutineHandle CoroutineController::StartManagedCoroutine(platform::engine::Routine routine,
                                                                           const std::string& key, bool replace) {
  auto it = _coroutines.find(key);
  // Without replace the older routine runs on, and StopManagedCoroutine no longer reaches it
  // because the key gets the new handle.
  if (it != _coroutines.end() && replace) it->second.Stop();
  platform::engine::RoutineHandle handle = StartCoroutine(std::move(routine));
  _coroutines[key] = handle;
  // Finished handles are dropped at each start, which keeps the list from growing over a long
  // race.
  std::erase_if(all_, [](const platform::engine::RoutineHandle& h) { return !h.IsRunning(); });
  all_.push_back(handle);
  return handle;
}

void CoroutineController::StopManagedCoroutine(const std::string& key) {
  auto it = _coroutines.find(key);
  if (it == _coroutines.end()) return;
  platform::engine::Log::Error("Stop managed routine " + key);
  it->second.Stop();
}

void CoroutineController::StopAllManagedCoroutines() {
  for (auto& h : all_) h.Stop();
  all_.clear();
  for (auto& [key, h] : _coroutines) h.Stop();
}

std::size_t CoroutineController::RunningCount() const {
  return static_cast<std::size_t>(
      std::count_if(all_.begin(), all_.end(), [](const platform::engine::RoutineHandle& h) { return h.IsRunning(); }));
}

}  // namespace race::Game
