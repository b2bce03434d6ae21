#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "interfaces/ui/popups/i_popup_open_chest_common_service.h"
#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/engine/object.h"
#include "platform/ui/animator.h"
#include "platform/ui/button.h"
#include "platform/ui/ui_events.h"
#include "server_api/base_reward.h"
#include "server_api/trelk_table_chests_item.h"
#include "ui/popups/card_item.h"
#include "ui/popups/popup_service_base.h"

namespace ui::popups {

// The chest reveal: the chest opens, then the rewards are presented one card
// at a time (soft currency, hard currency, then each item), paced by the
// popup's animation through the game events "ChangePrize" and "OnShowPrize";
// then a summary row; on close the summary cards fly to the menu's counters.
class PopupOpenChestCommon : public platform::engine::Component {
 public:
  platform::engine::WeakRef<platform::engine::GameObject> _chestContainer;
  platform::engine::WeakRef<platform::engine::GameObject> _cardItemContainer;
  platform::engine::WeakRef<platform::engine::GameObject> _cardItemRewardListContainer;
  platform::engine::WeakRef<platform::ui::UIButton> _closeBt;
  platform::engine::WeakRef<platform::ui::ParticleSystem> _rarityPs;
  platform::engine::WeakRef<platform::ui::Animator> _anim;
  platform::engine::WeakRef<platform::ui::GameEventListener> _eventListener;
  platform::engine::WeakRef<platform::engine::GameObject> buttonsContainer;

  std::vector<server_api::BaseReward> _chestRewards;
  int _rewardHardMoney = 0;
  int _rewardSoftMoney = 0;
  int _rewardTempHardMoney = 0;
  int _rewardTempSoftMoney = 0;
  std::size_t _currentRewardIndex = 0;
  platform::engine::WeakRef<CardItem> _currentCardItem;
  std::vector<platform::engine::WeakRef<CardItem>> _rewardCards;
  bool _last = false;
  std::map<int, int> _blueprints;

  void Init(std::vector<server_api::BaseReward> chestRewards, int chestImageID, int softMoney, int hardMoney);

  virtual void OnCloseClick();
  virtual void EventListener(const std::string& eventName);
  virtual void SetupReward();
  virtual void CreateBlueprintDictionary();
  virtual void SetSoftCardItem(CardItem& card);
  virtual void SetHardCardItem(CardItem& card);
  virtual void SetBlueprintCardItem(CardItem& card, const server_api::BaseReward& reward);
  // False (logged) when the material cannot be shown: the card is dropped.
  virtual bool SetMaterialCardItem(CardItem& card, const server_api::BaseReward& reward, bool showGlow);
  virtual void Last();
  // The close button leaves the popup (a closed chest is declined).
  void BindClose();

 protected:
  // The shared start of every reveal: the rewards (a reversed copy) and the money to present.
  void StartRewards(std::vector<server_api::BaseReward> chestRewards, int softMoney, int hardMoney);
  virtual bool IsLevelReveal() const { return false; }

 private:
  CardItem* AddCard(platform::engine::Prefab* prefab, platform::engine::GameObject* parent);
  void TintRarity(const platform::engine::Color& color);
  platform::engine::ScopedConnection listenerConnection_;
};

// Shows the reveal of an opened or bought chest.
class PopupOpenChestCommonService : public BasicPopupService<IPopupOpenChestCommonService> {
 public:
  static constexpr const char* kPopupName = "PopupOpenChestCommon";
  std::vector<server_api::BaseReward> _chestReward;
  std::optional<server_api::TrelkTableChestsItem> _tableChest;
  int _rewardSoftMoney = 0;
  int _rewardHardMoney = 0;

  void HidePopup() override;

 protected:
  std::string PopupName() const override { return kPopupName; }
  void ReadArgs(const PopupArgs& args) override;
  void SetPopup(platform::ui::Popup& popup) override;
};

}  // namespace ui::popups
