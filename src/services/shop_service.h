#pragma once

#include <memory>

#include "interfaces/core/inject.h"
#include "interfaces/ui/popups/i_popup_service.h"
#include "platform/engine/object.h"
#include "platform/engine/routine.h"
#include "platform/engine/subscriptions.h"
#include "interfaces/services/i_character_service.h"
#include "services/i_shop_service.h"

namespace platform::engine {
class GameObject;
}
namespace platform::ui {
class ParticleSystem;
}

namespace services {

// The in-game-currency shop: fills the shop's offers when the menu loads,
// opens it at the right place when a currency is short or VIP is asked for,
// converts currency on the server and plays the bought offer's effect.
// Main thread only.
class ShopService : public IShopService {
 public:
  using Dependencies = core::Inject<ui::popups::IPopupService, ICharacterService>;

  // Scroll positions of the shop list's sections.
  static constexpr float kHardPlace = 400.0f;
  static constexpr float kSoftPlace = 1300.0f;
  static constexpr float kVipPlace = -1800.0f;
  static constexpr int kVipDays[3] = {1, 3, 7};
  // How long a bought offer's particles fly before the effect goes home (their longest lifetime).
  static constexpr float kOfferEffectSeconds = 1.0f;

  ShopService(std::shared_ptr<ui::popups::IPopupService> popupService,
              std::shared_ptr<ICharacterService> characterService);
  ~ShopService() override;

  void ShowVip() override { OpenShop(kVipPlace); }
  void ExchangeCurrency(int hardMoney) override;
  void Dispose() override;

  bool Ready() const { return _ready; }
  void Fill();

 private:
  void OnNotEnoughHard() { OpenShop(kHardPlace); }
  void OnNotEnoughSoft() { OpenShop(kSoftPlace); }
  void OnSceneLoaded(int index);
  void OnSoftRestart() { _ready = false; }
  void OnOfferClicked(platform::engine::GameObject* offer, platform::ui::ParticleSystem* ps, bool isHard);
  void OpenShop(float y);
  void CurrencyExchangeInit();
  void ChestsInit();
  void VipInit();
  void StartOfferPS();
  template <class F>
  auto Guarded(F f);

  std::shared_ptr<ui::popups::IPopupService> _popupService;
  std::shared_ptr<ICharacterService> _characterService;
  platform::engine::WeakRef<platform::engine::GameObject> _lastOfferBtObj;
  platform::engine::WeakRef<platform::ui::ParticleSystem> _lastOfferPs;
  bool _lastOfferIsHard = false;
  bool _ready = false;
  std::shared_ptr<ShopService*> self_;
  platform::engine::Subscriptions subscriptions_;
  // The shortfall prompts, which end with the disposal.
  platform::engine::Subscriptions notEnoughMoney_;
};

}  // namespace services
