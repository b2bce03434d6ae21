#pragma once

#include "services/ad_service.h"
#include "services/car_paint_service.h"
#include "services/character_service.h"
#include "services/chest_service.h"
#include "services/garage_service.h"
#include "services/leaderboard_service.h"
#include "services/login_service.h"
#include "services/matchmaking_service.h"
#include "services/notifications_service.h"
#include "services/push_notifications_manager.h"
#include "services/server_service.h"
#include "services/shop_service.h"
#include "ui/menus/main_scene_service.h"
#include "ui/popups/main_scene_popup_service.h"
#include "ui/popups/popup_factory_service.h"
#include "ui/popups/popup_car_paint.h"
#include "ui/popups/popup_chest_info.h"
#include "ui/popups/popup_consent.h"
#include "ui/popups/popup_level_up.h"
#include "ui/popups/popup_notices.h"
#include "ui/popups/popup_open_chest_common.h"
#include "ui/popups/popup_open_chest_variants.h"
#include "ui/popups/popup_service.h"

namespace composition {

// The game's service classes, by role.
struct GameBindings {
  // Instances and wrappers.
  using PopupFactoryService = ui::popups::PopupFactoryService;  // IFactoryService<IPopup>, built over the container
  using PushNotificationsManager = services::PushNotificationsManager;  // only its lazy wrapper is registered
  // Transient.
  using LoginService = services::LoginService;
  // Singletons.
  using AdService = services::AdService;
  using MainSceneService = ui::menus::MainSceneService;
  using ChestService = services::ChestService;
  using GarageService = services::GarageService;
  using CarPaintService = services::CarPaintService;
  using ShopService = services::ShopService;
  using MainScenePopupService = ui::popups::MainScenePopupService;
  using NotificationsService = services::NotificationsService;
  using CharacterService = services::CharacterService;
  using ServerService = services::ServerService;
  using LeaderboardService = services::LeaderboardService;
  using MatchmakingService = services::MatchmakingService;
  using PopupService = ui::popups::PopupService;
  // Popup services, each under its key interface.
  using PopupCarPaintService = ui::popups::PopupCarPaintService;
  using PopupOpenChestCommonService = ui::popups::PopupOpenChestCommonService;
  using PopupChestInfoService = ui::popups::PopupChestInfoService;
  using PopupPremiumService = ui::popups::PopupPremiumService;
  using PopupNoEnergyService = ui::popups::PopupNoEnergyService;
  using PopupNoSpaceService = ui::popups::PopupNoSpaceService;
  using PopupFacebookService = ui::popups::PopupFacebookService;
  using PopupLevelUpService = ui::popups::PopupLevelUpService;
  using PopupPolicyService = ui::popups::PopupPolicyService;
  using PopupGetChestService = ui::popups::PopupGetChestService;
  using PopupOpenChestFullService = ui::popups::PopupOpenChestFullService;
  using PopupOpenChestLevelService = ui::popups::PopupOpenChestLevelService;
  using PopupOpenChestConsolationService = ui::popups::PopupOpenChestConsolationService;
  using PopupConfirmActionService = ui::popups::PopupConfirmActionService;
  using PopupTournamentResultService = ui::popups::PopupTournamentResultService;
  using PopupGarageAdsService = ui::popups::PopupGarageAdsService;
  using PopupNewVersionService = ui::popups::PopupNewVersionService;
  using PopupBlueprintInfoService = ui::popups::PopupBlueprintInfoService;
};

}  // namespace composition
