#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "server_api/trelk_api_module_action.h"
#include "server_api/trelk_table_chests_item.h"
#include "server_api/trelk_table_materials_item.h"

namespace ui::popups {

// What the popups ask of the game server: the actions they send, the design
// rows they look up and the game variables they read. The game's form goes
// to TrelkApi; tests put a scripted one in its place. Every request returns
// false without calling back when it cannot be sent.
class IPopupGameServer {
 public:
  using Action = server_api::TrelkApiModuleAction;
  virtual ~IPopupGameServer() = default;

  virtual bool ChestUnlock(std::int32_t chestID, Action::ChestUnlockCallback callback) = 0;
  virtual bool ChestBoostHard(std::int32_t chestID, Action::ChestBoostHardCallback callback) = 0;
  virtual bool ChestBoostAds(Action::ChestBoostAdsCallback callback) = 0;
  virtual bool ChestOpen(std::int32_t chestID, Action::ChestOpenCallback callback) = 0;
  virtual bool ChestOpenTemp(Action::ChestOpenTempCallback callback) = 0;
  virtual bool ChestOpenLose(Action::ChestOpenLoseCallback callback) = 0;
  virtual bool ChestBuy(std::int32_t id, Action::ChestBuyCallback callback) = 0;
  virtual bool EnergyRestoreAds(Action::EnergyRestoreAdsCallback callback) = 0;
  virtual bool EnergyRestoreHard(Action::EnergyRestoreHardCallback callback) = 0;
  virtual bool VipBuy(std::int32_t amount, Action::VipBuyCallback callback) = 0;
  virtual bool CarBoostMaterialAds(std::int32_t carID, std::int32_t slotID,
                                   Action::CarBoostMaterialAdsCallback callback) = 0;

  // Design rows; nullptr when the table has none.
  virtual std::shared_ptr<const server_api::TrelkTableChestsItem> ChestRow(std::int32_t id) const = 0;
  virtual std::shared_ptr<const server_api::TrelkTableMaterialsItem> MaterialRow(std::int32_t id) const = 0;

  // Game variables (0 until they are known).
  virtual std::int32_t ChestUnlockPrice() const = 0;
  virtual std::int32_t EnergyPrice() const = 0;
  virtual std::int32_t VipPrice() const = 0;
  virtual std::int32_t VipEnergy() const = 0;
  virtual std::int32_t UserEnergyRestore() const = 0;

  // The account's user id.
  virtual std::int64_t UserId() const = 0;

  // The game's form unless replaced; never null.
  static IPopupGameServer& Current();
  // nullptr restores the game's form.
  static void Set(std::shared_ptr<IPopupGameServer> server);
};

}  // namespace ui::popups
