/*
 * Registers the builder of the garage ad popup, which shows a material picture on its rarity
 * background, a time line and a button for watching an ad. PopupGarageAds on the root holds the
 * references.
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

void RegisterGarageAds() {
  pu::PopupDatabase::Register(PopupGarageAdsService::kPopupName, [](pe::GameObject& root) {
    pu::RectTransform* panel = Panel(root, {800, 600});
    auto* v = root.AddComponent<PopupGarageAds>();
    v->rarityImage = Ref(Picture("Rarity", panel, {200, 200}, {0, 150}));
    // Has the same centre as the rarity picture and is 40 smaller each way, which leaves a rim of
    // 20 around it.
    v->materialImage = Ref(Picture("Material", panel, {160, 160}, {0, 150}));
    v->time = Ref(Line("Time", panel, {0, -20}));
    v->speedUpBt = Ref(PopupButton("SpeedUpButton", panel, {0, -180}, "GARAGE_WATCH_AD"));
  });
}

}  // namespace ui::popups::layouts
