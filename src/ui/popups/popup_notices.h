/*
 * Declares the view components and services behind five notice popups. A view holds weak
 * references to the labels, buttons and objects of its layout; the matching service keeps the
 * arguments and timers and fills the view in SetPopup. Two services derive the popup's name from
 * an argument, so ReadArgs must run before PopupName is asked. The tournament service has its own
 * show sequence, which can wait for an open popup to close.
 */
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/coroutine_task.h"
#include "interfaces/core/inject.h"
#include "interfaces/services/i_character_service.h"
#include "interfaces/ui/popups/i_popup_confirm_action_service.h"
#include "interfaces/ui/popups/i_popup_no_energy_service.h"
#include "interfaces/ui/popups/i_popup_no_space_service.h"
#include "interfaces/ui/popups/i_popup_premium_service.h"
#include "interfaces/ui/popups/i_popup_tournament_result_service.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/routine.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "services/i_shop_service.h"
#include "ui/popups/popup_service_base.h"

namespace ui::popups {

// Counts down to the next energy point; one point for an ad or for hard currency.
class PopupNoEnergy : public platform::engine::Component {
 public:
  platform::engine::WeakRef<platform::ui::Label> timeText;
  platform::engine::WeakRef<platform::ui::UIButton> adButton, hardButton;
};

// Takes no arguments: what it shows comes from the character service and the game server.
class PopupNoEnergyService : public BasicPopupService<IPopupNoEnergyService> {
 public:
  static constexpr const char* kPopupName = "PopupNoEnergy";
  using Dependencies = core::Inject<services::ICharacterService>;
  explicit PopupNoEnergyService(std::shared_ptr<services::ICharacterService> characterService)
      : _characterService(std::move(characterService)) {}

  std::shared_ptr<services::ICharacterService> _characterService;
  // A point in time, not a span: the attributes' energyTS in seconds since the epoch, to which
  // Countdown adds the restore time.
  int _remainingTime = 0;
  // Kept so that StopTasks can end the countdown early.
  std::shared_ptr<core::CoroutineTask> _timerRoutine;

 protected:
  std::string PopupName() const override { return kPopupName; }
  void ReadArgs(const PopupArgs&) override {}
  void SetPopup(platform::ui::Popup& popup) override;
  void StopTasks() override;

 private:
  platform::engine::Routine Countdown(std::weak_ptr<const void> life);
  void WatchAd();
  void BuyWithHard();
  void SetButtonsInteractable(bool on);
};

// Confirms a purchase, or shows a short notice, chosen by a string id.
class PopupConfirmAction : public platform::engine::Component {
 public:
  // A confirmation acts through confirmButton, a notice through okBt alone; SetNotifConfig
  // switches to the second form.
  platform::engine::WeakRef<platform::ui::UIButton> confirmButton, noBt, okBt;
  platform::engine::WeakRef<platform::ui::Label> bodyText, titleText;

  void SetNotifConfig();
};

class PopupConfirmActionService : public BasicPopupService<IPopupConfirmActionService> {
 public:
  static constexpr const char* kPopupName = "ConfirmBuyPopup";
  using Dependencies = core::Inject<services::IShopService, services::ICharacterService>;
  PopupConfirmActionService(std::shared_ptr<services::IShopService> shopService,
                            std::shared_ptr<services::ICharacterService> characterService)
      : _shopService(std::move(shopService)), _characterService(std::move(characterService)) {}

  std::shared_ptr<services::IShopService> _shopService;
  std::shared_ptr<services::ICharacterService> _characterService;
  // Selects the texts and actions in SetPopup; the match is exact, case included.
  std::string _id;
  int _value = 0;

 protected:
  std::string PopupName() const override { return kPopupName; }
  void ReadArgs(const PopupArgs& args) override;
  void SetPopup(platform::ui::Popup& popup) override;

 private:
  void BuyVip(int days);
};

// What VIP time gives and, from the chest slots, how much of it is left.
class PopupPremium : public platform::engine::Component {
 public:
  platform::engine::WeakRef<platform::ui::Label> vipTimeRemaining, vipEnergy;
  platform::engine::WeakRef<platform::engine::GameObject> timerGO;
};

class PopupPremiumService : public BasicPopupService<IPopupPremiumService> {
 public:
  using Dependencies = core::Inject<services::IShopService, services::ICharacterService>;
  PopupPremiumService(std::shared_ptr<services::IShopService>, std::shared_ptr<services::ICharacterService> characterService)
      : _characterService(std::move(characterService)) {}

  std::shared_ptr<services::ICharacterService> _characterService;
  std::shared_ptr<core::CoroutineTask> _timerRoutine;
  // Decides both which layout is used and whether the time left is counted down.
  bool _fromMarket = false;

  void HidePopup() override;
  // The time-left text of a span of seconds.
  static std::string TimeLeftText(int seconds);
  // n only selects the word form; the number itself is not part of the result.
  static std::string DaysPostfix(int n);
  static std::string HoursPostfix(int n);

 protected:
  // Depends on ReadArgs: asked for earlier, it would name the layout of the previous request.
  std::string PopupName() const override { return _fromMarket ? "PopupPremium" : "PopupPremiumSlotInfo"; }
  void ReadArgs(const PopupArgs& args) override;
  void SetPopup(platform::ui::Popup& popup) override;

 private:
  void StopTimer();
  // Checks life before each pass, so the loop ends at the next wake-up once the token has expired.
  platform::engine::Routine Countdown(std::weak_ptr<const void> life);
};

// The place reached in a finished leaderboard run.
class PopupTournamentResult : public platform::engine::Component {
 public:
  platform::engine::WeakRef<platform::ui::Label> resultText, placeText;
};

class PopupTournamentResultService : public BasicPopupService<IPopupTournamentResultService> {
 public:
  // A show while one is open waits for it to go, and then shows.
  void ShowPopup(const PopupArgs& args) override;
  void HidePopup() override;

 protected:
  // Follows _topTen, so it is right only after ReadArgs.
  std::string PopupName() const override { return _topTen ? "PopupTournamentPrize10" : "PopupTournamentPrize100"; }
  void ReadArgs(const PopupArgs& args) override;
  void SetPopup(platform::ui::Popup& popup) override;

 private:
  // Throws std::bad_any_cast on arguments of the wrong type: a direct ShowPopup passes it on to
  // its caller, while WaitThenShow swallows it.
  void ShowNow(const PopupArgs& args);
  static platform::engine::Routine WaitThenShow(PopupTournamentResultService* self, std::weak_ptr<const void> life,
                                                PopupArgs args);
  // These fields belong to the request shown last; a waiting one keeps its arguments in its
  // coroutine until its turn, so it does not disturb them.
  bool _topTen = false;
  int _place = 0;
  std::string _period;
};

// The device has no room for the settings: the button retries the writes.
class PopupNoSpace : public platform::engine::Component {
 public:
  platform::engine::WeakRef<platform::ui::Label> titleText, bodyText, buttonText;
  platform::engine::WeakRef<platform::ui::UIButton> retryButton;
};

// Shown with the button's action (std::function<void()>), which the
// caller owns: it decides when the popup hides.
class PopupNoSpaceService : public BasicPopupService<IPopupNoSpaceService> {
 public:
  static constexpr const char* kPopupName = "PopupNoSpace";

 protected:
  std::string PopupName() const override { return kPopupName; }
  void ReadArgs(const PopupArgs& args) override;
  void SetPopup(platform::ui::Popup& popup) override;

 private:
  // SetPopup copies this into the button, so changing the field afterwards does not alter a button
  // already wired.
  std::function<void()> _onRetry;
};

}  // namespace ui::popups
