/*
 * Fills and wires five popups: the wait for energy, a confirmation or notice, VIP time, a
 * leaderboard result and a lack of storage space. SetPopup works from the fields that ReadArgs
 * filled, writing labels and hooking up buttons through the view and skipping parts that are not
 * alive. Button handlers send requests through IPopupGameServer, and the replies report to
 * analytics, refresh the character's attributes or raise an event. Late work that uses the
 * service, such as a countdown, an ad or a reply, holds a weak lifetime token and checks it first.
 */
#include "ui/popups/popup_notices.h"

#include <chrono>
#include <cmath>

#include "core/common_controller.h"
#include "core/coroutine_controller.h"
#include "core/event_controller.h"
#include "core/event_message.h"
#include "core/localization_controller.h"
#include "core/player_prefs_helper.h"
#include "core/wall_clock.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "server_api/user_attributes.h"
#include "services/analytic_core.h"
#include "ui/menus/ui_leaderboard_top_behaviour.h"
#include "ui/popups/popup_args.h"
#include "ui/popups/popup_game_server.h"
#include "ui/popups/popup_text.h"

namespace ui::popups {

namespace pe = platform::engine;
namespace pu = platform::ui;
using core::LocalizationController;

namespace {
services::AnalyticCore* Analytics() { return services::AnalyticCore::Instance(); }
// Takes the field by reference so that the owner's pointer is cleared too; an empty one is
// accepted, and a second stop does nothing.
void Stop(std::shared_ptr<core::CoroutineTask>& task) {
  if (task) task->Stop();
  task = nullptr;
}
}  // namespace

// No energy.

void PopupNoEnergyService::SetPopup(pu::Popup& popup) {
  // Waiting for the next point costs nothing: a tap beside the panel leaves.
  HideOnOverlayAfterShow(popup);
  // The timestamp must be in place before the countdown starts, since each pass computes its
  // target from it. Missing attributes count as 0.
  auto attrs = _characterService ? _characterService->AllAttrs() : nullptr;
  _remainingTime = attrs ? attrs->energyTS() : 0;
  _timerRoutine = core::CoroutineController::StartCoroutine(Countdown(Lifetime()));
  if (auto* v = View<PopupNoEnergy>()) {
    // Assigned, not added, so a repeated setup still leaves one handler per button.
    if (v->adButton.IsAlive()) v->adButton->OnClick.Action = [this] { WatchAd(); };
    if (v->hardButton.IsAlive()) v->hardButton->OnClick.Action = [this] { BuyWithHard(); };
  }
}

void PopupNoEnergyService::StopTasks() { Stop(_timerRoutine); }

pe::Routine PopupNoEnergyService::Countdown(std::weak_ptr<const void> life) {
  while (!life.expired()) {
    using namespace std::chrono;
    const double target = static_cast<double>(_remainingTime) + IPopupGameServer::Current().UserEnergyRestore();
    const double now = duration<double>(core::WallClock::Now().time_since_epoch()).count();
    const double span = target - now;
    if (auto* v = View<PopupNoEnergy>())
      if (v->timeText.IsAlive()) v->timeText->SetText(FormatHms(static_cast<std::int64_t>(span)));
    // The seconds part of the span, not its total: -0.5 s still reads 0.
    if (static_cast<std::int64_t>(std::trunc(span)) % 60 < 0) {
      HidePopup();
      // The stored attributes predate the new point, so they are asked for again.
      if (_characterService) _characterService->GetAllUserAttrs(false);
      co_return;
    }
    co_await pe::WaitForSecondsRealtime{1.0f};
  }
}

void PopupNoEnergyService::WatchAd() {
  auto* common = core::CommonController::Instance();
  if (!common) return;
  // The ad can end long after the tap, so the token is checked before this is used.
  common->ShowRewardedAd([life = Lifetime(), this] {
    if (life.expired()) return;
    if (auto* a = Analytics()) a->CastAdShown("rewarded", "");
    // The reply captures nothing of the service, so it may arrive after the service is gone; the
    // popup hides below without waiting for it.
    IPopupGameServer::Current().EnergyRestoreAds([](const std::string& code) {
      if (auto* a = Analytics()) a->CastEnergyRestore("restoreAd", 1, 0, 0);
      // The menu lets a race start on this; a refused restore must not.
      if (code == "ok") core::EventController::Invoke(core::EventMessage::AdEnergy);
    });
    HidePopup();
  });
}

// Switches both buttons together, so that no ad can be started while a hard-currency purchase
// awaits its answer.
void PopupNoEnergyService::SetButtonsInteractable(bool on) {
  if (auto* v = View<PopupNoEnergy>())
    for (auto* b : {&v->adButton, &v->hardButton})
      if (b->IsAlive()) (*b)->SetInteractable(on);
}

void PopupNoEnergyService::BuyWithHard() {
  // One purchase per tap: nothing more to press until the answer.
  SetButtonsInteractable(false);
  // "ok" and "notEnoughHardMoney" close the popup; any other code leaves it open with the buttons
  // working again, so the player can retry.
  const bool sent = IPopupGameServer::Current().EnergyRestoreHard([life = Lifetime(), this](const std::string& code) {
    if (life.expired()) return;
    SetButtonsInteractable(true);
    if (code == "ok") {
      if (auto* a = Analytics()) a->CastEnergyRestore("restoreHard", 1, IPopupGameServer::Current().EnergyPrice(), 0);
      if (_characterService) _characterService->GetAllUserAttrs(false);
      HidePopup();
    } else if (code == "notEnoughHardMoney") {
      core::EventController::Invoke(core::EventMessage::NotEnoughHard);
      HidePopup();
    }
  });
  // An unsent request brings no callback, so without this the buttons would stay disabled.
  if (!sent) SetButtonsInteractable(true);
}

// Confirmation.

void PopupConfirmAction::SetNotifConfig() {
  // Leaves okBt as the only button, since a notice has nothing to confirm.
  if (confirmButton.IsAlive()) confirmButton->GetGameObject()->SetActive(false);
  if (noBt.IsAlive()) noBt->GetGameObject()->SetActive(false);
  if (okBt.IsAlive()) okBt->GetGameObject()->SetActive(true);
}

// What the number means depends on the id: it goes to ExchangeCurrency for CURRENCY_EXCHANGE and
// is a count of days for VIP_BUY; the notices ignore it.
void PopupConfirmActionService::ReadArgs(const PopupArgs& args) {
  _id = StringArg(args, 0);
  _value = ValueArg<int>(args, 1);
}

// Chooses texts and handlers by id. Two ids get a confirm action, three are notices with only the
// OK button, and an unknown id leaves the layout as it is.
void PopupConfirmActionService::SetPopup(pu::Popup&) {
  PopupConfirmAction* v = View<PopupConfirmAction>();
  if (!v) return;
  auto texts = [v](const std::string& title, const std::string& body) {
    if (v->titleText.IsAlive()) v->titleText->SetText(title);
    if (v->bodyText.IsAlive()) v->bodyText->SetText(body);
  };
  auto onConfirm = [v](std::function<void()> action) {
    if (v->confirmButton.IsAlive()) v->confirmButton->OnClick.Action = std::move(action);
  };
  auto onOk = [v](std::function<void()> action) {
    if (v->okBt.IsAlive()) v->okBt->OnClick.Action = std::move(action);
  };
  // Copied so that a handler keeps the value it was shown with, even if a later ReadArgs
  // overwrites the field.
  const int value = _value;
  if (_id == "CURRENCY_EXCHANGE") {
    texts(LocalizationController::GetString("EXCHANGE"), LocalizationController::GetString("EXCHANGE_WARNING"));
    onConfirm([this, value] {
      HidePopup();
      if (_shopService) _shopService->ExchangeCurrency(value);
    });
  } else if (_id == "VIP_BUY") {
    // GetCase turns the number into the suffix of a DAY_CASE_ key, so the word for days agrees
    // with the count. The warning takes the number as {0} and the word as {1}.
    const std::string days =
        LocalizationController::GetString("DAY_CASE_" + std::to_string(ui::menus::UiLeaderboardTopBehaviour::GetCase(value)));
    texts(LocalizationController::GetString("PREMIUM_TITLE"),
          FormatIndexed(LocalizationController::GetString("PREMIUM_WARNING"), {std::to_string(value), days}));
    onConfirm([this, value] {
      HidePopup();
      BuyVip(value);
    });
  } else if (_id == "installInProgress" || _id == "upgradeInProgress" || _id == "NOT_ENOUGH_HARD") {
    if (_id == "installInProgress")
      texts(LocalizationController::GetString("WARNING"), LocalizationController::GetString("INSTALL_IN_PROGRESS"));
    else if (_id == "upgradeInProgress")
      texts(LocalizationController::GetString("UPGRADE_IN_PROGRESS_WARNING"),
            LocalizationController::GetString("UPGRADE_IN_PROGRESS"));
    else
      texts(LocalizationController::GetString("NOT_ENOUGH_HARD_TITLE"), LocalizationController::GetString("NOT_ENOUGH_HARD"));
    v->SetNotifConfig();
    // Taken as a flag now, because _id may belong to another request by the time the button is
    // tapped. Only this notice raises the event after closing.
    const bool askShop = _id == "NOT_ENOUGH_HARD";
    onOk([this, askShop] {
      HidePopup();
      if (askShop) core::EventController::Invoke(core::EventMessage::NotEnoughHard);
    });
  }
}

// Runs after the popup has been told to hide, so the answer shows elsewhere: success refreshes the
// attributes, too little hard currency raises an event. The reported cost is days times the price,
// for example 7 days at 50 give 350.
void PopupConfirmActionService::BuyVip(int days) {
  IPopupGameServer::Current().VipBuy(days, [life = Lifetime(), this, days](const std::string& code, std::int32_t) {
    if (life.expired()) return;
    if (code == "ok") {
      if (auto* a = Analytics()) a->CastShopBuy("vip", days, "", days * IPopupGameServer::Current().VipPrice(), 0);
      if (_characterService) _characterService->GetAllUserAttrs(false);
    } else if (code == "notEnoughHardMoney") {
      core::EventController::Invoke(core::EventMessage::NotEnoughHard);
    }
  });
}

// VIP.

void PopupPremiumService::ReadArgs(const PopupArgs& args) { _fromMarket = ValueArg<bool>(args, 0); }

void PopupPremiumService::StopTimer() { Stop(_timerRoutine); }

void PopupPremiumService::SetPopup(pu::Popup& popup) {
  // Ties the countdown to the popup's own hide, so it also stops when the popup closes without
  // going through HidePopup.
  popup.OnHideStarted = [life = Lifetime(), this] {
    if (!life.expired()) StopTimer();
  };
  // Nothing to do here but read: a tap beside the panel leaves.
  HideOnOverlayAfterShow(popup);
  PopupPremium* v = View<PopupPremium>();
  if (v && v->vipEnergy.IsAlive())
    v->vipEnergy->SetText(FormatIndexed("+{0}", {std::to_string(IPopupGameServer::Current().VipEnergy())}));
  // A repeated setup must not leave an earlier countdown writing to the same label.
  StopTimer();
  // The countdown runs only for the slot variant with time left. With none left that variant hides
  // its timer at once; the market variant's timer is not touched in either case.
  const int left = _characterService ? _characterService->VipTimeLeft() : 0;
  if (left > 0) {
    if (!_fromMarket) _timerRoutine = core::CoroutineController::StartCoroutine(Countdown(Lifetime()), "TimeUpdateRoutine");
    return;
  }
  if (!_fromMarket && v && v->timerGO.IsAlive()) v->timerGO->SetActive(false);
}

std::string PopupPremiumService::DaysPostfix(int n) {
  return LocalizationController::GetString("DAY_CASE_" + std::to_string(ui::menus::UiLeaderboardTopBehaviour::GetCase(n)));
}

std::string PopupPremiumService::HoursPostfix(int n) {
  return LocalizationController::GetString("HOUR_CASE_" + std::to_string(ui::menus::UiLeaderboardTopBehaviour::GetCase(n)));
}

// Above 24 hours the text counts days, from one hour up it counts hours, and below that it shows
// minutes and seconds. Days and hours are whole units plus one, so a started unit counts in full:
// 90000 s gives 90000 / 86400 + 1 = 2 days, and 5400 s gives 2 hours. 125 s reads "2:05" with a
// trailing space.
std::string PopupPremiumService::TimeLeftText(int seconds) {
  const double hours = seconds / 3600.0;
  if (hours > 24) {
    const int n = seconds / 86400 + 1;
    return std::to_string(n) + " " + DaysPostfix(n);
  }
  // Exactly one hour reads as the hours above it, like every other whole hour.
  if (hours >= 1) {
    const int n = static_cast<int>(std::floor(hours)) + 1;
    return std::to_string(n) + " " + HoursPostfix(n);
  }
  // The sign is dropped, so -5 reads as 0:05 instead of printing a negative part.
  const int s = seconds < 0 ? -seconds : seconds;
  char out[16];
  std::snprintf(out, sizeof out, "%d:%02d ", s / 60, s % 60);
  return out;
}

// Unlike the energy countdown, this one does not end itself when the time runs out. It hides the
// timer and goes on, so VIP time added meanwhile brings the timer back.
pe::Routine PopupPremiumService::Countdown(std::weak_ptr<const void> life) {
  while (!life.expired()) {
    // The character service keeps the time left against UTC, so it is the span itself.
    const int left = _characterService ? _characterService->VipTimeLeft() : 0;
    PopupPremium* v = View<PopupPremium>();
    if (v && v->timerGO.IsAlive()) v->timerGO->SetActive(left > 0);
    const std::string text = TimeLeftText(left);
    if (v && v->vipTimeRemaining.IsAlive()) v->vipTimeRemaining->SetText(text);
    pe::Log::Error("VIP time left: " + text + " (days " + std::to_string(left / 86400) + ", hours " +
                   std::to_string(left / 3600 % 24) + ", minutes " + std::to_string(left / 60 % 60) + ")");
    co_await pe::WaitForSecondsRealtime{1.0f};
  }
}

// Hides only a popup that is active, but drops the reference in either case, so a second call does
// nothing.
void PopupPremiumService::HidePopup() {
  if (_popup.IsAlive() && _popup->GetGameObject()->ActiveInHierarchy()) {
    StopTimer();
    _popup->Hide();
  }
  _popup = nullptr;
}

// Tournament result.

void PopupTournamentResultService::ShowPopup(const PopupArgs& args) {
  if (!IsOpen()) {
    ShowNow(args);
    return;
  }
  // Free of the soft restart's stop, like the result it announces.
  core::CoroutineController::StartFreeCoroutine(WaitThenShow(this, Lifetime(), args));
}

// Static, with the arguments by value: the coroutine outlives the ShowPopup call, so its frame
// must own what it reads. The bare self pointer is valid only while life has not expired.
pe::Routine PopupTournamentResultService::WaitThenShow(PopupTournamentResultService* self,
                                                       std::weak_ptr<const void> life, PopupArgs args) {
  // Expiry is tested first, so self is not touched once the service is gone.
  auto gone = [self, life] { return life.expired() || !self->IsOpen(); };
  co_await pe::WaitUntil{gone};
  // The wait ends for either reason, so the two are told apart here.
  if (life.expired()) co_return;
  // ShowNow has already logged the bad arguments, and no caller is left waiting for the exception.
  try {
    self->ShowNow(args);
  } catch (const std::bad_any_cast&) {
  }
}

void PopupTournamentResultService::ShowNow(const PopupArgs& args) {
  try {
    // Read before anything else, because PopupName picks the layout by _topTen.
    ReadArgs(args);
  } catch (const std::bad_any_cast&) {
    pe::Log::Error("PopupTournamentResult: arguments of the wrong type; nothing shown");
    // Leaves before the preferences are touched, so a call with wrong arguments does not clear the
    // stored result.
    throw;
  }
  _popup = pe::WeakRef<pu::Popup>(pu::Popup::GetPopup(PopupName()));
  if (!_popup.IsAlive()) pe::Log::Error("PopupTournamentResult: no popup " + PopupName());
  else SetPopup(*_popup);
  // Cleared even when nothing showed, so the result is not announced at every start.
  core::PlayerPrefsHelper::SetInt("lbType", 99);
  core::PlayerPrefsHelper::SetInt("lbPlace", 0);
  // Comes last, so the labels and hide handlers are in place when the popup appears.
  if (_popup.IsAlive()) _popup->Show();
}

void PopupTournamentResultService::ReadArgs(const PopupArgs& args) {
  _topTen = ValueArg<bool>(args, 0);
  _place = ValueArg<int>(args, 1);
  _period = StringArg(args, 2);
}

void PopupTournamentResultService::SetPopup(pu::Popup& popup) {
  if (auto* v = View<PopupTournamentResult>()) {
    if (v->resultText.IsAlive())
      v->resultText->SetText(FormatIndexed(LocalizationController::GetString("POPUP_LEADERBOARD_TITLE"),
                                           {std::to_string(_place), _period}));
    if (v->placeText.IsAlive()) v->placeText->SetText(std::to_string(_place));
  }
  HideOnOverlayAfterShow(popup);
  RaisePopupClosedOnHide(popup);
}

void PopupTournamentResultService::HidePopup() {
  // Written before the base hides the popup, so code that runs on the hide already reads 1.
  core::PlayerPrefsHelper::SetInt("FBPopup", 1);
  BasicPopupService::HidePopup();
}

// No space for the settings.

void PopupNoSpaceService::ReadArgs(const PopupArgs& args) { _onRetry = ValueArg<std::function<void()>>(args, 0); }

void PopupNoSpaceService::SetPopup(pu::Popup&) {
  PopupNoSpace* v = View<PopupNoSpace>();
  if (!v) return;
  if (v->titleText.IsAlive()) v->titleText->SetText(LocalizationController::GetString("NO_SPACE_TITLE"));
  if (v->bodyText.IsAlive()) v->bodyText->SetText(LocalizationController::GetString("NO_SPACE"));
  if (v->buttonText.IsAlive()) v->buttonText->SetText(LocalizationController::GetString("BTN_RETRY"));
  // Replaces the action of an earlier show, so the button retries only for the latest caller.
  if (v->retryButton.IsAlive()) v->retryButton->OnClick.Action = _onRetry;
}

}  // namespace ui::popups
