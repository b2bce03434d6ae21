#pragma once

#include "platform/engine/game_object.h"

namespace ui::menus {

class MainSceneManager;
class UiMainBottom;

// The shop section of the menu, built in code: the currency exchange, the
// chest offers and the VIP offers on one scrolled list, and the toggle that
// brings the section in (it shares the bottom bar's toggle group, so a tab
// tap takes it away again).
struct ShopScreen {
  static constexpr const char* kView = "Shop";
  static constexpr int kTabIndex = 4;  // past the bar's four tabs
  static constexpr int kExchanges = 3, kChests = 6, kVipOffers = 3;

  static void Build(platform::engine::GameObject* body, platform::engine::GameObject* bottomBar,
                    MainSceneManager* manager, UiMainBottom* bar);
};

}  // namespace ui::menus
