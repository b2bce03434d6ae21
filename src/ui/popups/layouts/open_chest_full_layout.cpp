/*
 * Registers the full chest popup, which extends the shared reveal layout with a chest name and a
 * priced buy button inside the container that RevealLayout provides.
 */
#include "platform/ui/popup.h"
#include "ui/popups/layouts/popup_layouts.h"
#include "ui/popups/layouts/reveal_layout.h"
#include "ui/popups/popup_open_chest_variants.h"

namespace ui::popups::layouts {

namespace pe = platform::engine;
namespace pu = platform::ui;
using namespace pu::layout;

void RegisterOpenChestFull() {
  pu::PopupDatabase::Register(PopupOpenChestFullService::kPopupName, [](pe::GameObject& root) {
    auto* view = RevealLayout<PopupOpenChestFull>(root);
    view->_chestNameText = Ref(Line("ChestName", Content(root), {0, 700}));
    view->buyBt = Ref(PopupButton("BuyButton", view->buttonsContainer.Get(), {0, 0}, "BTN_BUY"));
    // Reads buyBt, so the button must be stored first.
    view->_hardMoneyText = Ref(ButtonLine("Price", view->buyBt.Get(), true));
  });
}

}  // namespace ui::popups::layouts
