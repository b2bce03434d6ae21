/*
 * Unloads "RaceScene" if it is still the active scene when this component starts, then destroys
 * its own object.
 */
#include "core/race_scene_destroyer.h"

#include "platform/engine/game_object.h"
#include "platform/engine/scene_manager.h"

namespace core {

void RaceSceneDestroyer::Start() {
  namespace engine = platform::engine;
  if (engine::SceneManager::GetActiveScene().Name() == "RaceScene") engine::SceneManager::UnloadSceneAsync("RaceScene");
  Destroy(GetGameObject());
}

}  // namespace core
