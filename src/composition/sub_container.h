/*
 * Binds service interfaces to the classes named by B in the registry, then asks the container for
 * part of them so that they exist before anyone requests them. The base's Init() stores the
 * registry and container and calls Registration() and then Resolve(); neither may run earlier,
 * since both dereference those pointers. Add() and Eager() are thin wrappers over the two objects,
 * and Add() makes singletons unless told otherwise. Scene loads arrive later from the event bus
 * through the base and may create one more service.
 */
#pragma once

#include <memory>

#include "core/common_controller.h"
#include "composition/game_bindings.h"
#include "composition/sub_container_so.h"
#include "core/game_controller.h"
#include "core/i_factory_service.h"
#include "core/i_service_provider.h"
#include "core/lazy_service.h"
#include "core/main_controller.h"
#include "core/service_life_time.h"
#include "core/service_provider.h"
#include "interfaces/services/i_ad_service.h"
#include "services/i_car_paint_service.h"
#include "interfaces/services/i_character_service.h"
#include "interfaces/services/i_chest_service.h"
#include "interfaces/services/i_garage_service.h"
#include "interfaces/services/i_leaderboard_service.h"
#include "services/i_login_service.h"
#include "interfaces/services/i_matchmaking_service.h"
#include "interfaces/services/i_notifications_service.h"
#include "services/i_server_service.h"
#include "services/i_shop_service.h"
#include "interfaces/ui/menus/i_main_scene_service.h"
#include "interfaces/ui/popups/i_main_scene_popup_service.h"
#include "interfaces/ui/popups/i_popup.h"
#include "interfaces/ui/popups/i_popup_car_paint_service.h"
#include "interfaces/ui/popups/i_popup_open_chest_common_service.h"
#include "interfaces/ui/popups/i_popup_chest_info_service.h"
#include "interfaces/ui/popups/i_popup_premium_service.h"
#include "interfaces/ui/popups/i_popup_no_energy_service.h"
#include "interfaces/ui/popups/i_popup_no_space_service.h"
#include "interfaces/ui/popups/i_popup_facebook_service.h"
#include "interfaces/ui/popups/i_popup_level_up_service.h"
#include "interfaces/ui/popups/i_popup_policy_service.h"
#include "interfaces/ui/popups/i_popup_get_chest_service.h"
#include "interfaces/ui/popups/i_popup_open_chest_full_service.h"
#include "interfaces/ui/popups/i_popup_open_chest_level_service.h"
#include "interfaces/ui/popups/i_popup_open_chest_consolation_service.h"
#include "interfaces/ui/popups/i_popup_confirm_action_service.h"
#include "interfaces/ui/popups/i_popup_tournament_result_service.h"
#include "interfaces/ui/popups/i_popup_garage_ads_service.h"
#include "interfaces/ui/popups/i_popup_new_version_service.h"
#include "interfaces/ui/popups/i_popup_blueprint_info_service.h"
#include "interfaces/ui/popups/i_popup_service.h"

namespace composition {

// The game's registration asset: registers every service, facade and popup
// service in a fixed order, creates the eager ones in a fixed order, and the
// matchmaking service when the menu scene (build index 1) loads. B names the
// class of each service (GameBindings for the game; tests put stand-ins in).
template <class B>
class BasicSubContainer : public SubContainerSO {
 public:
  // The build index of the menu scene.
  static constexpr int kMenuScene = 1;

 protected:
  // Ready-made objects go in first, then interface-to-class pairs. Nothing is resolved in this
  // method, so a class may depend on one that is registered further down.
  void Registration() override {
    core::DIService& registry = *DiService();
    core::DIContainer& container = *DiContainer();
    // Instances. The provider replaces the root's, so the facades get this one.
    registry.RegisterInstance<core::IServiceProvider>(std::make_shared<core::ServiceProvider>(container));
    // Without an explicit type argument the instance is filed under its own type, the lazy wrapper
    // of the interface. The service behind it is registered only further down, so the wrapper must
    // not be asked for its service until this method has finished.
    registry.RegisterInstance(std::make_shared<core::LazyService<services::INotificationsService>>(container));
    // The explicit argument files the factory under its interface. Left out, it would be filed
    // under the concrete class of B, and a request for the interface would not find it.
    registry.RegisterInstance<core::IFactoryService<ui::popups::IPopup>>(
        std::make_shared<typename B::PopupFactoryService>(container));
    registry.RegisterInstance(std::make_shared<core::LazyService<services::ILoginService>>(container));
    // This wrapper is keyed by a class of B instead of an interface, so whoever asks for it must
    // name the same class. With other bindings the key changes too.
    registry.RegisterInstance(std::make_shared<core::LazyService<typename B::PushNotificationsManager>>(container));

    // A new login service for every login.
    Add<services::ILoginService, typename B::LoginService>(core::ServiceLifeTime::Transient);

    // From here on the default lifetime applies: one shared object for each interface. Resolve()
    // relies on it, because what it creates early is the object that later requests receive.
    Add<services::IAdService, typename B::AdService>();
    Add<ui::menus::IMainSceneService, typename B::MainSceneService>();
    // The three controllers are registered under their own classes. B has no say in them, so they
    // stay the same whichever bindings are used.
    registry.Register<core::CommonController>();
    registry.Register<core::GameController>();
    registry.Register<core::MainController>();
    Add<services::IChestService, typename B::ChestService>();
    Add<services::IGarageService, typename B::GarageService>();
    Add<services::ICarPaintService, typename B::CarPaintService>();
    Add<services::IShopService, typename B::ShopService>();
    Add<ui::popups::IMainScenePopupService, typename B::MainScenePopupService>();
    Add<services::INotificationsService, typename B::NotificationsService>();
    Add<services::ICharacterService, typename B::CharacterService>();
    Add<services::IServerService, typename B::ServerService>();
    Add<services::ILeaderboardService, typename B::LeaderboardService>();
    // Registered with the others, but left out of Resolve(): OnSceneLoaded() creates it when the
    // menu scene loads.
    Add<services::IMatchmakingService, typename B::MatchmakingService>();
    Add<ui::popups::IPopupService, typename B::PopupService>();

    // Created on demand, when the popup service asks its factory.
    Add<ui::popups::IPopupCarPaintService, typename B::PopupCarPaintService>();
    Add<ui::popups::IPopupOpenChestCommonService, typename B::PopupOpenChestCommonService>();
    Add<ui::popups::IPopupChestInfoService, typename B::PopupChestInfoService>();
    Add<ui::popups::IPopupPremiumService, typename B::PopupPremiumService>();
    Add<ui::popups::IPopupNoEnergyService, typename B::PopupNoEnergyService>();
    Add<ui::popups::IPopupNoSpaceService, typename B::PopupNoSpaceService>();
    Add<ui::popups::IPopupFacebookService, typename B::PopupFacebookService>();
    Add<ui::popups::IPopupLevelUpService, typename B::PopupLevelUpService>();
    Add<ui::popups::IPopupPolicyService, typename B::PopupPolicyService>();
    Add<ui::popups::IPopupGetChestService, typename B::PopupGetChestService>();
    Add<ui::popups::IPopupOpenChestFullService, typename B::PopupOpenChestFullService>();
    Add<ui::popups::IPopupOpenChestLevelService, typename B::PopupOpenChestLevelService>();
    Add<ui::popups::IPopupOpenChestConsolationService, typename B::PopupOpenChestConsolationService>();
    Add<ui::popups::IPopupConfirmActionService, typename B::PopupConfirmActionService>();
    Add<ui::popups::IPopupTournamentResultService, typename B::PopupTournamentResultService>();
    Add<ui::popups::IPopupGarageAdsService, typename B::PopupGarageAdsService>();
    Add<ui::popups::IPopupNewVersionService, typename B::PopupNewVersionService>();
    Add<ui::popups::IPopupBlueprintInfoService, typename B::PopupBlueprintInfoService>();
  }

  // Creates the controllers first and then the services, in an order of its own. For example, the
  // ad service is the first singleton registered above but the seventh Eager() call here, so
  // moving a line in one list does not move it in the other. The character and matchmaking
  // services and the single popup services are left out and wait for a request or a scene. The
  // login service is left out too: being transient, an object made here would be shared with
  // nobody.
  void Resolve() override {
    core::DIContainer& container = *DiContainer();
    // The returned pointers are dropped on purpose throughout this method; the container keeps its
    // singletons alive.
    container.Resolve<core::CommonController>();
    container.Resolve<core::GameController>();
    container.Resolve<core::MainController>();
    Eager<services::INotificationsService, typename B::NotificationsService>();
    Eager<ui::popups::IPopupService, typename B::PopupService>();
    Eager<services::IChestService, typename B::ChestService>();
    Eager<services::IGarageService, typename B::GarageService>();
    Eager<services::ICarPaintService, typename B::CarPaintService>();
    Eager<services::IShopService, typename B::ShopService>();
    Eager<services::IAdService, typename B::AdService>();
    Eager<ui::popups::IMainScenePopupService, typename B::MainScenePopupService>();
    Eager<services::IServerService, typename B::ServerService>();
    Eager<services::ILeaderboardService, typename B::LeaderboardService>();
    Eager<ui::menus::IMainSceneService, typename B::MainSceneService>();
  }

  // The base calls this before it announces the loaded scene on the bus, so listeners of that
  // announcement already find the matchmaking service. A load of build index 0 creates nothing
  // here.
  void OnSceneLoaded(int scene) override {
    // The first load of the menu creates the matchmaking service; later
    // loads get the same one.
    if (scene == kMenuScene) Eager<services::IMatchmakingService, typename B::MatchmakingService>();
  }

 private:
  // TService is the key that callers ask for and TImplementation the class that gets built. The
  // login service is the one caller that passes a lifetime.
  template <class TService, class TImplementation>
  void Add(core::ServiceLifeTime lifeTime = core::ServiceLifeTime::Singleton) {
    DiService()->template Register<TService, TImplementation>(lifeTime);
  }
  // The lookup goes by TService alone, so the class that is built is the one given to Add() for
  // that interface, whatever is named second here.
  template <class TService, class TImplementation>
  void Eager() {
    DiContainer()->template Resolve<TService>();
  }
};

using SubContainer = BasicSubContainer<GameBindings>;

}  // namespace composition
