/*
 * Declares a chest popup in two halves: a component that holds the widgets and draws a chest's
 * state, and a service that takes the request, talks to the other services and acts on the
 * buttons. The base popup service drives the second half through the ReadArgs, SetPopup and
 * StopTasks overrides, and the service reaches the component through Info(). Both halves keep a
 * user chest, a table row and a slot index of their own, so a change to one copy does not show in
 * the other by itself.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/coroutine_task.h"
#include "interfaces/core/inject.h"
#include "interfaces/services/i_character_service.h"
#include "interfaces/ui/popups/i_popup_chest_info_service.h"
#include "interfaces/ui/popups/i_popup_service.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/subscriptions.h"
#include "platform/ui/animator.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/ui/scroll_rect.h"
#include "server_api/base_reward.h"
#include "server_api/chest_item.h"
#include "server_api/trelk_table_chests_item.h"
#include "ui/popups/card_item.h"
#include "ui/popups/popup_service_base.h"

namespace ui::popups {

// One chest: its model, name, grade and possible contents, and what can be
// done with it, either in one of the player's slots or in the shop.
class PopupChestInfo : public platform::engine::Component {
 public:
  // Widgets belong to the engine and can be destroyed while this component still refers to them,
  // so a reference has to be tested before it is used.
  template <class T>
  using Ref = platform::engine::WeakRef<T>;
  using Node = Ref<platform::engine::GameObject>;

  Node chestSlot, guaranteedRewardRoot, chanceRewardRoot;
  Ref<platform::ui::Label> chestNameText, chestLevelText;
  Node unlockTime;
  Ref<platform::ui::ScrollRect> garantScroll, chanceScroll;
  Node unlockTimeLeft, anotherChestUnlocking, objBtnUnlockFree, objBtnOpenFree, objBtnUnlockHard, objBtnOpenNowHard,
      objBtnAds;
  Ref<platform::ui::UIButton> btnUnlockFree, btnOpenFree, btnUnlockHard, btnOpenNowHard, btnAds;
  Ref<platform::ui::Label> anotherChestUnlockTimeText, chestUnlockTimeText, chestUnlockCurrentTimeText,
      unlockHardPriceText, openNowHardPriceText, softMoneyText, hardMoneyText, levelText;
  Ref<platform::ui::Image> avatar;

  Node _chestObject;
  Ref<platform::ui::Animator> _chestAnimator;
  // Empty is a legal value, since Init accepts a missing user chest; test it before reading. The
  // table row below is held by value and needs no such test.
  std::optional<server_api::ChestItem> _userChest;
  server_api::TrelkTableChestsItem _tableChest;
  // Keeping the task handle is what allows the time updates to be stopped after they have been
  // started.
  std::shared_ptr<core::CoroutineTask> _updateTimeRoutine;
  int _slotInd = 0;
  // Index = material grade.
  std::vector<Ref<CardItem>> _materialGuarantRewards, _materialChanceRewards;
  Ref<CardItem> _bluePrintGuarantReward, _bluePrintChanceReward;
  bool _rewardsBuilt = false;

  // Lies outside the seconds a timer can have left, so 0 remains an ordinary timer value and is
  // not mistaken for a chest that is not unlocking.
  static constexpr int kNotUnlocking = -100;
  static constexpr std::size_t kMaterialGrades = 7;

  void Init(const std::optional<server_api::ChestItem>& userChest, const server_api::TrelkTableChestsItem& tableChest,
            int slotInd);
  void UpdateUserInfo();
  void ResetState();
  void SetShopState();
  void UpdateState();
  void SetAvatar();
  // Locking and unlocking go through the same helper, so both act on the same set of buttons.
  void LockButtons() { SetButtonsInteractable(false); }
  void UnlockButtons() { SetButtonsInteractable(true); }
  void SetRewards();
  void SetMaterialCardItem(CardItem& card, int grade, int amount);
  void SetBlueprintCardItem(CardItem& card, int amount);

  // The slot's unlock timer (seconds; -100 when it is not unlocking).
  int SlotTimer() const;
  // Hard currency to skip the rest of the unlock.
  int UnlockPrice() const;

 protected:
  void OnDisable() override;

 private:
  void SetButtonsInteractable(bool on);
  void StartChestAnim(int state);
  void StartUpdateTime();
  platform::engine::Routine UpdateTimeRoutine();
  void StopUpdateTime();
};

class PopupChestInfoService : public BasicPopupService<IPopupChestInfoService> {
 public:
  static constexpr const char* kPopupName = "PopupChestInfo";
  using Dependencies = core::Inject<IPopupService, services::ICharacterService>;
  // The parameters repeat the interfaces listed in Dependencies, in the same order; change the two
  // together.
  PopupChestInfoService(std::shared_ptr<IPopupService> popupService,
                        std::shared_ptr<services::ICharacterService> characterService);

  std::shared_ptr<IPopupService> _popupService;
  std::shared_ptr<services::ICharacterService> _characterService;
  std::optional<server_api::ChestItem> _userChest;
  // Starts empty, unlike the component's row, so it must be tested before it is dereferenced.
  std::optional<server_api::TrelkTableChestsItem> _tableChest;
  int _slotInd = 0;
  bool _instantOpen = false;
  // Opened from the shop: a refresh updates only the player's numbers.
  bool _shopForm = false;

  void HidePopup() override;
  void Dispose() override;
  void OpenChest();
  void OnUpdateUserInfo();

 protected:
  std::string PopupName() const override { return kPopupName; }
  void ReadArgs(const PopupArgs& args) override;
  void SetPopup(platform::ui::Popup& popup) override;
  // A popup left by the player opens nothing later.
  void StopTasks() override { _instantOpen = false; }

 private:
  // Gives a plain pointer to the current view, which can be null; test it on each use and do not
  // keep it.
  PopupChestInfo* Info() const { return View<PopupChestInfo>(); }
  void UnlockFree();
  void BoostHard();
  void BoostAd();
  void Buy();
  void ShowReveal(const std::vector<server_api::BaseReward>& rewards, const server_api::TrelkTableChestsItem& row,
                  int soft, int hard);
  platform::engine::Subscriptions subscriptions_;
  // Declared last and therefore destroyed first, so the connection ends before the other members
  // it might reach are gone.
  platform::engine::ScopedConnection userInfoListener_;
};

}  // namespace ui::popups
