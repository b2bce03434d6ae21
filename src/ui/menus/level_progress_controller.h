#pragma once

#include "platform/engine/component.h"

namespace ui::menus {

// The level-prize track on the profile tab.
class LevelProgressController : public platform::engine::Component {
 public:
  // While set, the pending progress animation waits (the menu is not shown yet).
  bool locked = true;

  // Scrolls the track to the player's level.
  void UpdateScrollPos() {}
};

}  // namespace ui::menus
