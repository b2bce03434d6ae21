/*
 * Registers the game's scenes by calling the start, menu and multiplayer modules' own registration
 * functions in turn.
 */
#include "app/game_scenes.h"

#include "composition/start_scene.h"
#include "multiplayer/game_rooms.h"
#include "ui/menus/main_scene.h"

namespace app {

void RegisterGameScenes() {
  composition::RegisterStartScene();
  ui::menus::MainScene::Register();
  multiplayer::GameRooms::RegisterScenes();
}

}  // namespace app
