#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/coroutine_task.h"
#include "interfaces/core/inject.h"
#include "interfaces/services/i_character_service.h"
#include "interfaces/ui/popups/i_popup_open_chest_consolation_service.h"
#include "interfaces/ui/popups/i_popup_open_chest_full_service.h"
#include "interfaces/ui/popups/i_popup_open_chest_level_service.h"
#include "interfaces/ui/popups/i_popup_service.h"
#include "platform/ui/label.h"
#include "services/chest_contents_reward_for_level.h"
#include "ui/popups/popup_open_chest_common.h"

namespace ui::popups {

// A closed chest with one action, then the reveal of the base.
class PopupOpenChestVariant : public PopupOpenChestCommon {
 public:
  platform::engine::WeakRef<platform::ui::Label> _chestNameText;

  virtual void PreInit(const server_api::TrelkTableChestsItem& tableChest);
  // Starts the opening (the animator's "Open") and the reveal.
  virtual void Init(std::vector<server_api::BaseReward> chestRewards, int softMoney, int hardMoney);
};

// A race's chest that found every slot taken: opened at once for hard currency.
class PopupOpenChestFull : public PopupOpenChestVariant {
 public:
  platform::engine::WeakRef<platform::ui::Label> _hardMoneyText;
  platform::engine::WeakRef<platform::ui::UIButton> buyBt;
  int openPrice = 0;

  void PreInit(const server_api::TrelkTableChestsItem& tableChest) override;
};

// The chest of a level gained: its contents came with the level.
class PopupOpenChestLevel : public PopupOpenChestVariant {
 public:
  platform::engine::WeakRef<platform::ui::UIButton> openBt;

  void PreInit(const server_api::TrelkTableChestsItem& tableChest) override;
  void Init(std::vector<server_api::BaseReward> chestRewards, int softMoney, int hardMoney) override;

 protected:
  bool IsLevelReveal() const override { return true; }
};

// The chest offered after a run of lost races: opened for a rewarded ad.
class PopupOpenChestConsolation : public PopupOpenChestVariant {
 public:
  platform::engine::WeakRef<platform::ui::UIButton> buyBt;
};

// The price of skipping a chest's whole unlock, in hard currency.
int ChestOpenPrice(const server_api::TrelkTableChestsItem& row);

class PopupOpenChestFullService : public BasicPopupService<IPopupOpenChestFullService> {
 public:
  static constexpr const char* kPopupName = "PopupOpenChestFull";
  using Dependencies = core::Inject<IPopupService, services::ICharacterService>;
  PopupOpenChestFullService(std::shared_ptr<IPopupService> popupService,
                            std::shared_ptr<services::ICharacterService> characterService)
      : _characterService(std::move(characterService)), _popupService(std::move(popupService)) {}

  std::shared_ptr<services::ICharacterService> _characterService;
  std::shared_ptr<IPopupService> _popupService;
  std::vector<server_api::BaseReward> _chestReward;
  std::optional<server_api::TrelkTableChestsItem> _tableChest;
  int _rewardSoftMoney = 0;
  int _rewardHardMoney = 0;

  void HidePopup() override;

 protected:
  std::string PopupName() const override { return kPopupName; }
  void ReadArgs(const PopupArgs& args) override;
  void SetPopup(platform::ui::Popup& popup) override;

 private:
  void Buy();
};

class PopupOpenChestLevelService : public BasicPopupService<IPopupOpenChestLevelService> {
 public:
  static constexpr const char* kPopupName = "PopupOpenChestLevel";
  static constexpr float kStartButtonDelay = 0.5f;
  std::vector<server_api::BaseReward> _chestReward;
  std::optional<server_api::TrelkTableChestsItem> _tableChest;
  int _rewardSoftMoney = 0;
  int _rewardHardMoney = 0;

  void ShowPopup(const PopupArgs& args) override;
  void HidePopup() override;

 protected:
  std::string PopupName() const override { return kPopupName; }
  void ReadArgs(const PopupArgs& args) override;
  void SetPopup(platform::ui::Popup& popup) override;
};

class PopupOpenChestConsolationService : public BasicPopupService<IPopupOpenChestConsolationService> {
 public:
  // With the Cyrillic capital Es, as the popup database spells it.
  static constexpr const char* kPopupName = "PopupOpenChest\xD0\xA1onsolation";
  std::vector<server_api::BaseReward> _chestReward;
  std::optional<server_api::TrelkTableChestsItem> _tableChest;
  int _rewardSoftMoney = 0;
  int _rewardHardMoney = 0;

  void HidePopup() override;

 protected:
  std::string PopupName() const override { return kPopupName; }
  void ReadArgs(const PopupArgs& args) override;
  void SetPopup(platform::ui::Popup& popup) override;

 private:
  void OnAdRewarded();
};

}  // namespace ui::popups
