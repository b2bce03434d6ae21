/*
 * Registers the consolation chest popup: the shared reveal layout plus a chest name line and an ad
 * button.
 */
#include "platform/ui/popup.h"
#include "ui/popups/layouts/popup_layouts.h"
#include "ui/popups/layouts/reveal_layout.h"
#include "ui/popups/popup_open_chest_variants.h"

namespace ui::popups::layouts {

namespace pe = platform::engine;
namespace pu = platform::ui;
using namespace pu::layout;

void RegisterOpenChestConsolation() {
  pu::PopupDatabase::Register(PopupOpenChestConsolationService::kPopupName, [](pe::GameObject& root) {
    auto* view = RevealLayout<PopupOpenChestConsolation>(root);
    view->_chestNameText = Ref(Line("ChestName", Content(root), {0, 700}));
    // The parent is a container that RevealLayout sets, so that call must come first. The ad
    // button is kept in buyBt.
    view->buyBt = Ref(PopupButton("AdButton", view->buttonsContainer.Get(), {0, 0}, "GARAGE_WATCH_AD"));
  });
}

}  // namespace ui::popups::layouts
