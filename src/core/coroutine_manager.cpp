/*
 * A waking host that finds three or more alive destroys its own game object; otherwise it outlives
 * scene loads.
 */
#include "core/coroutine_manager.h"

#include "platform/engine/game_object.h"

namespace core {

void CoroutineManager::Awake() {
  // Counting includes this one.
  const auto live = FindObjectsOfType<CoroutineManager>(true);
  if (live.size() >= 3) {
    Destroy(GetGameObject());
    return;
  }
  DontDestroyOnLoad(GetGameObject());
}

}  // namespace core
