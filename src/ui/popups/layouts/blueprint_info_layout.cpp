/*
 * Registers the builder of the blueprint info popup, which creates the nodes under a panel and
 * stores weak references to them in a PopupBlueprintInfo on the root. The view gets its name line,
 * progress bar, two count lines and car tile this way, and the builder itself writes no values
 * into them.
 */
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/ui/popup.h"
#include "platform/ui/progress_bar.h"
#include "ui/menus/garage_tiles.h"
#include "ui/popups/layouts/popup_layouts.h"
#include "ui/popups/popup_consent.h"

namespace ui::popups::layouts {

namespace pe = platform::engine;
namespace pu = platform::ui;
using namespace pu::layout;

void RegisterBlueprintInfo() {
  pu::PopupDatabase::Register(PopupBlueprintInfoService::kPopupName, [](pe::GameObject& root) {
    pu::RectTransform* panel = Panel(root, {800, 500}, {0, 500});
    auto* v = root.AddComponent<PopupBlueprintInfo>();
    v->carNameText = Ref(Line("CarName", panel, {0, 150}));
    v->progressor = Ref(Node("Progress", panel, {600, 60}, {0, 0})->AddComponent<pu::ProgressBar>());
    v->currentBlueprintText = Ref(Line("Current", panel, {-100, -100}));
    v->blueprintCountText = Ref(Line("Needed", panel, {100, -100}));
    pe::GameObject* tile = Node("CarTile", panel, {320, 140}, {-300, 0});
    // BuildTemplate has to run before the lookup below, because this builder adds no CarGarageItem
    // to the tile itself.
    ui::menus::CarGarageItem::BuildTemplate(*tile);
    v->carGarageItem = Ref(tile->GetComponent<ui::menus::CarGarageItem>());
  });
}

}  // namespace ui::popups::layouts
