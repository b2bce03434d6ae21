/*
 * Mirrors the player's chests into the menu's slots and plays out what a finished race brought.
 * Race results and level-ups are only stored on arrival and wait until scene 1 or 5 loads.
 * UpdateChests then rebuilds slots, click actions and times and restarts Tick, which counts its
 * own copy of the times. ResolveFinishChest follows it and depends on the chest count taken when
 * scene 3 loaded.
 */
#include "services/chest_service.h"

#include <algorithm>

#include "core/coroutine_controller.h"
#include "core/event_controller.h"
#include "core/event_message.h"
#include "core/player_prefs_helper.h"
#include "interfaces/ui/popups/i_popup_chest_info_service.h"
#include "interfaces/ui/popups/i_popup_get_chest_service.h"
#include "interfaces/ui/popups/i_popup_level_up_service.h"
#include "interfaces/ui/popups/i_popup_open_chest_consolation_service.h"
#include "interfaces/ui/popups/i_popup_open_chest_full_service.h"
#include "interfaces/ui/popups/i_popup_open_chest_level_service.h"
#include "interfaces/ui/popups/i_popup_premium_service.h"
#include "platform/engine/log.h"
#include "server_api/trelk_api.h"
#include "server_api/trelk_table_chests_item.h"
#include "server_api/trelk_table_experience_item.h"
#include "server_api/trelk_tables.h"
#include "server_api/user_attributes.h"
#include "services/chest_contents_reward_for_level.h"
#include "services/chest_slot.h"
#include "services/main_scene_menu.h"

namespace services {

namespace engine = platform::engine;
using core::EventController;
using core::EventMessage;
using ui::popups::PopupModel;

namespace {

constexpr const char* kTag = "<color=cyan>[ChestService]: </color>";

// The Chests row of an id; a chest with no row is no chest (logged).
std::optional<server_api::TrelkTableChestsItem> ChestRow(int id) {
  // Missing tables count as a missing row. The row is returned by copy, so popups and click
  // actions can keep it.
  const auto& tables = server_api::TrelkApi::Tables();
  const auto row = tables ? tables->Chests.Get(id) : nullptr;
  if (!row) {
    engine::Log::Error(std::string(kTag) + "no Chests row " + std::to_string(id));
    return std::nullopt;
  }
  return *row;
}

std::shared_ptr<const server_api::TrelkTableExperienceItem> ExperienceRow(int level) {
  const auto& tables = server_api::TrelkApi::Tables();
  const auto row = tables ? tables->Experience.Get(level) : nullptr;
  if (!row) engine::Log::Error(std::string(kTag) + "no Experience row " + std::to_string(level));
  return row;
}

// A missing reward list gives an empty one, and null entries in the list are dropped.
ChestContentsRewardForLevel ForLevel(const server_api::ChestContentsReward& reward) {
  ChestContentsRewardForLevel out;
  out.type = reward.type;
  out.id = reward.id;
  out.softMoney = reward.softMoney;
  out.hardMoney = reward.hardMoney;
  if (reward.rewards)
    for (const auto& item : *reward.rewards)
      if (item) out.rewards.emplace_back(*item);
  return out;
}

}  // namespace

ChestService::ChestService(std::shared_ptr<ui::popups::IPopupService> popupService,
                           std::shared_ptr<ui::popups::IMainScenePopupService> mainScenePopupService,
                           std::shared_ptr<IShopService> shopService, std::shared_ptr<ICharacterService> characterService)
    : _popupService(std::move(popupService)),
      _mainScenePopupService(std::move(mainScenePopupService)),
      _shopService(std::move(shopService)),
      _characterService(std::move(characterService)) {
  subscriptions_ += EventController::Listen<&ChestService::OnUpdateChestInfo>(EventMessage::OnUpdateChestInfo, this);
  subscriptions_ += EventController::Listen<&ChestService::OnSceneLoaded>(EventMessage::OnSceneLoaded, this);
  subscriptions_ += EventController::Listen<&ChestService::OnGameFinish>(EventMessage::OnGameFinish, this);
  subscriptions_ += EventController::Listen<&ChestService::OnLevelUp>(EventMessage::OnLevelUp, this);
}

ChestService::~ChestService() {
  // Tick reads this object's fields, so it has to stop before they go.
  if (_chestTick) _chestTick->Stop();
}

void ChestService::OnUpdateChestInfo() { UpdateChests(); }

void ChestService::OnSceneLoaded(int index) {
  if (index == 1 || index == 5) {
    UpdateChests();
    ResolveFinishChest();
  } else if (index == 3) {
    // The number of chests held now is later used by ResolveFinishChest as the index of the slot
    // for a won chest. A missing setting reads 1, and the old count then stays.
    if (core::PlayerPrefsHelper::GetInt("tutor", 1) == 0 && _characterService)
      _tempChestCount = static_cast<int>(_characterService->Chests().size());
  }
}

void ChestService::OnGameFinish(const server_client::TrelkObjectPtr& payload) {
  if (!payload) return;
  if (auto data = core::GameFinishData::FromPush(*payload)) _prevFinishData = *data;
}

void ChestService::OnLevelUp(const UserLevelData& data) { _userLevelDataList.push_back(data); }

void ChestService::UpdateChests() {
  IMainSceneMenu* menu = IMainSceneMenu::Current();
  // Without a menu or loaded attributes nothing is touched, so a running tick and its times go on
  // as before.
  if (!menu || !_characterService || !_characterService->AllAttrs()) return;
  const auto chests = _characterService->Chests();
  // The old tick must end before a new one starts, or two loops would each take a second off the
  // same times.
  if (_chestTick) {
    _chestTick->Stop();
    _chestTick.reset();
  }
  if (ChestSlot* vipSlot = menu->Chest(kVipSlot)) vipSlot->SetClickAction(nullptr);
  for (int i = 0; i < kSlots; ++i) {
    ChestSlot* slot = menu->Chest(i);
    if (i >= static_cast<int>(chests.size()) || !chests[static_cast<std::size_t>(i)]) {
      _chestTimes[static_cast<std::size_t>(i)] = kIdle;
      if (slot) {
        slot->SetUnavailableState();
        // An emptied slot must not open the chest that was there.
        slot->SetClickAction(nullptr);
      }
      continue;
    }
    const auto chest = chests[static_cast<std::size_t>(i)];
    // Zero or less becomes kIdle, so a chest whose time is already up does not make Tick ask for
    // fresh data. The time is stored even when there is no slot or row to show it.
    _chestTimes[static_cast<std::size_t>(i)] = chest->timeLeft > 0 ? chest->timeLeft : kIdle;
    auto row = ChestRow(chest->itemID);
    if (!slot) continue;
    if (!row) {
      // No design row: shown as an empty slot.
      slot->SetUnavailableState();
      slot->SetClickAction(nullptr);
      continue;
    }
    slot->Init(chest, row);
    auto popups = _popupService;
    // The action holds its own copies and not this, so it does not depend on the service's
    // lifetime. The popup gets the slot index counted from zero.
    slot->SetClickAction([popups, chest, row, i] {
      if (popups) popups->ShowPopup<ui::popups::IPopupChestInfoService>({chest, *row, i});
    });
  }
  // This has to follow the loop, since Init and SetUnavailableState hide the VIP object. Without
  // VIP time, the offer's click action replaces whatever the loop gave slot 3.
  ChestSlot* vipSlot = menu->Chest(kVipSlot);
  if (_characterService->VipTimeLeft() <= 0) {
    if (vipSlot) {
      vipSlot->InitVip();
      auto shop = _shopService;
      vipSlot->SetClickAction([shop] {
        if (shop) shop->ShowVip();
      });
    }
    menu->SetChestVipInfo(false, nullptr);
  } else {
    auto popups = _popupService;
    menu->SetChestVipInfo(true, [popups] {
      if (popups) popups->ShowPopup<ui::popups::IPopupPremiumService>({false});
    });
  }
  _chestTick = core::CoroutineController::StartCoroutine(Tick(), kTickId);
}

engine::Routine ChestService::Tick() {
  for (;;) {
    for (int i = 0; i < kSlots; ++i) {
      int& value = _chestTimes[static_cast<std::size_t>(i)];
      // kIdle is -100, well under this bound, so idle slots are skipped. A time of 2 shows 2, then
      // 1, and on the third pass is 0: fresh data is asked for and the slot goes idle, so the
      // request is not repeated every second.
      if (value < -10) continue;
      if (value <= 0) {
        if (_characterService) _characterService->GetAllUserAttrs(false);
        value = kIdle;
        continue;
      }
      const int shown = value;
      --value;
      if (IMainSceneMenu* menu = IMainSceneMenu::Current())
        if (ChestSlot* slot = menu->Chest(i)) slot->UpdateTime(shown);
    }
    co_await engine::WaitForSecondsRealtime{1.0f};
  }
}

void ChestService::ResolveFinishChest() {
  // Level-ups wait as well: without a stored race result they stay in the list.
  if (!_prevFinishData) return;
  const core::GameFinishData finish = *_prevFinishData;
  const auto row = ChestRow(finish.chestID);
  if (row) {
    if (finish.isTempChest) {
      if (_mainScenePopupService)
        _mainScenePopupService->AddPopupToQueue(PopupModel::Of<ui::popups::IPopupOpenChestFullService>({*row}));
    } else if (_tempChestCount >= 0 && _tempChestCount < kSlots) {
      // With two chests held before the race, index 2 is the free slot. It is locked, so Init
      // leaves its state alone until UnlockSlot, and the popup gets 3, counted from one.
      IMainSceneMenu* menu = IMainSceneMenu::Current();
      if (ChestSlot* slot = menu ? menu->Chest(_tempChestCount) : nullptr) slot->LockSlot();
      if (_popupService)
        _popupService->ShowPopup<ui::popups::IPopupGetChestService>({row->imageID, _tempChestCount + 1});
    } else {
      // Every slot was taken: there is no slot to fly the chest to.
      engine::Log::Error(std::string(kTag) + "a won chest with no free slot " + std::to_string(_tempChestCount));
    }
  }
  // From a streak of three on, the chest comes from chestAdID in the row of the player's level.
  // Missing attributes give level 0.
  if (finish.raceLoseConsecutive > 2) {
    const auto attrs = _characterService ? _characterService->AllAttrs() : nullptr;
    if (const auto level = ExperienceRow(attrs ? attrs->level() : 0))
      if (const auto consolation = ChestRow(level->chestAdID); consolation && _mainScenePopupService)
        _mainScenePopupService->AddPopupToQueue(
            PopupModel::Of<ui::popups::IPopupOpenChestConsolationService>({*consolation}));
  }
  if (!_userLevelDataList.empty()) {
    // Lower levels are queued first, so arrivals 6 then 5 go in as 5, 6; equal levels keep their
    // arrival order. For each, the chest popup is added before the level-up popup.
    std::stable_sort(_userLevelDataList.begin(), _userLevelDataList.end(),
                     [](const UserLevelData& a, const UserLevelData& b) { return a.level < b.level; });
    for (const auto& levelUp : _userLevelDataList) {
      const auto level = ExperienceRow(levelUp.level);
      const auto chest = level ? ChestRow(level->chestLevelID) : std::nullopt;
      if (!chest || !_mainScenePopupService) continue;
      _mainScenePopupService->AddPopupToQueueHighPriority(
          PopupModel::Of<ui::popups::IPopupOpenChestLevelService>({*chest, ForLevel(levelUp.reward)}));
      _mainScenePopupService->AddPopupToQueueHighPriority(
          PopupModel::Of<ui::popups::IPopupLevelUpService>({*chest, levelUp.level}));
    }
    _userLevelDataList.clear();
  }
  // The result is now used up, so the next menu load does not show the same chest again.
  _prevFinishData.reset();
}

}  // namespace services
