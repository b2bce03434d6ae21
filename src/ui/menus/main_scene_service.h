#pragma once

#include <memory>

#include "core/i_service_provider.h"
#include "interfaces/core/inject.h"
#include "interfaces/services/i_character_service.h"
#include "interfaces/services/i_garage_service.h"
#include "interfaces/ui/menus/i_main_scene_service.h"
#include "interfaces/ui/popups/i_popup_service.h"
#include "platform/engine/subscriptions.h"

namespace ui::menus {

// The menu's currency counters (counted up to the player's amounts), the
// selected car's rating and stars, the currency buttons to the shop and the
// refresh on resume. The garage service comes through the provider on use,
// so the menu runs before the garage is there.
class MainSceneService : public IMainSceneService {
 public:
  static constexpr const char* ROUTINE_ID = "OnGetUserInfoRoutine";

  using Dependencies = core::Inject<core::IServiceProvider, ui::popups::IPopupService, services::ICharacterService>;
  MainSceneService(std::shared_ptr<core::IServiceProvider> provider, std::shared_ptr<ui::popups::IPopupService> popups,
                   std::shared_ptr<services::ICharacterService> character);
  ~MainSceneService() override;

  bool IsChestPopupOpened() override;
  void OnSceneLoaded(int index);
  void InitCurrencyBts();
  void UpdateUserInfo();
  void UpdateCarInfo();
  void OnApplicationPause(bool pause);
  void Dispose() override;

  int SoftShown() const { return _softTemp; }
  int HardShown() const { return _hardTemp; }

 private:
  std::shared_ptr<services::IGarageService> Garage();
  platform::engine::Routine CounterRoutine();

  std::shared_ptr<core::IServiceProvider> _provider;
  std::shared_ptr<ui::popups::IPopupService> _popupService;
  std::shared_ptr<services::ICharacterService> _characterService;
  int _softTemp = 0;
  int _hardTemp = 0;
  // Tweens still running after disposal check this before writing.
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
  platform::engine::Subscriptions subscriptions_;
};

}  // namespace ui::menus
