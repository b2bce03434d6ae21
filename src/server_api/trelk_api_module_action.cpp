/*
 * Looks up each player action in the request table, sends it with its values in key order, and
 * unpacks the reply for the callback. Actions whose reply is only a code go through CodeOnly; the
 * others read the reply's map through ReplyData, which throws on an "ok" reply without one.
 * Separately, the constructor hooks the communicator's messages, and OnMessageReceived turns three
 * kinds of push into events.
 */
#include "server_api/trelk_api_module_action.h"

#include "server_api/trelk_record_reader.h"

namespace server_api {

using server_client::TrelkObject;
using server_client::TrelkObjectPtr;
namespace rt = request_types;

namespace {
// Goes only into ReplyData's error text; the type that is sent comes from the request's table
// entry.
constexpr const char* kType = "action.run";
}  // namespace

// The handler copies the mEvents pointer and doesn't capture this, so OnMessageReceived must stay
// static and reach nothing else of the module.
TrelkApiModuleAction::TrelkApiModuleAction()
    : mHook([events = mEvents](const std::string& type, const std::string& code, const TrelkObjectPtr& data,
                               std::int32_t) { OnMessageReceived(*events, type, code, data); }) {}

void TrelkApiModuleAction::OnMessageReceived(Events& events, const std::string& message_type,
                                             const std::string& error_code, const TrelkObjectPtr& data) {
  // Without handlers the map isn't read at all. For example, code "ok" with chestID 12,
  // isTempChest true and raceLoseConsecutive 2 raises ("ok", 12, true, 2); a push without a map is
  // read as an empty one.
  if (message_type == "game.finished" && events.GameFinished.HasHandlers()) {
    const TrelkObject& d = PushData(data);
    events.GameFinished.Raise(error_code, record::ReadInt(d, "chestID"), record::ReadBool(d, "isTempChest"),
          record::ReadInt(d, "raceLoseConsecutive"));
  }
  if (message_type == "user.level" && events.UserLevel.HasHandlers()) {
    const TrelkObject& d = PushData(data);
    events.UserLevel.Raise(record::ReadInt(d, "level"), record::ReadRecord<ChestContentsReward>(d, "reward"));
  }
  if (message_type == "user.energy" && events.UserEnergy.HasHandlers()) {
    const TrelkObject& d = PushData(data);
    events.UserEnergy.Raise(record::ReadInt(d, "restored"), record::ReadInt(d, "val"));
  }
}

// The callback gets the actionID found in the reply, not the one passed in.
bool TrelkApiModuleAction::Run(const std::string& actionID, RunCallback callback) {
  static constexpr const rt::RequestType& kReq = rt::Request("Action", "Run");
  return Send(kReq, {actionID}, [callback = std::move(callback)](const std::string& code, const TrelkObjectPtr& reply) {
    if (!callback) return;
    callback(code, record::ReadString(ReplyData(kType, code, reply), "actionID"));
  });
}

// CodeOnly never looks at the reply's map, so an "ok" without one is accepted here, unlike in the
// methods that call ReplyData.
bool TrelkApiModuleAction::UserSetName(const std::string& name, UserSetNameCallback callback) {
  return Send(rt::Request("Action", "UserSetName"), {name}, CodeOnly(std::move(callback)));
}

bool TrelkApiModuleAction::UserSetAvatar(std::int32_t avatarID, UserSetAvatarCallback callback) {
  return Send(rt::Request("Action", "UserSetAvatar"), {avatarID}, CodeOnly(std::move(callback)));
}

bool TrelkApiModuleAction::TutorialFinish(std::int32_t exp, TutorialFinishCallback callback) {
  return Send(rt::Request("Action", "TutorialFinish"), {exp}, CodeOnly(std::move(callback)));
}

// The empty braces are an empty value list, so the request's map can hold nothing but the action
// id.
bool TrelkApiModuleAction::FbLoginPost(FbLoginPostCallback callback) {
  return Send(rt::Request("Action", "FbLoginPost"), {}, CodeOnly(std::move(callback)));
}

bool TrelkApiModuleAction::ChestGet(ChestGetCallback callback) {
  return Send(rt::Request("Action", "ChestGet"), {},
              [callback = std::move(callback)](const std::string& code, const TrelkObjectPtr& reply) {
                // Read before the callback is tested, so a reply that ReplyData refuses throws
                // here even when nobody waits for the list.
                const TrelkObject& d = ReplyData(kType, code, reply);
                std::vector<ChestItem> list = record::ReadList<ChestItem>(d, "list");
                if (!callback) return;
                callback(code, list, record::ReadInt(d, "vipTime"));
              });
}

bool TrelkApiModuleAction::ChestUnlock(std::int32_t chestID, ChestUnlockCallback callback) {
  return Send(rt::Request("Action", "ChestUnlock"), {chestID},
              [callback = std::move(callback)](const std::string& code, const TrelkObjectPtr& reply) {
                // Tested first, so without a callback the reply's map is never looked at and
                // ReplyData can't refuse it.
                if (!callback) return;
                callback(code, record::ReadRecord<ChestUnlockItem>(ReplyData(kType, code, reply), "chest"));
              });
}

bool TrelkApiModuleAction::ChestBoostHard(std::int32_t chestID, ChestBoostHardCallback callback) {
  return Send(rt::Request("Action", "ChestBoostHard"), {chestID}, CodeOnly(std::move(callback)));
}

bool TrelkApiModuleAction::ChestBoostAds(ChestBoostAdsCallback callback) {
  return Send(rt::Request("Action", "ChestBoostAds"), {}, CodeOnly(std::move(callback)));
}

// Shared by the three ways to open a chest, which differ only in the table entry and in whether a
// chestID goes along. The values parameter only views an array that lives until the caller's
// statement ends. That is enough because Send copies the values into the map before it returns,
// but the handler must not capture it.
bool TrelkApiModuleAction::ChestOpenAs(const rt::RequestType& type, Values values, ChestOpenCallback callback) {
  return Send(type, values, [callback = std::move(callback)](const std::string& code, const TrelkObjectPtr& reply) {
    const TrelkObject& d = ReplyData(kType, code, reply);
    // A local list: the callback gets a reference that ends with the handler, so it must copy what
    // it keeps.
    std::vector<BaseReward> rewards = record::ReadList<BaseReward>(d, "rewards");
    if (!callback) return;
    callback(code, record::ReadInt(d, "hardMoney"), record::ReadInt(d, "softMoney"), rewards);
  });
}

bool TrelkApiModuleAction::ChestOpen(std::int32_t chestID, ChestOpenCallback callback) {
  return ChestOpenAs(rt::Request("Action", "ChestOpen"), {chestID}, std::move(callback));
}

bool TrelkApiModuleAction::DebugGiveChests(DebugGiveChestsCallback callback) {
  return Send(rt::Request("Action", "DebugGiveChests"), {}, CodeOnly(std::move(callback)));
}

bool TrelkApiModuleAction::DebugGiveStuff(bool isShort, DebugGiveStuffCallback callback) {
  return Send(rt::Request("Action", "DebugGiveStuff"), {isShort}, CodeOnly(std::move(callback)));
}

bool TrelkApiModuleAction::ChestOpenTemp(ChestOpenTempCallback callback) {
  return ChestOpenAs(rt::Request("Action", "ChestOpenTemp"), {}, std::move(callback));
}

bool TrelkApiModuleAction::ChestOpenLose(ChestOpenLoseCallback callback) {
  return ChestOpenAs(rt::Request("Action", "ChestOpenLose"), {}, std::move(callback));
}

// The values must follow the key order of the table entry. RequestData's assert checks only their
// number, so swapping carID and slotID, both int32, would go unnoticed: car 3, slot 1 would be
// sent as car 1, slot 3.
bool TrelkApiModuleAction::CarInsertMaterial(std::int32_t carID, std::int32_t slotID, bool isHard,
                                             CarInsertMaterialCallback callback) {
  return Send(rt::Request("Action", "CarInsertMaterial"), {carID, slotID, isHard}, CodeOnly(std::move(callback)));
}

bool TrelkApiModuleAction::CarGet(CarGetCallback callback) {
  return Send(rt::Request("Action", "CarGet"), {},
              [callback = std::move(callback)](const std::string& code, const TrelkObjectPtr& reply) {
                const TrelkObject& d = ReplyData(kType, code, reply);
                std::vector<BlueprintItem> blueprints = record::ReadList<BlueprintItem>(d, "blueprints");
                std::vector<MaterialItem> materials = record::ReadList<MaterialItem>(d, "materials");
                std::vector<CarItem> cars = record::ReadList<CarItem>(d, "cars");
                // Called only after all three lists have been read, so the callback never sees
                // part of a reply.
                if (callback) callback(code, blueprints, materials, cars);
              });
}

// The Hard and Ads boosts are separate table entries with the same values, while CarBuy and
// CarUpgrade carry isHard as a value of one entry.
bool TrelkApiModuleAction::CarBoostMaterialHard(std::int32_t carID, std::int32_t slotID,
                                                CarBoostMaterialHardCallback callback) {
  return Send(rt::Request("Action", "CarBoostMaterialHard"), {carID, slotID}, CodeOnly(std::move(callback)));
}

bool TrelkApiModuleAction::CarBoostMaterialAds(std::int32_t carID, std::int32_t slotID,
                                               CarBoostMaterialAdsCallback callback) {
  return Send(rt::Request("Action", "CarBoostMaterialAds"), {carID, slotID}, CodeOnly(std::move(callback)));
}

// Whether a false isHard is sent at all rests with the key: RequestData leaves it out if the key
// is marked onlyWhenSet.
bool TrelkApiModuleAction::CarBuy(std::int32_t carID, bool isHard, CarBuyCallback callback) {
  return Send(rt::Request("Action", "CarBuy"), {carID, isHard}, CodeOnly(std::move(callback)));
}

bool TrelkApiModuleAction::CarUpgrade(std::int32_t carID, bool isHard, CarUpgradeCallback callback) {
  return Send(rt::Request("Action", "CarUpgrade"), {carID, isHard}, CodeOnly(std::move(callback)));
}

bool TrelkApiModuleAction::CarBoostUpgradeHard(std::int32_t carID, CarBoostUpgradeHardCallback callback) {
  return Send(rt::Request("Action", "CarBoostUpgradeHard"), {carID}, CodeOnly(std::move(callback)));
}

bool TrelkApiModuleAction::CarBoostUpgradeAds(std::int32_t carID, CarBoostUpgradeAdsCallback callback) {
  return Send(rt::Request("Action", "CarBoostUpgradeAds"), {carID}, CodeOnly(std::move(callback)));
}

bool TrelkApiModuleAction::VipBuy(std::int32_t amount, VipBuyCallback callback) {
  return Send(rt::Request("Action", "VipBuy"), {amount},
              [callback = std::move(callback)](const std::string& code, const TrelkObjectPtr& reply) {
                if (!callback) return;
                callback(code, record::ReadInt(ReplyData(kType, code, reply), "vipTime"));
              });
}

bool TrelkApiModuleAction::MoneyConvert(std::int32_t hardMoney, MoneyConvertCallback callback) {
  return Send(rt::Request("Action", "MoneyConvert"), {hardMoney},
              [callback = std::move(callback)](const std::string& code, const TrelkObjectPtr& reply) {
                if (!callback) return;
                const TrelkObject& d = ReplyData(kType, code, reply);
                // This hardMoney comes from the reply, not from the argument: a reply with
                // hardMoney 90 and softMoney 1500 gives (code, 90, 1500).
                callback(code, record::ReadInt(d, "hardMoney"), record::ReadInt(d, "softMoney"));
              });
}

bool TrelkApiModuleAction::ChestBuy(std::int32_t id, ChestBuyCallback callback) {
  return Send(rt::Request("Action", "ChestBuy"), {id},
              [callback = std::move(callback)](const std::string& code, const TrelkObjectPtr& reply) {
                if (!callback) return;
                callback(code, record::ReadRecord<ChestReward>(ReplyData(kType, code, reply), "chestRewards"));
              });
}

bool TrelkApiModuleAction::EnergyRestoreAds(EnergyRestoreAdsCallback callback) {
  return Send(rt::Request("Action", "EnergyRestoreAds"), {}, CodeOnly(std::move(callback)));
}

bool TrelkApiModuleAction::EnergyRestoreHard(EnergyRestoreHardCallback callback) {
  return Send(rt::Request("Action", "EnergyRestoreHard"), {}, CodeOnly(std::move(callback)));
}

// Both texts are values for the server, sent in this order; type isn't the message type, which
// comes from the table entry.
bool TrelkApiModuleAction::DebugResponse(const std::string& type, const std::string& data,
                                         DebugResponseCallback callback) {
  return Send(rt::Request("Action", "DebugResponse"), {type, data}, CodeOnly(std::move(callback)));
}

}  // namespace server_api
