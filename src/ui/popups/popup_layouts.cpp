/*
 * Builds up the popup database in one pass: the reward card defaults, the disconnect template,
 * then each layout function in a fixed list. It only calls registration functions and keeps no
 * state of its own.
 */
#include "ui/popups/popup_layouts.h"

#include "ui/popups/card_item.h"
#include "ui/popups/disconnect_popup_caster.h"
#include "ui/popups/layouts/popup_layouts.h"

namespace ui::popups {

void RegisterPopupLayouts() {
  CardsPrefabStorageSO::RegisterDefault();
  DisconnectPopupCaster::RegisterTemplate();
  // The list holds plain function pointers, called in the order written; a new popup's layout has
  // to be added here to be registered with the rest.
  for (void (*layout)() : {layouts::RegisterOpenChestCommon, layouts::RegisterOpenChestFull, layouts::RegisterOpenChestLevel,
                           layouts::RegisterOpenChestConsolation, layouts::RegisterChestInfo, layouts::RegisterNoEnergy,
                           layouts::RegisterNoSpace, layouts::RegisterConfirmAction, layouts::RegisterPremium,
                           layouts::RegisterTournamentResult, layouts::RegisterFacebook, layouts::RegisterPolicy,
                           layouts::RegisterNewVersion, layouts::RegisterBlueprintInfo, layouts::RegisterGarageAds,
                           layouts::RegisterCarPaint, layouts::RegisterLevelUp, layouts::RegisterGetChest})
    layout();
}

}  // namespace ui::popups
