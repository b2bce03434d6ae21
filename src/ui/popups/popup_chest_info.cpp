/*
 * Shows one chest, either the player's own in a slot or a shop offer, and carries out its unlock,
 * boost, open and buy actions through the game server. ReadArgs picks the form from the first
 * argument; SetPopup has the view draw it and connects the buttons that form uses. After an unlock
 * or a boost, fresh user attributes are requested, and OnUpdateUserInfo then redraws the chest,
 * frees the buttons and, after a boost, opens it. Opening and buying end in the reveal popup.
 */
#include "ui/popups/popup_chest_info.h"

#include <algorithm>
#include <cmath>

#include "core/common_controller.h"
#include "core/coroutine_controller.h"
#include "core/event_controller.h"
#include "core/event_message.h"
#include "core/localization_controller.h"
#include "core/main_controller.h"
#include "core/player_prefs_helper.h"
#include "interfaces/ui/popups/i_popup_open_chest_common_service.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/routine.h"
#include "server_api/user_attributes.h"
#include "server_client/social_user_profile.h"
#include "services/analytic_core.h"
#include "ui/menus/asset_storages.h"
#include "ui/menus/avatar_manager.h"
#include "services/car_data.h"
#include "ui/menus/main_scene_manager.h"
#include "ui/popups/popup_args.h"
#include "ui/popups/popup_game_server.h"
#include "ui/popups/popup_text.h"

namespace ui::popups {

namespace pe = platform::engine;
namespace pu = platform::ui;
using server_api::BaseReward;

namespace {
void SetShown(const PopupChestInfo::Node& node, bool shown) {
  if (node.IsAlive()) node->SetActive(shown);
}
void SetText(const pe::WeakRef<pu::Label>& label, const std::string& text) {
  if (label.IsAlive()) label->SetText(text);
}
services::AnalyticCore* Analytics() { return services::AnalyticCore::Instance(); }
std::vector<int> ChestTimes() {
  auto* main = core::MainController::Instance();
  return main ? main->ChestsTime() : std::vector<int>{};
}
}  // namespace

// View.

int PopupChestInfo::SlotTimer() const {
  // The timers are fetched anew on each call; a slot outside the list reads as not unlocking.
  std::vector<int> times = ChestTimes();
  if (_slotInd < 0 || static_cast<std::size_t>(_slotInd) >= times.size()) return kNotUnlocking;
  return times[static_cast<std::size_t>(_slotInd)];
}

int PopupChestInfo::UnlockPrice() const {
  const int timer = SlotTimer();
  // The timer counts seconds, the table's unlockTime minutes, and both become hours. The product
  // is rounded up: at a price of 10 per hour, 5400 s left cost 15, while 5410 s give 15.03 and
  // cost 16.
  const double hours = timer > 0 ? timer / 3600.0 : _tableChest.unlockTime / 60.0;
  return static_cast<int>(std::ceil(hours * IPopupGameServer::Current().ChestUnlockPrice()));
}

void PopupChestInfo::Init(const std::optional<server_api::ChestItem>& userChest,
                          const server_api::TrelkTableChestsItem& tableChest, int slotInd) {
  // Init runs again on each refresh, so the last run's ticking routine must end before UpdateState
  // decides whether a new one is needed.
  StopUpdateTime();
  // These two come first because UnlockPrice, SetRewards and the state methods read them.
  _tableChest = tableChest;
  _slotInd = slotInd;
  if (!_chestObject.IsAlive()) {
    _chestObject = Node(CreateChestModel(tableChest.imageID, chestSlot.Get()));
    if (_chestObject.IsAlive()) _chestAnimator = Ref<pu::Animator>(_chestObject->GetComponentInChildren<pu::Animator>(true));
  }
  SetText(chestLevelText, std::to_string(tableChest.grade));
  SetText(chestNameText, core::LocalizationController::GetString(tableChest.nameID));
  UpdateUserInfo();
  ResetState();
  if (userChest) {
    _userChest = userChest;
    SetText(unlockHardPriceText, std::to_string(UnlockPrice()));
    UpdateState();
  } else {
    _userChest.reset();
    SetShopState();
  }
  SetAvatar();
}

void PopupChestInfo::SetAvatar() {
  if (!avatar.IsAlive()) return;
  auto* main = core::MainController::Instance();
  auto profile = main ? main->FacebookProfile() : nullptr;
  // Without a social profile there is no photo to show: the built-in avatar stands in.
  if (core::PlayerPrefsHelper::GetInt("IsUseLocalAvatarImage", 1) != 0 || !profile) {
    auto* avatars = ui::menus::AvatarManager::Instance();
    const int id = avatars->GetUserAvatarId();
    const ui::menus::AvatarCollection* collection = avatars->GetAvatarCollection();
    const ui::menus::AvatarCollection::Pair* pair = collection ? collection->Find(id) : nullptr;
    avatar->SetSprite(pair ? pair->sprite : nullptr, pair ? pair->spriteName : "");
    return;
  }
  // The photo may arrive after the view is gone, so the callback holds a checked reference to the
  // image instead of this.
  Ref<pu::Image> image = avatar;
  profile->LoadPhotoMedium([image](const pe::TexturePtr& texture) {
    if (!image.IsAlive() || !texture) return;
    image->SetSprite(pe::Sprite::Create(texture,
                                        pe::Rect{0, 0, static_cast<float>(texture->Width()),
                                                 static_cast<float>(texture->Height())},
                                        {0.5f, 0.5f}),
                     "social");
  });
}

void PopupChestInfo::UpdateUserInfo() {
  auto* main = core::MainController::Instance();
  if (!main) return;
  auto attrs = main->AllAttrs();
  SetText(softMoneyText, std::to_string(attrs->softMoney()));
  SetText(hardMoneyText, std::to_string(attrs->hardMoney()));
  SetText(levelText, std::to_string(attrs->level()));
}

// The state methods only switch nodes on, so this must run before them, or nodes of the last state
// would stay visible.
void PopupChestInfo::ResetState() {
  for (const Node* n : {&objBtnOpenFree, &unlockTime, &objBtnUnlockFree, &unlockTimeLeft, &objBtnUnlockHard, &objBtnAds,
                        &anotherChestUnlocking})
    SetShown(*n, false);
}

void PopupChestInfo::SetShopState() {
  SetShown(objBtnUnlockHard, true);
  SetText(unlockHardPriceText, std::to_string(_tableChest.buyPrice));
  if (!_rewardsBuilt) SetRewards();
}

// The cases go in order: open, this chest counting down, another chest counting down, free to
// unlock. The order matters, since this chest's own timer would also satisfy the third test. With
// timers 0, 900, 0 and a closed chest whose timeLeft is 0, the popup shows the wait for the other
// chest and still offers the hard-currency button. Init must have set _userChest.
void PopupChestInfo::UpdateState() {
  const server_api::ChestItem& chest = *_userChest;
  std::vector<int> times = ChestTimes();
  const bool anotherUnlocking = std::any_of(times.begin(), times.end(), [](int t) { return t > 0; });
  if (chest.isOpen) {
    SetShown(objBtnOpenFree, true);
    StartChestAnim(1);
  } else if (chest.timeLeft != 0) {
    SetShown(unlockTimeLeft, true);
    SetShown(objBtnUnlockHard, true);
    SetShown(objBtnAds, true);
    StartUpdateTime();
    StartChestAnim(0);
  } else if (anotherUnlocking) {
    SetShown(anotherChestUnlocking, true);
    SetShown(objBtnUnlockHard, true);
    StartUpdateTime();
  } else {
    SetShown(unlockTime, true);
    SetShown(objBtnUnlockFree, true);
    // Minutes to seconds: 180 becomes 10800, three hours. The cast comes first so that the product
    // is computed in 64 bits.
    const std::string span = FormatHms(static_cast<std::int64_t>(_tableChest.unlockTime) * 60);
    SetText(chestUnlockTimeText, span);
    SetText(chestUnlockCurrentTimeText, span);
  }
  // Refreshes pass here again; building a second time would add the same rewards twice.
  if (!_rewardsBuilt) SetRewards();
}

// State 1 plays the clip named after the chest's image, "Chest3PreOpen" for imageID 3; other
// values fire the "Unlock" trigger. The shared routine id lets a newer request replace one still
// waiting.
void PopupChestInfo::StartChestAnim(int state) {
  Ref<PopupChestInfo> self(this);
  core::CoroutineController::WaitForSeconds(
      [self, state] {
        if (!self.IsAlive()) return;
        if (state == 1) {
          const std::string name = "Chest" + std::to_string(self->_tableChest.imageID) + "PreOpen";
          pe::Log::Error(name);
          if (self->_chestAnimator.IsAlive()) self->_chestAnimator->Play(name);
        } else if (self->_chestAnimator.IsAlive()) {
          self->_chestAnimator->SetTrigger("Unlock");
        }
      },
      0.2f, "SetChestAnim");
}

void PopupChestInfo::StartUpdateTime() {
  // Init has already stopped the previous routine, so the handle overwritten here does not belong
  // to a running one.
  _updateTimeRoutine = core::CoroutineController::StartCoroutine(UpdateTimeRoutine(), "UpdateTimeRoutine");
}

void PopupChestInfo::StopUpdateTime() {
  if (_updateTimeRoutine) _updateTimeRoutine->Stop();
  _updateTimeRoutine = nullptr;
}

pe::Routine PopupChestInfo::UpdateTimeRoutine() {
  while (true) {
    std::vector<int> times = ChestTimes();
    const int timer = SlotTimer();
    // A slot without a timer leaves the label's last text in place.
    if (timer != kNotUnlocking) SetText(chestUnlockCurrentTimeText, FormatHms(timer));
    // Timers 0, 900, 0 give 900, the chest still counting. The empty list is caught first, as
    // max_element would return end there.
    const int longest = times.empty() ? 0 : *std::max_element(times.begin(), times.end());
    SetText(anotherChestUnlockTimeText, FormatHms(longest));
    co_await pe::WaitForSecondsRealtime{1.0f};
    // Counts the view's own copy down between refreshes and stops at zero.
    if (_userChest && _userChest->timeLeft > 0) --_userChest->timeLeft;
    SetText(unlockHardPriceText, std::to_string(UnlockPrice()));
  }
}

// The routine's frame holds a plain pointer to this view, so it must not run on once the view is
// switched off.
void PopupChestInfo::OnDisable() { StopUpdateTime(); }

void PopupChestInfo::SetButtonsInteractable(bool on) {
  for (const auto* b : {&btnUnlockFree, &btnOpenFree, &btnUnlockHard, &btnOpenNowHard, &btnAds})
    if (b->IsAlive()) (*b)->SetInteractable(on);
}

void PopupChestInfo::SetMaterialCardItem(CardItem& card, int grade, int amount) {
  if (auto color = ui::menus::GradeColorStorageSO::GradeColor(grade))
    if (card.rarityBg.IsAlive()) card.rarityBg->color = *color;
  card.SetCount(amount);
  if (card.itemImage.IsAlive()) card.itemImage->GetGameObject()->SetActive(false);
  if (card.itemRandom.IsAlive()) card.itemRandom->SetActive(true);
}

void PopupChestInfo::SetBlueprintCardItem(CardItem& card, int amount) { card.SetCount(amount); }

void PopupChestInfo::SetRewards() {
  // Set before the early return, so a view without card templates logs once and does not try again
  // on each refresh.
  _rewardsBuilt = true;
  CardsPrefabStorageSO* cards = CardsPrefabStorageSO::Instance();
  if (!cards) {
    pe::Log::Error("PopupChestInfo: no card templates");
    return;
  }
  // One slot per grade in each list, so rows of the same grade share a card.
  _materialChanceRewards.assign(kMaterialGrades, nullptr);
  _materialGuarantRewards.assign(kMaterialGrades, nullptr);
  const server_api::TrelkTableChestsItem& r = _tableChest;
  // The three arrays must keep the same order, because index k picks one reward's id, count and
  // chance together.
  const std::string* ids[] = {&r.item1ID, &r.item2ID, &r.item3ID, &r.item4ID, &r.item5ID,
                              &r.item6ID, &r.item7ID, &r.item8ID, &r.item9ID, &r.item10ID};
  const int counts[] = {r.item1count, r.item2count, r.item3count, r.item4count, r.item5count,
                        r.item6count, r.item7count, r.item8count, r.item9count, r.item10count};
  const int probs[] = {r.item1prob, r.item2prob, r.item3prob, r.item4prob, r.item5prob,
                       r.item6prob, r.item7prob, r.item8prob, r.item9prob, r.item10prob};
  int guaranteed = 0, chance = 0;
  // Adds to the slot's card if there is one; otherwise creates it and lets fill set the first
  // amount. Two guaranteed rows of grade 2 with counts 3 and 5 end as one card showing 8, and the
  // card counter rises once.
  auto add = [&](int amount, Ref<CardItem>& slot, pe::Prefab* prefab, bool sure, auto fill) {
    if (slot.IsAlive()) {
      slot->SetCount(slot->Count() + amount);
      return;
    }
    CardItem* card = CardsPrefabStorageSO::CreateCard(prefab, sure ? guaranteedRewardRoot.Get() : chanceRewardRoot.Get());
    if (!card) return;
    slot = Ref<CardItem>(card);
    fill(*card);
    ++(sure ? guaranteed : chance);
  };
  for (int k = 0; k < 10; ++k) {
    if (counts[k] == 0 || probs[k] == 0) continue;
    // From 100 up a reward is certain; 99 still goes to the chance list.
    const bool sure = probs[k] >= 100;
    const std::string& id = *ids[k];
    if (id.find("matGrade") != std::string::npos) {
      std::vector<int> numbers = ui::menus::CarData::GetMaterialInfo(id);
      const int grade = numbers.empty() ? -1 : numbers[0];
      // Tested before the value is used as an index; -1 marks an id that gave no numbers.
      if (grade < 0 || static_cast<std::size_t>(grade) >= kMaterialGrades) {
        pe::Log::Error("PopupChestInfo: material grade of '" + id + "' is outside 0 to 6; card skipped");
        continue;
      }
      auto& list = sure ? _materialGuarantRewards : _materialChanceRewards;
      const int amount = counts[k];
      add(amount, list[static_cast<std::size_t>(grade)], cards->ItemCardMaterial(), sure,
          [&](CardItem& c) { SetMaterialCardItem(c, grade, amount); });
    } else if (id.find("smartBlueprint") != std::string::npos) {
      const int amount = counts[k];
      add(amount, sure ? _bluePrintGuarantReward : _bluePrintChanceReward, cards->ItemCardBlueprint(), sure,
          [&](CardItem& c) { SetBlueprintCardItem(c, amount); });
    }
  }
  auto currency = [&](pe::Prefab* prefab, int amount, bool sure) {
    if (CardItem* card = CardsPrefabStorageSO::CreateCard(prefab, sure ? guaranteedRewardRoot.Get() : chanceRewardRoot.Get())) {
      card->SetCount(amount);
      ++(sure ? guaranteed : chance);
    }
  };
  // The minimum is certain and the chance card holds what the maximum adds: 100 to 250 gives a
  // guaranteed 100 and a chance of 150. Equal bounds give no chance card.
  if (r.softMoneyMin > 0) currency(cards->ItemCardSoft(), r.softMoneyMin, true);
  if (r.softMoneyMax != r.softMoneyMin) currency(cards->ItemCardSoft(), r.softMoneyMax - r.softMoneyMin, false);
  if (r.hardMoneyMin > 0) currency(cards->ItemCardHard(), r.hardMoneyMin, true);
  if (r.hardMoneyMax != r.hardMoneyMin) currency(cards->ItemCardHard(), r.hardMoneyMax - r.hardMoneyMin, false);
  // The counters hold cards, not rewards, so merged rows count once; scrolling starts at the fifth
  // card.
  if (garantScroll.IsAlive()) garantScroll->horizontal = guaranteed > 4;
  if (chanceScroll.IsAlive()) chanceScroll->horizontal = chance > 4;
}

// Service.

PopupChestInfoService::PopupChestInfoService(std::shared_ptr<IPopupService> popupService,
                                             std::shared_ptr<services::ICharacterService> characterService)
    : _popupService(std::move(popupService)), _characterService(std::move(characterService)) {
  // Dispose drops the user-info listener only; the chest-info one goes with the service.
  userInfoListener_ = core::EventController::Listen<&PopupChestInfoService::OnUpdateUserInfo>(
      core::EventMessage::OnUpdateUserInfo, this);
  subscriptions_ += core::EventController::Listen<&PopupChestInfoService::OnUpdateUserInfo>(core::EventMessage::OnUpdateChestInfo,
                                                                              this);
}

void PopupChestInfoService::Dispose() { userInfoListener_.Disconnect(); }

void PopupChestInfoService::ReadArgs(const PopupArgs& args) {
  if (args.empty()) throw std::bad_any_cast();
  const std::any& first = args[0];
  // A chest may come by value or by shared pointer, followed by its table row and slot. Without
  // one, the row comes first and the slot second. A null chest pointer takes that second path and
  // throws there, because its slot holds no table row.
  const server_api::ChestItem* chest = std::any_cast<server_api::ChestItem>(&first);
  if (!chest)
    if (const auto* p = std::any_cast<std::shared_ptr<server_api::ChestItem>>(&first)) chest = p->get();
  if (chest) {
    _userChest = *chest;
    _tableChest = RecordArg<server_api::TrelkTableChestsItem>(args, 1);
    _slotInd = ValueArg<int>(args, 2);
    _shopForm = false;
  } else {
    _userChest.reset();
    _tableChest = RecordArg<server_api::TrelkTableChestsItem>(args, 0);
    _slotInd = ValueArg<int>(args, 1);
    _shopForm = true;
  }
}

void PopupChestInfoService::SetPopup(pu::Popup& popup) {
  // Also covers closings that do not go through HidePopup, such as a tap beside the panel.
  popup.OnHideFinished = [] { ui::menus::MainSceneManager::SetCurrencyCanvasesOnTop(false); };
  // Looking costs nothing: a tap beside the panel leaves.
  HideOnOverlayAfterShow(popup);
  PopupChestInfo* view = Info();
  if (view) {
    view->Init(_userChest, _tableChest.value_or(server_api::TrelkTableChestsItem{}), _slotInd);
    // The hard-currency button serves both forms: it buys a shop offer and boosts a chest the
    // player owns.
    if (_shopForm) {
      if (view->btnUnlockHard.IsAlive()) view->btnUnlockHard->OnPress.Action = [this] { Buy(); };
    } else {
      if (view->btnUnlockFree.IsAlive()) view->btnUnlockFree->OnPress.Action = [this] { UnlockFree(); };
      if (view->btnOpenFree.IsAlive()) view->btnOpenFree->OnPress.Action = [this] { OpenChest(); };
      if (view->btnUnlockHard.IsAlive()) view->btnUnlockHard->OnPress.Action = [this] { BoostHard(); };
      if (view->btnAds.IsAlive()) view->btnAds->OnPress.Action = [this] { BoostAd(); };
    }
  }
  ui::menus::MainSceneManager::SetCurrencyCanvasesOnTop(true);
}

void PopupChestInfoService::HidePopup() {
  // Drops a pending instant open, so a later refresh does not open the chest by itself.
  _instantOpen = false;
  if (_popup.IsAlive() && _popup->GetGameObject()->ActiveInHierarchy()) {
    ui::menus::MainSceneManager::SetCurrencyCanvasesOnTop(false);
    _popup->Hide();
  }
  _popup = nullptr;
}

void PopupChestInfoService::UnlockFree() {
  if (!_userChest) return;
  // Locked from the tap: a second tap before the answer sends nothing. The
  // refresh that follows the answer unlocks them.
  if (auto* v = Info()) v->LockButtons();
  // The answer may come after this service is gone, so callbacks test this token before they touch
  // a member.
  auto life = Lifetime();
  const bool sent = IPopupGameServer::Current().ChestUnlock(_userChest->id, [this, life](const std::string& code, const auto&) {
    if (life.expired()) return;
    if (code == "ok" && _tableChest)
      if (auto* a = Analytics()) a->CastChestUnlock("begin", _tableChest->imageID, _tableChest->stringID, 0, 0);
    // Requested whatever the code was, so a refused unlock also gets its buttons back through the
    // refresh.
    _characterService->GetAllUserAttrs(false);
  });
  // Nothing went out, so no answer will lead to a refresh that frees the buttons.
  if (!sent)
    if (auto* v = Info()) v->UnlockButtons();
}

void PopupChestInfoService::OpenChest() {
  if (!_userChest) return;
  if (auto* v = Info()) v->LockButtons();
  // Copied now, because a refresh may replace _userChest before the answer comes.
  const std::int32_t itemID = _userChest->itemID;
  auto life = Lifetime();
  IPopupGameServer::Current().ChestOpen(
      _userChest->id, [this, life, itemID](const std::string& code, std::int32_t hard, std::int32_t soft,
                                           const std::vector<BaseReward>& rewards) {
        if (life.expired()) return;
        auto row = IPopupGameServer::Current().ChestRow(itemID);
        if (code != "ok") {
          if (auto* v = Info()) v->UnlockButtons();
          return;
        }
        if (auto* a = Analytics()) a->CastChestOpen(itemID, row ? row->stringID : "");
        HidePopup();
        // The server callback has hard before soft, ShowReveal soft before hard. Both are
        // integers, so a swap would compile unnoticed.
        ShowReveal(rewards, row ? *row : server_api::TrelkTableChestsItem{}, soft, hard);
      });
}

void PopupChestInfoService::BoostHard() {
  if (!_userChest) return;
  if (auto* v = Info()) v->LockButtons();
  auto life = Lifetime();
  IPopupGameServer::Current().ChestBoostHard(_userChest->id, [this, life](const std::string& code) {
    if (life.expired()) return;
    if (code == "ok") {
      auto* v = Info();
      if (_tableChest)
        if (auto* a = Analytics())
          a->CastChestUnlock("boostHard", _tableChest->id, _tableChest->stringID, v ? v->UnlockPrice() : 0, 0);
      // Set before the request, since the refresh that follows reads it to decide whether to open
      // the chest.
      _instantOpen = true;
      _characterService->GetAllUserAttrs(false);
    } else if (code == "notEnoughHardMoney") {
      HidePopup();
      core::EventController::Invoke(core::EventMessage::NotEnoughHard);
    }
    if (auto* v = Info()) v->UnlockButtons();
  });
}

void PopupChestInfoService::BoostAd() {
  auto* common = core::CommonController::Instance();
  if (!common) return;
  auto life = Lifetime();
  common->ShowRewardedAd([this, life] {
    if (life.expired()) return;
    if (auto* a = Analytics()) a->CastAdShown("rewarded", "");
    pe::Log::Error("ShowRewardedAd => openChest");
    if (auto* v = Info()) v->LockButtons();
    IPopupGameServer::Current().ChestBoostAds([this, life](const std::string& code) {
      // Tested a second time: the ad and the server answer are separate waits, and the service may
      // go during either.
      if (life.expired()) return;
      if (code == "ok") {
        if (_tableChest)
          if (auto* a = Analytics()) a->CastChestUnlock("boostAd", _tableChest->id, _tableChest->stringID, 0, 0);
        _instantOpen = true;
        _characterService->GetAllUserAttrs(false);
        pe::Log::Error("ShowRewardedAd => openChest = ok");
      } else {
        pe::Log::Error("ShowRewardedAd => openChest = " + code);
      }
      if (auto* v = Info()) v->UnlockButtons();
    });
  });
}

void PopupChestInfoService::Buy() {
  if (!_tableChest) return;
  if (auto* v = Info()) v->LockButtons();
  // Copied, because the callback still needs the row if _tableChest has been replaced by then.
  const server_api::TrelkTableChestsItem row = *_tableChest;
  auto life = Lifetime();
  IPopupGameServer::Current().ChestBuy(row.id, [this, life, row](const std::string& code, const server_api::ChestReward& r) {
    if (life.expired()) return;
    if (code == "ok") {
      HidePopup();
      if (auto* a = Analytics()) a->CastShopBuy("chest", row.id, row.stringID, row.buyPrice, 0);
      // An answer without a reward list is revealed with an empty one, next to the money.
      ShowReveal(r.rewards.value_or(std::vector<BaseReward>{}), row, r.softMoney, r.hardMoney);
    } else if (code == "notEnoughMoney") {
      HidePopup();
      core::EventController::Invoke(core::EventMessage::NotEnoughHard);
    }
    if (auto* v = Info()) v->UnlockButtons();
  });
}

void PopupChestInfoService::ShowReveal(const std::vector<BaseReward>& rewards,
                                       const server_api::TrelkTableChestsItem& row, int soft, int hard) {
  // The arguments are positional, so their order and types must match what the reveal service
  // reads.
  if (_popupService) _popupService->ShowPopup<IPopupOpenChestCommonService>({rewards, row, soft, hard});
}

void PopupChestInfoService::OnUpdateUserInfo() {
  PopupChestInfo* view = Info();
  if (!view) return;
  // A shop offer has no slot to follow, so just the money and level texts change.
  if (_shopForm) {
    view->UpdateUserInfo();
    return;
  }
  std::vector<std::shared_ptr<server_api::ChestItem>> chests = _characterService->Chests();
  // With a bad index or an empty slot the view stays as it is.
  if (_slotInd < 0 || static_cast<std::size_t>(_slotInd) >= chests.size() || !chests[static_cast<std::size_t>(_slotInd)])
    return;
  server_api::ChestItem chest = *chests[static_cast<std::size_t>(_slotInd)];
  _userChest = chest;
  view->Init(chest, _tableChest.value_or(server_api::TrelkTableChestsItem{}), _slotInd);
  view->UnlockButtons();
  // Comes last because OpenChest locks the buttons that were just freed. It takes both a finished
  // timer and a boost made here; a chest whose time simply ran out waits for the player's tap.
  if (chest.timeLeft <= 0 && _instantOpen) OpenChest();
}

}  // namespace ui::popups
