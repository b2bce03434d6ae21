#pragma once

// What the journey's player sees on the screen now: the controls and screens
// it looks for, and where a tap would land. Every pointer returned holds for
// the current frame only; after a frame, look again or keep a WeakRef.

#include <optional>
#include <string>

#include "platform/engine/game_object.h"
#include "platform/engine/object.h"
#include "platform/engine/vector2.h"

namespace platform::ui {
class UIButton;
}
namespace race {
class CarController;
class UiResultPersonal;
class UiResults;
}  // namespace race
namespace services {
class ChestSlot;
}
namespace ui::menus {
class GarageMenu;
}
namespace ui::popups {
class PopupChestInfo;
class PopupOpenChestCommon;
}  // namespace ui::popups

namespace app::screen {

// The middle of `control` when a tap there reaches it through the UI's hit
// test; otherwise none, and `why` says what is in the way.
std::optional<platform::engine::Vector2> TapPoint(platform::engine::GameObject* control, std::string& why);
// The popup (a child of the popup canvas) over the middle of `control`.
platform::engine::GameObject* PopupCovering(platform::engine::GameObject* control);
bool Shown(const platform::engine::WeakRef<platform::ui::UIButton>& button);

// The menu's start button while it is on the screen.
platform::engine::GameObject* StartButton();
// The menu is up with the showroom behind it.
bool MenuUp();
// A chest slot that holds a chest and shows its button.
services::ChestSlot* SlotWithChest();
ui::popups::PopupChestInfo* ChestInfo();
ui::popups::PopupOpenChestCommon* ChestReveal();
// The garage screen once it shows its cars.
ui::menus::GarageMenu* GarageWithCars();
// The player's result, once its continue button shows.
race::UiResultPersonal* PersonalResult();
// The table of every racer, once its continue button takes a tap.
race::UiResults* ResultsTable();
// The car the player drives in the race under way.
race::CarController* LocalCar();

}  // namespace app::screen
