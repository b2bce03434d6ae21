/*
 * Declares five popups, each as a component that only holds widget references and a service that
 * decides what they show and do. The services differ mainly in which base hooks they override: the
 * simple notices need just a name and SetPopup, while the blueprint and garage popups also check
 * their data in BeforeShow and end their coroutines in StopTasks. Arguments are kept in members
 * between ReadArgs and the later steps, so those members describe the latest request.
 */
#pragma once

#include <memory>
#include <string>

#include "core/coroutine_task.h"
#include "interfaces/core/inject.h"
#include "interfaces/services/i_character_service.h"
#include "interfaces/ui/popups/i_popup_blueprint_info_service.h"
#include "interfaces/ui/popups/i_popup_facebook_service.h"
#include "interfaces/ui/popups/i_popup_garage_ads_service.h"
#include "interfaces/ui/popups/i_popup_new_version_service.h"
#include "interfaces/ui/popups/i_popup_policy_service.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/routine.h"
#include "platform/engine/subscriptions.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/ui/progress_bar.h"
#include "services/car_data.h"
#include "ui/menus/garage_tiles.h"
#include "ui/popups/popup_service_base.h"

namespace ui::popups {

// The addresses the notices open.
inline constexpr const char* kTermsUrl = "https://blockdrift.example/terms";
inline constexpr const char* kStoreUrl = "https://blockdrift.example/store";

// Invites the player to log in with the social network.
class PopupFacebook : public platform::engine::Component {
 public:
  // Weak, like the other widget references here, because the engine owns the button; test
  // IsAlive() before use.
  platform::engine::WeakRef<platform::ui::UIButton> loginBt;
};

class PopupFacebookService : public BasicPopupService<IPopupFacebookService> {
 public:
  PopupFacebookService();
  // Handles both the successful and the failed login event, so it must not assume that the player
  // is logged in.
  void OnLoginEnded() { HidePopup(); }

 protected:
  // The name follows _firstTime, which ReadArgs sets, so the arguments have to be read before the
  // name is asked for. The two names select different popups for the first and the later
  // invitations.
  std::string PopupName() const override { return _firstTime ? "FacebookPopup" : "FacebookPopup2"; }
  void ReadArgs(const PopupArgs& args) override;
  void SetPopup(platform::ui::Popup& popup) override;

 private:
  bool _firstTime = true;
  platform::engine::Subscriptions subscriptions_;
};

// Asks the player to accept the terms; acceptance gives the push consent.
class PopupPolicy : public platform::engine::Component {
 public:
  platform::engine::WeakRef<platform::ui::UIButton> okButton;
  platform::engine::WeakRef<platform::ui::Button> termsButton;
};

class PopupPolicyService : public BasicPopupService<IPopupPolicyService> {
 public:
  static constexpr const char* kPopupName = "PolicyPopup";
  // Overridden to take the terms button's listener off before the base hides the popup.
  void HidePopup() override;

 protected:
  std::string PopupName() const override { return kPopupName; }
  // The terms popup takes no arguments, so there is nothing to store.
  void ReadArgs(const PopupArgs&) override {}
  void SetPopup(platform::ui::Popup& popup) override;

 private:
  void Accept();
  bool _shown = false;
};

// This build is no longer served: the button opens the store page.
class PopupNewVersion : public platform::engine::Component {
 public:
  platform::engine::WeakRef<platform::ui::UIButton> marketLinkBt;
};

class PopupNewVersionService : public BasicPopupService<IPopupNewVersionService> {
 public:
  static constexpr const char* kPopupName = "PopupNewVersion";

 protected:
  std::string PopupName() const override { return kPopupName; }
  void ReadArgs(const PopupArgs&) override {}
  void SetPopup(platform::ui::Popup& popup) override;
};

// A car's blueprints filling towards its next grade, over the chest reveal.
class PopupBlueprintInfo : public platform::engine::Component {
 public:
  platform::engine::WeakRef<platform::ui::ProgressBar> progressor;
  platform::engine::WeakRef<platform::ui::Label> carNameText, currentBlueprintText, blueprintCountText;
  platform::engine::WeakRef<ui::menus::CarGarageItem> carGarageItem;
};

class PopupBlueprintInfoService : public BasicPopupService<IPopupBlueprintInfoService> {
 public:
  static constexpr const char* kPopupName = "PopupBlueprintInfo";
  PopupBlueprintInfoService();
  void Dispose() override;
  // Closes this popup when the player moves on to the next reward, so it does not stay over the
  // next card.
  void OnNextRewardClick() { HidePopup(); }

  int _id = 0;
  int _amount = 0;
  // Shared with the rest of the game, not a private copy: the blueprint count and state changed by
  // SetValue are seen by every holder of this car. Set in BeforeShow, and null when the id is
  // unknown.
  std::shared_ptr<ui::menus::CarData> _carData;
  // Two stages of one animation: _helpRoutine is the initial delay, and when it ends it starts
  // _setValueRoutine. Stopping only the first does not end a fill that is already running.
  std::shared_ptr<core::CoroutineTask> _setValueRoutine, _helpRoutine;

 protected:
  std::string PopupName() const override { return kPopupName; }
  void ReadArgs(const PopupArgs& args) override;
  bool BeforeShow() override;
  void SetPopup(platform::ui::Popup& popup) override;
  void StopTasks() override;

 private:
  // Static because a coroutine outlives the call that starts it: the raw pointer is usable only
  // while the token passed with it has not expired.
  static platform::engine::Routine SetValue(PopupBlueprintInfoService* self, std::weak_ptr<const void> life);
  platform::engine::Subscriptions subscriptions_;
};

// Speeds a material's fitting up for a rewarded ad.
class PopupGarageAds : public platform::engine::Component {
 public:
  platform::engine::WeakRef<platform::ui::Image> materialImage, rarityImage;
  platform::engine::WeakRef<platform::ui::Label> time;
  platform::engine::WeakRef<platform::ui::UIButton> speedUpBt;
};

class PopupGarageAdsService : public BasicPopupService<IPopupGarageAdsService> {
 public:
  static constexpr const char* kPopupName = "PopupGarageAds";
  using Dependencies = core::Inject<services::ICharacterService>;
  explicit PopupGarageAdsService(std::shared_ptr<services::ICharacterService> characterService)
      : _characterService(std::move(characterService)) {}

  // May be null; the speed-up then skips the attribute refresh but still closes the popup.
  std::shared_ptr<services::ICharacterService> _characterService;
  // Filled from the arguments in a fixed order: time left, slot, car, material icon, rarity.
  // Callers must pass them in that order, as they are told apart by position alone.
  int _timeLeft = 0, _slotId = 0, _carId = 0, _materialImgId = 0, _materialRarityId = 0;
  // The running countdown. It is stopped both when a new showing is prepared and in StopTasks, so
  // two countdowns do not compete for one label.
  std::shared_ptr<core::CoroutineTask> _task;

 protected:
  std::string PopupName() const override { return kPopupName; }
  void ReadArgs(const PopupArgs& args) override;
  bool BeforeShow() override;
  void SetPopup(platform::ui::Popup& popup) override;
  void StopTasks() override;

 private:
  // The time is passed by value and counted down in the coroutine's own copy, so a later ReadArgs
  // that rewrites _timeLeft does not disturb a running countdown.
  static platform::engine::Routine Countdown(PopupGarageAdsService* self, std::weak_ptr<const void> life, int timeLeft);
  void SpeedUp();
};

}  // namespace ui::popups
