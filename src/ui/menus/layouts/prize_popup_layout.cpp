/*
 * Registers the two level-prize popups with one shared builder, so they start out alike and differ
 * only in name. The builder hands a UiPrizePopup a hidden node for each kind of prize, and that
 * component's user decides which to show.
 */
#include <string>

#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/ui/popup.h"
#include "ui/menus/layouts/menu_layouts.h"
#include "ui/menus/level_progress_controller.h"

namespace ui::menus::layouts {

namespace pe = platform::engine;
namespace pu = platform::ui;
using namespace pu::layout;

void RegisterPrizePopups() {
  for (const char* name : {LevelProgressController::PRIZE_POPUP, LevelProgressController::DESCRIPTION_POPUP}) {
    // Skips just this name: if one popup is already registered, the other still gets its turn.
    if (pu::PopupDatabase::Contains(name)) continue;
    pu::PopupDatabase::Register(name, [](pe::GameObject& popupRoot) {
      pe::GameObject* panel =
          Picture("PrizePanel", popupRoot.GetComponent<pu::Popup>()->Container(), {800, 700})->GetGameObject();
      auto* content = panel->AddComponent<UiPrizePopup>();
      // The parts are given a size but no place, so they lie on top of one another.
      auto part = [panel](const std::string& n) { return pe::WeakRef<pe::GameObject>(HiddenNode(n, panel, {300, 300})); };
      content->locationObj = part("Location");
      content->carObj = part("Car");
      content->paintObj = part("Paint");
      content->avatarObj = part("AvatarPrize");
      // Names count from 1 and the list from 0, so "LocationIcon1" is the list's first entry.
      for (int i = 1; i <= 3; ++i) content->locationIcons.push_back(part("LocationIcon" + std::to_string(i)));
      content->texts.emplace_back(Text("PrizeTitle", panel, {700, 80}, {0, 280}, "MENU_PRIZE_TITLE"));
      Term("Label", Button("PrizeOk", panel, {240, 100}, {0, -280}), {220, 80}, {0, 0}, "BTN_OK");
    });
  }
}

}  // namespace ui::menus::layouts
