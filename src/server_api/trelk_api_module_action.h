/*
 * Declares the typed front for player actions, with requests and callbacks going one way and
 * server pushes coming in as events the other. A call packs its arguments into a request, and the
 * callback, if given, travels with that request and not with the module, so it doesn't need the
 * module to stay alive. Pushes come in through mHook, which raises the events held in mEvents;
 * handlers are added through the three accessors.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "server_api/base_reward.h"
#include "server_api/blueprint_item.h"
#include "server_api/car_item.h"
#include "server_api/chest_contents_reward.h"
#include "server_api/chest_item.h"
#include "server_api/chest_reward.h"
#include "server_api/chest_unlock_item.h"
#include "server_api/material_item.h"
#include "server_api/trelk_api_base.h"
#include "server_client/trelk_event.h"

namespace server_api {

// The player's actions on the server state ("action.run", the action in
// "actionID" after the parameters) and the pushes "game.finished",
// "user.level" and "user.energy". Every method returns false (and never calls
// back) when no request can be made; otherwise its optional callback gets the
// reply once, error code first. The debug actions are sent in test mode only.
class TrelkApiModuleAction : public TrelkApiBase {
 public:
  using CodeCallback = std::function<void(const std::string& errorCode)>;
  using RunCallback = std::function<void(const std::string& errorCode, const std::string& actionID)>;
  using UserSetNameCallback = CodeCallback;
  using UserSetAvatarCallback = CodeCallback;
  using TutorialFinishCallback = CodeCallback;
  using FbLoginPostCallback = CodeCallback;
  using ChestGetCallback =
      std::function<void(const std::string& errorCode, const std::vector<ChestItem>& list, std::int32_t vipTime)>;
  using ChestUnlockCallback = std::function<void(const std::string& errorCode, const ChestUnlockItem& chest)>;
  using ChestBoostHardCallback = CodeCallback;
  using ChestBoostAdsCallback = CodeCallback;
  using ChestOpenCallback = std::function<void(const std::string& errorCode, std::int32_t hardMoney,
                                               std::int32_t softMoney, const std::vector<BaseReward>& rewards)>;
  using DebugGiveChestsCallback = CodeCallback;
  using DebugGiveStuffCallback = CodeCallback;
  using ChestOpenTempCallback = ChestOpenCallback;
  using ChestOpenLoseCallback = ChestOpenCallback;
  using CarInsertMaterialCallback = CodeCallback;
  using CarGetCallback =
      std::function<void(const std::string& errorCode, const std::vector<BlueprintItem>& blueprints,
                         const std::vector<MaterialItem>& materials, const std::vector<CarItem>& cars)>;
  using CarBoostMaterialHardCallback = CodeCallback;
  using CarBoostMaterialAdsCallback = CodeCallback;
  using CarBuyCallback = CodeCallback;
  using CarUpgradeCallback = CodeCallback;
  using CarBoostUpgradeHardCallback = CodeCallback;
  using CarBoostUpgradeAdsCallback = CodeCallback;
  using VipBuyCallback = std::function<void(const std::string& errorCode, std::int32_t vipTime)>;
  using MoneyConvertCallback =
      std::function<void(const std::string& errorCode, std::int32_t hardMoney, std::int32_t softMoney)>;
  using ChestBuyCallback = std::function<void(const std::string& errorCode, const ChestReward& chestRewards)>;
  using EnergyRestoreAdsCallback = CodeCallback;
  using EnergyRestoreHardCallback = CodeCallback;
  using DebugResponseCallback = CodeCallback;

  // A racer-result push raises GameFinished too, with 0, false, 0.
  using GameFinishedEvent = server_client::TrelkEvent<const std::string&, std::int32_t, bool, std::int32_t>;
  using UserLevelEvent = server_client::TrelkEvent<std::int32_t, const ChestContentsReward&>;
  using UserEnergyEvent = server_client::TrelkEvent<std::int32_t, std::int32_t>;
  using GameFinishedHandler = GameFinishedEvent::Handler;  // errorCode, chestID, isTempChest, raceLoseConsecutive
  using UserLevelHandler = UserLevelEvent::Handler;        // level, reward
  using UserEnergyHandler = UserEnergyEvent::Handler;      // restored, val

  // Hooks the push messages at once, so the communicator has to exist by now; the hook isn't tried
  // again later.
  TrelkApiModuleAction();

  // A push that arrives while its event has no handler is dropped, so subscribe before the push is
  // expected. The same holds for the two events below.
  GameFinishedEvent& GameFinished() { return mEvents->GameFinished; }
  UserLevelEvent& UserLevel() { return mEvents->UserLevel; }
  UserEnergyEvent& UserEnergy() { return mEvents->UserEnergy; }

  bool Run(const std::string& actionID, RunCallback callback = {});
  bool UserSetName(const std::string& name, UserSetNameCallback callback = {});
  bool UserSetAvatar(std::int32_t avatarID, UserSetAvatarCallback callback = {});
  bool TutorialFinish(std::int32_t exp, TutorialFinishCallback callback = {});
  bool FbLoginPost(FbLoginPostCallback callback = {});
  // Test errorCode before using list and vipTime: an error reply without a map is read as an empty
  // one. The list reference ends with the call.
  bool ChestGet(ChestGetCallback callback = {});
  bool ChestUnlock(std::int32_t chestID, ChestUnlockCallback callback = {});
  bool ChestBoostHard(std::int32_t chestID, ChestBoostHardCallback callback = {});
  bool ChestBoostAds(ChestBoostAdsCallback callback = {});
  // ChestOpen names the chest, while ChestOpenTemp and ChestOpenLose send no chestID; all three
  // answer through the same callback shape.
  bool ChestOpen(std::int32_t chestID, ChestOpenCallback callback = {});
  // The test-mode check comes before the request is made, so in live mode a test-only action
  // returns true, even without a login, after its callback has already run with "notAllowed".
  bool DebugGiveChests(DebugGiveChestsCallback callback = {});
  bool DebugGiveStuff(bool isShort, DebugGiveStuffCallback callback = {});
  bool ChestOpenTemp(ChestOpenTempCallback callback = {});
  bool ChestOpenLose(ChestOpenLoseCallback callback = {});
  // In the slot methods carID comes before slotID; both are int32, so the compiler won't catch a
  // swap.
  bool CarInsertMaterial(std::int32_t carID, std::int32_t slotID, bool isHard, CarInsertMaterialCallback callback = {});
  bool CarGet(CarGetCallback callback = {});
  bool CarBoostMaterialHard(std::int32_t carID, std::int32_t slotID, CarBoostMaterialHardCallback callback = {});
  bool CarBoostMaterialAds(std::int32_t carID, std::int32_t slotID, CarBoostMaterialAdsCallback callback = {});
  // Nothing here checks a price or a balance: the outcome is the code in the reply.
  bool CarBuy(std::int32_t carID, bool isHard, CarBuyCallback callback = {});
  bool CarUpgrade(std::int32_t carID, bool isHard, CarUpgradeCallback callback = {});
  bool CarBoostUpgradeHard(std::int32_t carID, CarBoostUpgradeHardCallback callback = {});
  bool CarBoostUpgradeAds(std::int32_t carID, CarBoostUpgradeAdsCallback callback = {});
  bool VipBuy(std::int32_t amount, VipBuyCallback callback = {});
  bool MoneyConvert(std::int32_t hardMoney, MoneyConvertCallback callback = {});
  bool ChestBuy(std::int32_t id, ChestBuyCallback callback = {});
  bool EnergyRestoreAds(EnergyRestoreAdsCallback callback = {});
  bool EnergyRestoreHard(EnergyRestoreHardCallback callback = {});
  bool DebugResponse(const std::string& type, const std::string& data, DebugResponseCallback callback = {});

 private:
  // Shared with the push hook, so a handler that drops the module while it
  // runs does not pull the event out from under the raise.
  struct Events {
    // Raised with the error code first, which a handler should look at before using the other
    // three values.
    GameFinishedEvent GameFinished;
    // Carries no error code, and neither does UserEnergy: handlers get the pushed values alone.
    UserLevelEvent UserLevel;
    UserEnergyEvent UserEnergy;
  };
  static void OnMessageReceived(Events& events, const std::string& message_type, const std::string& error_code,
                                const server_client::TrelkObjectPtr& data);
  bool ChestOpenAs(const request_types::RequestType& type, Values values, ChestOpenCallback callback);

  // Declared before mHook because members are built in this order and the hook's handler copies
  // this pointer; the other way round it would copy one not yet built.
  std::shared_ptr<Events> mEvents = std::make_shared<Events>();
  // As the last member it is destroyed first, so the module's connection ends before its share of
  // the events is let go.
  MessageHook mHook;
};

}  // namespace server_api
