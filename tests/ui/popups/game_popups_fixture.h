#pragma once

// The menu scene "Main" as the game builds it, with the popup layer as the
// game registers it: every popup service of the game over the real layouts,
// the menu's own popups, the real connection-lost popup; the game server,
// ads and shop behind them scripted. Popups are left the way a player
// leaves them: a tap routed by the hit test.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "interfaces/ui/popups/i_popup_blueprint_info_service.h"
#include "interfaces/ui/popups/i_popup_car_paint_service.h"
#include "interfaces/ui/popups/i_popup_chest_info_service.h"
#include "interfaces/ui/popups/i_popup_confirm_action_service.h"
#include "interfaces/ui/popups/i_popup_facebook_service.h"
#include "interfaces/ui/popups/i_popup_garage_ads_service.h"
#include "interfaces/ui/popups/i_popup_get_chest_service.h"
#include "interfaces/ui/popups/i_popup_level_up_service.h"
#include "interfaces/ui/popups/i_popup_new_version_service.h"
#include "interfaces/ui/popups/i_popup_no_energy_service.h"
#include "interfaces/ui/popups/i_popup_no_space_service.h"
#include "interfaces/ui/popups/i_popup_open_chest_common_service.h"
#include "interfaces/ui/popups/i_popup_open_chest_consolation_service.h"
#include "interfaces/ui/popups/i_popup_open_chest_full_service.h"
#include "interfaces/ui/popups/i_popup_open_chest_level_service.h"
#include "interfaces/ui/popups/i_popup_policy_service.h"
#include "interfaces/ui/popups/i_popup_premium_service.h"
#include "interfaces/ui/popups/i_popup_tournament_result_service.h"
#include "platform/ui/label.h"
#include "platform/ui/popup.h"
#include "popup_fakes.h"
#include "services/car_paint_service.h"
#include "services/chest_prefab_storage_so.h"
#include "ui/menus/main_scene_fixture.h"
#include "ui/popups/disconnect_popup_caster.h"
#include "ui/popups/main_scene_popup_service.h"
#include "ui/popups/popup_car_paint.h"
#include "ui/popups/popup_chest_info.h"
#include "ui/popups/popup_consent.h"
#include "ui/popups/popup_factory_service.h"
#include "ui/popups/popup_game_server.h"
#include "ui/popups/popup_layouts.h"
#include "ui/popups/popup_level_up.h"
#include "ui/popups/popup_notices.h"
#include "ui/popups/popup_open_chest_common.h"
#include "ui/popups/popup_open_chest_variants.h"
#include "ui/popups/popup_service.h"

namespace menu_test {

// A chest row of the tables: its id, model, shown name and a three-hour unlock.
inline server_api::TrelkTableChestsItem ChestRow(int id, int imageID, const char* nameID) {
  server_api::TrelkTableChestsItem row;
  row.id = id;
  row.imageID = imageID;
  row.stringID = "chest_" + std::to_string(id);
  row.nameID = nameID;
  row.unlockTime = 180;
  return row;
}

class GamePopupsFixture : public MainSceneFixture {
 protected:
  std::shared_ptr<popup_test::ScriptedGameServer> server = std::make_shared<popup_test::ScriptedGameServer>();
  std::shared_ptr<popup_test::FakeAdService> ads = std::make_shared<popup_test::FakeAdService>();
  std::shared_ptr<popup_test::FakeShopService> shop = std::make_shared<popup_test::FakeShopService>();
  std::shared_ptr<popup_test::FakeChestService> slots = std::make_shared<popup_test::FakeChestService>();

  void TearDown() override {
    ui::popups::IPopupGameServer::Set(nullptr);
    MainSceneFixture::TearDown();
  }

  // As the game's registration lists them.
  void RegisterPopups() override {
    namespace pp = ui::popups;
    registry.Register<pp::IPopupService, pp::PopupService>();
    registry.Register<pp::IMainScenePopupService, pp::MainScenePopupService>();
    registry.RegisterInstance<services::IAdService>(ads);
    registry.RegisterInstance<services::IShopService>(shop);
    registry.RegisterInstance<services::IChestService>(slots);
    registry.Register<services::ICarPaintService, services::CarPaintService>();
    registry.Register<pp::IPopupCarPaintService, pp::PopupCarPaintService>();
    registry.Register<pp::IPopupOpenChestCommonService, pp::PopupOpenChestCommonService>();
    registry.Register<pp::IPopupChestInfoService, pp::PopupChestInfoService>();
    registry.Register<pp::IPopupPremiumService, pp::PopupPremiumService>();
    registry.Register<pp::IPopupNoEnergyService, pp::PopupNoEnergyService>();
    registry.Register<pp::IPopupNoSpaceService, pp::PopupNoSpaceService>();
    registry.Register<pp::IPopupFacebookService, pp::PopupFacebookService>();
    registry.Register<pp::IPopupLevelUpService, pp::PopupLevelUpService>();
    registry.Register<pp::IPopupPolicyService, pp::PopupPolicyService>();
    registry.Register<pp::IPopupGetChestService, pp::PopupGetChestService>();
    registry.Register<pp::IPopupOpenChestFullService, pp::PopupOpenChestFullService>();
    registry.Register<pp::IPopupOpenChestLevelService, pp::PopupOpenChestLevelService>();
    registry.Register<pp::IPopupOpenChestConsolationService, pp::PopupOpenChestConsolationService>();
    registry.Register<pp::IPopupConfirmActionService, pp::PopupConfirmActionService>();
    registry.Register<pp::IPopupTournamentResultService, pp::PopupTournamentResultService>();
    registry.Register<pp::IPopupGarageAdsService, pp::PopupGarageAdsService>();
    registry.Register<pp::IPopupNewVersionService, pp::PopupNewVersionService>();
    registry.Register<pp::IPopupBlueprintInfoService, pp::PopupBlueprintInfoService>();
  }
  // As the start scene does: the layouts and the chest models.
  void AfterContainer() override {
    registry.RegisterInstance<core::IFactoryService<ui::popups::IPopup>>(
        std::make_shared<ui::popups::PopupFactoryService>(*container));
    ui::popups::RegisterPopupLayouts();
    services::ChestPrefabStorageSO::RegisterDefault();
    ui::popups::IPopupGameServer::Set(server);
  }

 public:
  // The connection-lost popup's owner with the game's template (once the menu is up).
  ui::popups::DisconnectPopupCaster* Caster() {
    auto* caster = pe::Object::FindObjectOfType<ui::popups::DisconnectPopupCaster>(true);
    if (!caster) {
      caster = pe::GameObject::Create("DisconnectPopupCaster")->AddComponent<ui::popups::DisconnectPopupCaster>();
      caster->_disconnectPopup = ui::popups::DisconnectPopupCaster::kTemplateName;
    }
    ui::popups::IDisconnectPopupCaster::Current() = caster;
    return caster;
  }

 protected:

  std::shared_ptr<ui::popups::IPopupService> Popups() { return container->Resolve<ui::popups::IPopupService>(); }
  ui::popups::MainScenePopupService& Queue() {
    return dynamic_cast<ui::popups::MainScenePopupService&>(*container->Resolve<ui::popups::IMainScenePopupService>());
  }

  // The popups on screen (shown or on their way in or out), topmost last.
  static std::vector<pu::Popup*> OpenPopups() {
    std::vector<pu::Popup*> out;
    for (pu::Popup* p : pe::Object::FindObjectsOfType<pu::Popup>())
      if (!p->IsHidden()) out.push_back(p);
    return out;
  }
  static pu::Popup* OpenPopup(std::string_view name) {
    for (pu::Popup* p : OpenPopups())
      if (p->PopupName() == name) return p;
    return nullptr;
  }
  // A node of an open popup by its name.
  static pe::GameObject* PopupNode(pu::Popup* popup, std::string_view name) {
    if (!popup) return nullptr;
    for (auto* r : popup->GetGameObject()->GetComponentsInChildren<pu::RectTransform>())
      if (r->GetGameObject()->Name() == name) return r->GetGameObject();
    return nullptr;
  }
  void TapAt(pe::GameObject* node) {
    ASSERT_NE(node, nullptr);
    const pe::Rect r = pu::RectTransform::Of(node)->WorldRect();
    test_support::Tap(driver, {r.x + r.width / 2, r.y + r.height / 2});
  }
  // A tap on the top popup's overlay, beside its panel (the screen's lower left corner).
  void TapBeside() { test_support::Tap(driver, {6, 6}); }

};

}  // namespace menu_test
