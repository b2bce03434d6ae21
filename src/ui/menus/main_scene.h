#pragma once

#include <memory>

#include "platform/engine/object.h"
#include "platform/engine/scene_manager.h"
#include "platform/ui/rect_transform.h"

namespace ui::menus {

class MainSceneLogic;
struct MenuContext;
class MainSceneManager;
class UiMainBottom;
class UiMainTopBehaviour;

// The menu scene "Main" (build index 1), built in code: the top bar, the
// lobby with the start button, the bottom bar with its tabs and their
// screens, the search screen and the connection-lost indicator. The menu's
// root lives on after "Main" is unloaded.
struct MainScene {
  static constexpr const char* NAME = "Main";
  static constexpr int BUILD_INDEX = 1;
  static constexpr const char* TEMP_SCENE = "TempScene";
  static constexpr int TEMP_SCENE_INDEX = 5;

  platform::engine::WeakRef<MainSceneLogic> logic;
  platform::engine::WeakRef<MainSceneManager> manager;
  platform::engine::WeakRef<UiMainBottom> bottom;
  platform::engine::WeakRef<UiMainTopBehaviour> top;
  platform::engine::WeakRef<platform::ui::RectTransform> body;

  // Builds the menu into the scene being loaded; its components are handed
  // `context`, which hears of them in turn.
  static MainScene Build(const std::shared_ptr<MenuContext>& context);
  // The menu's icon assets and tile template, where none are registered yet.
  static void RegisterAssets();
  // Registers "Main" and the showroom scene with the scene manager, both
  // built with `context` (the game's sources when none is given).
  static void Register(std::shared_ptr<MenuContext> context = nullptr);
};

}  // namespace ui::menus
