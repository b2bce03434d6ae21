#pragma once

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "core/coroutine_task.h"
#include "core/game_finish_data.h"
#include "interfaces/core/inject.h"
#include "platform/engine/routine.h"
#include "platform/engine/subscriptions.h"
#include "server_client/trelk_object.h"
#include "interfaces/services/i_character_service.h"
#include "interfaces/services/i_chest_service.h"
#include "services/i_shop_service.h"
#include "services/user_level_data.h"
#include "interfaces/ui/popups/i_main_scene_popup_service.h"
#include "interfaces/ui/popups/i_popup_service.h"

namespace services {

// The menu's four chest slots and what follows a race: fills the slots from
// the player's chests, counts their unlocks down once a second and asks for
// fresh data when one runs out, turns slot 3 into the VIP offer, and on the
// way back to the menu shows the chest won, a consolation chest after a
// losing streak and the level-ups with their chests. Main thread only.
class ChestService : public IChestService {
 public:
  using Dependencies =
      core::Inject<ui::popups::IPopupService, ui::popups::IMainScenePopupService, IShopService, ICharacterService>;

  static constexpr int kSlots = 4;
  static constexpr int kVipSlot = 3;
  static constexpr int kIdle = -100;
  static constexpr const char* kTickId = "ChestTick";

  ChestService(std::shared_ptr<ui::popups::IPopupService> popupService,
               std::shared_ptr<ui::popups::IMainScenePopupService> mainScenePopupService,
               std::shared_ptr<IShopService> shopService, std::shared_ptr<ICharacterService> characterService);
  ~ChestService() override;

  std::vector<int> ChestTimes() const override { return {_chestTimes.begin(), _chestTimes.end()}; }
  void Dispose() override {}

  void UpdateChests();
  void ResolveFinishChest();
  bool FinishPending() const { return _prevFinishData.has_value(); }
  std::size_t PendingLevelUps() const { return _userLevelDataList.size(); }
  int TempChestCount() const { return _tempChestCount; }

 private:
  void OnUpdateChestInfo();
  void OnSceneLoaded(int index);
  void OnGameFinish(const server_client::TrelkObjectPtr& payload);
  void OnLevelUp(const UserLevelData& data);
  platform::engine::Routine Tick();

  std::shared_ptr<ui::popups::IPopupService> _popupService;
  std::shared_ptr<ui::popups::IMainScenePopupService> _mainScenePopupService;
  std::shared_ptr<IShopService> _shopService;
  std::shared_ptr<ICharacterService> _characterService;
  std::array<int, kSlots> _chestTimes{kIdle, kIdle, kIdle, kIdle};
  std::shared_ptr<core::CoroutineTask> _chestTick;
  std::optional<core::GameFinishData> _prevFinishData;
  std::vector<UserLevelData> _userLevelDataList;
  int _tempChestCount = 0;
  platform::engine::Subscriptions subscriptions_;
};

}  // namespace services
