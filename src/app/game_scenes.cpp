#include "app/game_scenes.h"

#include "core/composition/start_scene.h"
#include "multiplayer/game_rooms.h"
#include "ui/menus/main_scene.h"

namespace app {

void RegisterGameScenes() {
  core::composition::RegisterStartScene();
  ui::menus::MainScene::Register();
  multiplayer::GameRooms::RegisterScenes();
}

}  // namespace app
