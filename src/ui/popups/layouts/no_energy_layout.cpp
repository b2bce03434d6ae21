/*
 * Registers the builder of the out-of-energy popup, which offers an ad button and a buy button
 * side by side under a time line. PopupNoEnergy on the root refers to them, and their click
 * actions are not set here.
 */
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/ui/popup.h"
#include "ui/popups/layouts/popup_layouts.h"
#include "ui/popups/popup_notices.h"

namespace ui::popups::layouts {

namespace pe = platform::engine;
namespace pu = platform::ui;
using namespace pu::layout;

void RegisterNoEnergy() {
  pu::PopupDatabase::Register(PopupNoEnergyService::kPopupName, [](pe::GameObject& root) {
    pu::RectTransform* panel = Panel(root, {800, 700});
    auto* v = root.AddComponent<PopupNoEnergy>();
    v->timeText = Ref(Line("Time", panel, {0, 150}));
    v->adButton = Ref(PopupButton("AdButton", panel, {-200, -200}, "GARAGE_WATCH_AD"));
    v->hardButton = Ref(PopupButton("HardButton", panel, {200, -200}, "BTN_BUY"));
  });
}

}  // namespace ui::popups::layouts
