/*
 * Implements five popup services: social login, terms consent, new version, blueprint progress and
 * garage speed-up. Where a popup takes arguments, ReadArgs stores them, BeforeShow may refuse to
 * show it, and SetPopup then fills the view and wires its buttons, so each step relies on the one
 * before. Work that outlasts a call, such as coroutines, ad callbacks and server replies, carries
 * a Lifetime() token beside the raw service pointer and tests it before touching the service.
 * Views and widgets are tested at each use, because they can disappear independently of the
 * service.
 */
#include "ui/popups/popup_consent.h"

#include "core/common_controller.h"
#include "core/coroutine_controller.h"
#include "core/event_controller.h"
#include "core/event_message.h"
#include "core/game_controller.h"
#include "core/player_prefs_helper.h"
#include "platform/engine/log.h"
#include "platform/sdk/open_url.h"
#include "services/analytic_core.h"
#include "ui/menus/asset_storages.h"
#include "ui/popups/popup_args.h"
#include "ui/popups/popup_game_server.h"
#include "ui/popups/popup_text.h"

namespace ui::popups {

namespace pe = platform::engine;
namespace pu = platform::ui;

namespace {
services::AnalyticCore* Analytics() { return services::AnalyticCore::Instance(); }
// Takes the handle by reference and clears it, so a repeated call, or one for a task that never
// started, does nothing.
void Stop(std::shared_ptr<core::CoroutineTask>& task) {
  if (task) task->Stop();
  task = nullptr;
}
}  // namespace

// Social login prompt.

PopupFacebookService::PopupFacebookService() {
  // Success and failure share one handler because either outcome ends the prompt. The events are
  // heard from construction on, so a login begun elsewhere also reaches it.
  subscriptions_ += core::EventController::Listen<&PopupFacebookService::OnLoginEnded>(core::EventMessage::FbLoggedIn, this);
  subscriptions_ += core::EventController::Listen<&PopupFacebookService::OnLoginEnded>(core::EventMessage::OnFbLoginFailed, this);
}

void PopupFacebookService::ReadArgs(const PopupArgs& args) { _firstTime = ValueArg<bool>(args, 0); }

void PopupFacebookService::SetPopup(pu::Popup& popup) {
  // Recorded when the popup is set up, not when the player answers, so closing it without logging
  // in still leaves the mark.
  core::PlayerPrefsHelper::SetInt("FBPopup", 1);
  if (auto* v = View<PopupFacebook>())
    if (v->loginBt.IsAlive())
      v->loginBt->OnClick.Action = [this] {
        // The prompt is hidden before the login starts; without a CommonController it still closes
        // and no login is attempted.
        HidePopup();
        if (auto* common = core::CommonController::Instance()) common->FacebookLogin();
      };
  HideOnOverlayAfterShow(popup);
  RaisePopupClosedOnHide(popup);
}

// Terms consent.

void PopupPolicyService::SetPopup(pu::Popup& popup) {
  if (auto* v = View<PopupPolicy>()) {
    if (v->termsButton.IsAlive())
      v->termsButton->onClick.AddListener([] {
        if (auto* a = Analytics()) a->CastPolicyInteract("rules");
        platform::sdk::OpenUrl::Open(kTermsUrl);
      });
    if (v->okButton.IsAlive()) v->okButton->OnClick.Action = [this] { Accept(); };
  }
  RaisePopupClosedOnHide(popup);
  // Reported once the popup is on its way in (the base shows it next).
  pe::WeakRef<pu::Popup> p(&popup);
  // The callback holds a weak reference because it runs later, when the popup may already have
  // been destroyed; in that case nothing is reported.
  popup.OnShowStarted = [p] {
    if (p.IsAlive())
      if (auto* a = Analytics()) a->CastPolicyShown();
  };
}

// Runs when the player agrees. The choice is stored and consent passed to the push SDK before the
// user id is handed over, so the id never goes out ahead of the consent. The popup closes last.
void PopupPolicyService::Accept() {
  if (auto* a = Analytics()) a->CastPolicyInteract("approve");
  core::PlayerPrefsHelper::SetInt("policy", 1);
  platform::sdk::PushNotificationsSdk::ProvideUserConsent(true);
  const std::string id = std::to_string(IPopupGameServer::Current().UserId());
  pe::Log::Error("SetExternalUserId user id = " + id);
  platform::sdk::PushNotificationsSdk::SetExternalUserId(id);
  HidePopup();
}

void PopupPolicyService::HidePopup() {
  // AddListener adds to the handlers already on the button, whereas okButton's Action is simply
  // overwritten. Without this removal, a view shown a second time would report the tap and open
  // the terms twice.
  if (auto* v = View<PopupPolicy>())
    if (v->termsButton.IsAlive()) v->termsButton->onClick.RemoveAllListeners();
  BasicPopupService::HidePopup();
}

// New version.

void PopupNewVersionService::SetPopup(pu::Popup&) {
  // This build is no longer served: the store is the only way on, so the
  // notice stays (the one popup that cannot be left).
  if (auto* v = View<PopupNewVersion>())
    if (v->marketLinkBt.IsAlive()) v->marketLinkBt->OnClick.Action = [] { platform::sdk::OpenUrl::Open(kStoreUrl); };
}

// Blueprint progress.

PopupBlueprintInfoService::PopupBlueprintInfoService() {
  subscriptions_ += core::EventController::Listen<&PopupBlueprintInfoService::OnNextRewardClick>(core::EventMessage::OnNextRewardClick,
                                                                                   this);
}

void PopupBlueprintInfoService::Dispose() {
  subscriptions_.Clear();
}

void PopupBlueprintInfoService::ReadArgs(const PopupArgs& args) {
  _id = ValueArg<int>(args, 0);
  _amount = ValueArg<int>(args, 1);
}

// Finds the car for the id from ReadArgs and refuses to show the popup without it. SetPopup and
// SetValue dereference _carData with no test of their own, so they depend on this check.
bool PopupBlueprintInfoService::BeforeShow() {
  auto* game = core::GameController::Instance();
  _carData = game ? game->GetCarDataById(_id) : nullptr;
  if (!_carData) {
    pe::Log::Error("PopupBlueprintInfo: no car view model for car id " + std::to_string(_id) + "; not shown");
    return false;
  }
  return true;
}

void PopupBlueprintInfoService::SetPopup(pu::Popup& popup) {
  pe::Log::Error("SHOW POPUP");
  // It covers the reveal: a tap beside it lets the player on before the next card.
  HideOnOverlayAfterShow(popup);
  // Stops the fill as soon as hiding begins. The delayed start needs no handling here, because it
  // checks IsOpen() before it launches anything.
  popup.OnHideStarted = [life = Lifetime(), this] {
    if (!life.expired()) Stop(_setValueRoutine);
  };
  if (auto* v = View<PopupBlueprintInfo>()) {
    if (v->carGarageItem.IsAlive()) v->carGarageItem->Init(_carData, true);
    if (v->carNameText.IsAlive()) v->carNameText->SetText(_carData->name);
    if (v->blueprintCountText.IsAlive()) v->blueprintCountText->SetText(std::to_string(_carData->blueprintsForNextGrade));
    if (v->progressor.IsAlive()) {
      // The maximum is set before the value, so the starting fill is measured against this car's
      // requirement. The bar jumps to the old count, and SetValue later moves it to the new one.
      v->progressor->MaxValue = static_cast<float>(_carData->blueprintsForNextGrade);
      pe::Log::Info("InstantSetProgress = " + std::to_string(_carData->blueprintsCount));
      v->progressor->InstantSetValue(static_cast<float>(_carData->blueprintsCount));
    }
  }
  // The fill starts in two stages: 0.4 s here, then 0.3 s inside SetValue, so the bar begins to
  // move about 0.7 s after setup. The popup can close during the wait, hence the test before the
  // second task is started.
  _helpRoutine = core::CoroutineController::WaitForSeconds(
      [life = Lifetime(), this] {
        if (life.expired() || !IsOpen()) return;
        _setValueRoutine = core::CoroutineController::StartCoroutine(SetValue(this, Lifetime()), "PopupBlueprintSetValue");
      },
      0.4f, "HelpRoutine");
}

// Adds the new blueprints to the car and shows the change in steps. It is static and takes the
// service with its lifetime token, and the token is tested after each wait before self is used
// again.
pe::Routine PopupBlueprintInfoService::SetValue(PopupBlueprintInfoService* self, std::weak_ptr<const void> life) {
  co_await pe::WaitForSeconds{0.3f};
  if (life.expired()) co_return;
  // An own shared pointer keeps this car alive and unchanged across the waits, even if _carData is
  // replaced meanwhile.
  std::shared_ptr<ui::menus::CarData> car = self->_carData;
  const int value = car->blueprintsCount + self->_amount;
  pe::Log::Info("value = " + std::to_string(value));
  if (auto* v = self->View<PopupBlueprintInfo>()) {
    // The old count picks the effect. With 3 of 10 and 2 added, the bar moves to 5 and the text
    // follows after the second wait. With 12 of 10 the bar stays where it is and the text becomes
    // "14/" at once.
    if (car->blueprintsCount < car->blueprintsForNextGrade) {
      if (v->progressor.IsAlive()) v->progressor->SetValue(static_cast<float>(value));
    } else if (v->currentBlueprintText.IsAlive()) {
      v->currentBlueprintText->SetText(std::to_string(value) + "/");
    }
  }
  // Added only after the comparison above, which needs the old count. The later text reads the
  // updated count from the car, not the local value.
  car->blueprintsCount += self->_amount;
  co_await pe::WaitForSeconds{1.25f};
  if (life.expired()) co_return;
  // Only a car that was not available moves on, and other states are kept. This comes before
  // UpdateItem so that the tile is refreshed with the new state.
  if (car->state == ui::menus::CarState::NotAvailable) car->state = ui::menus::CarState::NotAssembled;
  // The view is fetched again because the popup may have lost it during the wait.
  if (auto* v = self->View<PopupBlueprintInfo>()) {
    if (v->currentBlueprintText.IsAlive()) v->currentBlueprintText->SetText(std::to_string(car->blueprintsCount) + "/");
    if (v->carGarageItem.IsAlive()) v->carGarageItem->UpdateItem();
  }
}

void PopupBlueprintInfoService::StopTasks() {
  Stop(_helpRoutine);
  Stop(_setValueRoutine);
}

// Garage speed-up.

void PopupGarageAdsService::ReadArgs(const PopupArgs& args) {
  // A request while open leaves the running countdown alone.
  _timeLeft = ValueArg<int>(args, 0);
  _slotId = ValueArg<int>(args, 1);
  _carId = ValueArg<int>(args, 2);
  _materialImgId = ValueArg<int>(args, 3);
  _materialRarityId = ValueArg<int>(args, 4);
}

bool PopupGarageAdsService::BeforeShow() {
  // SetPopup dereferences both lookups without testing them, so a missing icon or colour has to
  // stop the popup here.
  if (!ui::menus::MaterialsIconsStorageSO::Icon(_materialImgId) ||
      !ui::menus::GradeColorStorageSO::GradeColor(_materialRarityId)) {
    pe::Log::Error("PopupGarageAds: material icon " + std::to_string(_materialImgId) + " or grade " +
                   std::to_string(_materialRarityId) + " is not in the assets; not shown");
    return false;
  }
  // An earlier countdown is stopped before SetPopup overwrites its handle; otherwise it would keep
  // running and could hide the new popup.
  Stop(_task);
  return true;
}

void PopupGarageAdsService::SetPopup(pu::Popup& popup) {
  // The fitting goes on without the ad: a tap beside the panel leaves.
  HideOnOverlayAfterShow(popup);
  // Started before the view is tested, so the countdown runs and closes the popup even when there
  // is no view to fill.
  _task = core::CoroutineController::StartCoroutine(Countdown(this, Lifetime(), _timeLeft), "PartTick");
  auto* v = View<PopupGarageAds>();
  if (!v) return;
  if (v->speedUpBt.IsAlive()) v->speedUpBt->OnClick.Action = [this] { SpeedUp(); };
  if (v->materialImage.IsAlive())
    v->materialImage->SetSprite(*ui::menus::MaterialsIconsStorageSO::Icon(_materialImgId));
  if (v->rarityImage.IsAlive()) v->rarityImage->color = *ui::menus::GradeColorStorageSO::GradeColor(_materialRarityId);
}

// Shows the time left once a second and hides the popup at zero. From 3 it shows 3, 2 and 1, then
// closes after about three seconds. The loop condition runs after each wait, so self is not
// touched once the service is gone.
pe::Routine PopupGarageAdsService::Countdown(PopupGarageAdsService* self, std::weak_ptr<const void> life, int timeLeft) {
  while (!life.expired()) {
    // A time already past closes it too.
    if (timeLeft <= 0) {
      self->HidePopup();
      co_return;
    }
    if (auto* v = self->View<PopupGarageAds>())
      if (v->time.IsAlive()) v->time->SetText(FormatHms(timeLeft));
    --timeLeft;
    // Waits in real time, so a paused or slowed game clock does not hold up the countdown.
    co_await pe::WaitForSecondsRealtime{1.0f};
  }
}

void PopupGarageAdsService::StopTasks() { Stop(_task); }

// Chains two asynchronous steps: the ad, then the server request made from the ad's callback. The
// popup stays open until the server replies, so its countdown can still close it in between.
// Without a CommonController the tap does nothing.
void PopupGarageAdsService::SpeedUp() {
  auto* common = core::CommonController::Instance();
  if (!common) return;
  common->ShowRewardedAd([life = Lifetime(), this] {
    if (life.expired()) return;
    if (auto* a = Analytics()) a->CastAdShown("rewarded", "");
    IPopupGameServer::Current().CarBoostMaterialAds(_carId, _slotId, [life, this](const std::string&) {
      // Tested again because the service may have gone between the end of the ad and the reply.
      // The player's attributes are requested before the popup is hidden.
      if (life.expired()) return;
      if (_characterService) _characterService->GetAllUserAttrs(false);
      HidePopup();
    });
  });
}

}  // namespace ui::popups
