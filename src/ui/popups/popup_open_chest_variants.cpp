/*
 * Runs the popups that show a closed chest first and reveal its rewards after the player acts.
 * SetPopup fills the view through PreInit and binds the buttons; the view's Init starts the
 * inherited reveal once the rewards are known. The full-slot service gets them from the server on
 * a purchase, the consolation service after a rewarded ad, and the level service already holds
 * them from its arguments. Server and ad callbacks can come late, so they check the service's
 * lifetime before using it, and the view is looked up again at that point.
 */
#include "ui/popups/popup_open_chest_variants.h"

#include <cmath>

#include "core/common_controller.h"
#include "core/coroutine_controller.h"
#include "core/event_controller.h"
#include "core/event_message.h"
#include "core/localization_controller.h"
#include "platform/engine/log.h"
#include "services/analytic_core.h"
#include "ui/menus/main_scene_manager.h"
#include "ui/popups/popup_args.h"
#include "ui/popups/popup_game_server.h"

namespace ui::popups {

namespace pe = platform::engine;
namespace pu = platform::ui;
using server_api::BaseReward;
using ui::menus::MainSceneManager;

namespace {
services::AnalyticCore* Analytics() { return services::AnalyticCore::Instance(); }

// Shows the start button again and hands over to the queue.
void SetRevealHooks(pu::Popup& popup) {
  popup.OnHideFinished = [] {
    MainSceneManager::SetStartButtonActive(true);
    core::EventController::Invoke(core::EventMessage::OnPopupClosed);
  };
}

// The closed chest can be left (declined) from the start, as the reveal after it.
void BindCloseNow(PopupOpenChestCommon* view) {
  if (view) view->BindClose();
}

void SetButtonsShown(PopupOpenChestCommon* view, bool shown) {
  // The view is null when the popup has gone before a server reply, so callers can pass the
  // lookup's result unchecked.
  if (view && view->buttonsContainer.IsAlive()) view->buttonsContainer->SetActive(shown);
}

// Gives the menu its start button back as a showing reveal hides.
void HideGivingBackStart(pe::WeakRef<pu::Popup>& popup) {
  if (popup.IsAlive() && popup->GetGameObject()->ActiveInHierarchy()) {
    MainSceneManager::SetStartButtonActive(true);
    popup->Hide();
  }
  // The reference is the service's own _popup, so clearing it makes IsOpen false at once while the
  // instance finishes its hide.
  popup = nullptr;
}
}  // namespace

int ChestOpenPrice(const server_api::TrelkTableChestsItem& row) {
  // Dividing by 60.0 keeps the fraction and ceil charges it as a whole unit: an unlockTime of 90
  // at a unit price of 3 gives 1.5 * 3 = 4.5, so 5. Integer division would give 3. A zero
  // unlockTime costs 0.
  return static_cast<int>(std::ceil(row.unlockTime / 60.0 * IPopupGameServer::Current().ChestUnlockPrice()));
}

void PopupOpenChestVariant::PreInit(const server_api::TrelkTableChestsItem& tableChest) {
  if (_chestNameText.IsAlive()) _chestNameText->SetText(core::LocalizationController::GetString(tableChest.nameID));
  CreateChestModel(tableChest.imageID, _chestContainer.Get());
}

void PopupOpenChestVariant::Init(std::vector<BaseReward> chestRewards, int softMoney, int hardMoney) {
  // StartRewards connects the event listener, so it has to run before the trigger starts the
  // animation whose events drive the reveal. The chest model is already there from PreInit.
  StartRewards(std::move(chestRewards), softMoney, hardMoney);
  if (_anim.IsAlive()) _anim->SetTrigger("Open");
}

void PopupOpenChestFull::PreInit(const server_api::TrelkTableChestsItem& tableChest) {
  PopupOpenChestVariant::PreInit(tableChest);
  openPrice = ChestOpenPrice(tableChest);
  if (_hardMoneyText.IsAlive()) _hardMoneyText->SetText(std::to_string(openPrice));
}

void PopupOpenChestLevel::PreInit(const server_api::TrelkTableChestsItem& tableChest) {
  // The level chest shows its id text as it stands.
  if (_chestNameText.IsAlive()) _chestNameText->SetText(tableChest.stringID);
  CreateChestModel(tableChest.imageID, _chestContainer.Get());
}

void PopupOpenChestLevel::Init(std::vector<BaseReward> chestRewards, int softMoney, int hardMoney) {
  PopupOpenChestVariant::Init(std::move(chestRewards), softMoney, hardMoney);
  // Reads _chestRewards, which the call above fills, so the order matters.
  CreateBlueprintDictionary();
}

// Full-slot chest.

void PopupOpenChestFullService::ReadArgs(const PopupArgs& args) {
  _tableChest = RecordArg<server_api::TrelkTableChestsItem>(args, 0);
}

void PopupOpenChestFullService::SetPopup(pu::Popup& popup) {
  MainSceneManager::SetStartButtonActive(false);
  auto* view = View<PopupOpenChestFull>();
  if (view && _tableChest) view->PreInit(*_tableChest);
  if (view && view->buyBt.IsAlive()) view->buyBt->OnPress.Action = [this] { Buy(); };
  BindCloseNow(view);
  SetRevealHooks(popup);
}

void PopupOpenChestFullService::Buy() {
  // Hidden while the request is pending, so a second press cannot send another. They return on any
  // code but "ok"; on success they stay hidden for the reveal.
  SetButtonsShown(View<PopupOpenChestFull>(), false);
  auto life = this->Lifetime();
  IPopupGameServer::Current().ChestOpenTemp(
      [this, life](const std::string& code, std::int32_t hard, std::int32_t soft, const std::vector<BaseReward>& rewards) {
        if (life.expired()) return;
        auto* view = View<PopupOpenChestFull>();
        if (code != "ok") {
          SetButtonsShown(view, true);
          // Lack of money is an expected answer and is not logged as an error.
          if (code != "notEnoughMoney") pe::Log::Error("ChestOpenTemp default : case = " + code);
          return;
        }
        if (_tableChest)
          if (auto* a = Analytics())
            a->CastChestUnlock("boostHard", _tableChest->id, _tableChest->stringID, ChestOpenPrice(*_tableChest), 0);
        _chestReward = rewards;
        // The reply carries hard before soft, while Init takes soft before hard. Both are
        // integers, so the compiler would not catch a swap.
        _rewardSoftMoney = soft;
        _rewardHardMoney = hard;
        if (view) view->Init(_chestReward, _rewardSoftMoney, _rewardHardMoney);
      });
}

void PopupOpenChestFullService::HidePopup() { HideGivingBackStart(_popup); }

// Level chest.

void PopupOpenChestLevelService::ShowPopup(const PopupArgs& args) {
  // Repeats the base's check so that a dropped show does not schedule another delayed hide of the
  // start button.
  if (IsOpen()) return;
  BasicPopupService::ShowPopup(args);
  // The start button goes a moment later, and only while this popup is open:
  // a reveal that never opened or already closed must not leave the menu without it.
  auto life = this->Lifetime();
  core::CoroutineController::WaitForSeconds(
      [this, life] {
        if (!life.expired() && IsOpen()) MainSceneManager::SetStartButtonActive(false);
      },
      kStartButtonDelay);
}

void PopupOpenChestLevelService::ReadArgs(const PopupArgs& args) {
  _tableChest = RecordArg<server_api::TrelkTableChestsItem>(args, 0);
  auto reward = RecordArg<services::ChestContentsRewardForLevel>(args, 1);
  // Without the level record the reveal starts with no items and zero money.
  _chestReward = reward ? reward->rewards : std::vector<BaseReward>{};
  _rewardSoftMoney = reward ? reward->softMoney : 0;
  _rewardHardMoney = reward ? reward->hardMoney : 0;
}

void PopupOpenChestLevelService::SetPopup(pu::Popup& popup) {
  auto* view = View<PopupOpenChestLevel>();
  if (view && _tableChest) view->PreInit(*_tableChest);
  if (view && view->openBt.IsAlive())
    view->openBt->OnPress.Action = [this] {
      auto* v = View<PopupOpenChestLevel>();
      if (!v) return;
      // No server call is needed here. Hiding the buttons keeps a second press from restarting the
      // reveal from its first card.
      SetButtonsShown(v, false);
      v->Init(_chestReward, _rewardSoftMoney, _rewardHardMoney);
    };
  BindCloseNow(view);
  SetRevealHooks(popup);
}

void PopupOpenChestLevelService::HidePopup() { HideGivingBackStart(_popup); }

// Consolation chest.

void PopupOpenChestConsolationService::ReadArgs(const PopupArgs& args) {
  _tableChest = RecordArg<server_api::TrelkTableChestsItem>(args, 0);
}

void PopupOpenChestConsolationService::SetPopup(pu::Popup& popup) {
  MainSceneManager::SetStartButtonActive(false);
  auto* view = View<PopupOpenChestConsolation>();
  if (view && _tableChest) view->PreInit(*_tableChest);
  auto life = this->Lifetime();
  if (view && view->buyBt.IsAlive())
    view->buyBt->OnPress.Action = [this, life] {
      auto* common = core::CommonController::Instance();
      if (!common) return;
      // The buttons stay up while the ad runs; OnAdRewarded hides them once this callback arrives.
      common->ShowRewardedAd([this, life] {
        if (!life.expired()) OnAdRewarded();
      });
    };
  BindCloseNow(view);
  SetRevealHooks(popup);
}

void PopupOpenChestConsolationService::OnAdRewarded() {
  // Reported before the server is asked, so the ad counts even when opening the chest is then
  // refused.
  if (auto* a = Analytics()) a->CastAdShown("rewarded", "");
  SetButtonsShown(View<PopupOpenChestConsolation>(), false);
  auto life = this->Lifetime();
  IPopupGameServer::Current().ChestOpenLose(
      [this, life](const std::string& code, std::int32_t hard, std::int32_t soft, const std::vector<BaseReward>& rewards) {
        if (life.expired()) return;
        auto* view = View<PopupOpenChestConsolation>();
        if (code != "ok") {
          pe::Log::Error("ChestOpenLose: " + code);
          SetButtonsShown(view, true);
          return;
        }
        if (_tableChest)
          if (auto* a = Analytics()) a->CastChestUnlock("boostAd", _tableChest->id, _tableChest->stringID, 0, 0);
        _chestReward = rewards;
        _rewardSoftMoney = soft;
        _rewardHardMoney = hard;
        if (view) view->Init(_chestReward, _rewardSoftMoney, _rewardHardMoney);
      });
}

void PopupOpenChestConsolationService::HidePopup() {
  // The start button is not touched here; it comes back through the OnHideFinished hook set in
  // SetPopup.
  if (_popup.IsAlive() && _popup->GetGameObject()->ActiveInHierarchy()) _popup->Hide();
  _popup = nullptr;
}

}  // namespace ui::popups
