/*
 * Registers the builder of the level-up popup, a panel with a level line above a chest area, both
 * referenced by a PopupLevelUp on the root.
 */
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/ui/popup.h"
#include "ui/popups/layouts/popup_layouts.h"
#include "ui/popups/popup_level_up.h"

namespace ui::popups::layouts {

namespace pe = platform::engine;
namespace pu = platform::ui;
using namespace pu::layout;

void RegisterLevelUp() {
  pu::PopupDatabase::Register(PopupLevelUpService::kPopupName, [](pe::GameObject& root) {
    pu::RectTransform* panel = Panel(root, {700, 900});
    auto* view = root.AddComponent<PopupLevelUp>();
    view->levelText = Ref(Line("Level", panel, {0, 300}));
    // The container is created empty; the chest model has to be put under it later.
    view->chestContainer = Ref(Node("ChestContainer", panel, {400, 400}, {0, -100}));
  });
}

}  // namespace ui::popups::layouts
