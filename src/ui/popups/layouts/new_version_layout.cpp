/*
 * Registers the builder of the update popup, a panel with a single button. The button's reference
 * goes to a PopupNewVersion on the root, and no click action is attached here.
 */
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/ui/popup.h"
#include "ui/popups/layouts/popup_layouts.h"
#include "ui/popups/popup_consent.h"

namespace ui::popups::layouts {

namespace pe = platform::engine;
namespace pu = platform::ui;
using namespace pu::layout;

void RegisterNewVersion() {
  pu::PopupDatabase::Register(PopupNewVersionService::kPopupName, [](pe::GameObject& root) {
    pu::RectTransform* panel = Panel(root, {800, 600});
    root.AddComponent<PopupNewVersion>()->marketLinkBt = Ref(PopupButton("MarketButton", panel, {0, -150}, "BTN_UPDATE"));
  });
}

}  // namespace ui::popups::layouts
