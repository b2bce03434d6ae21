/*
 * Fetches the server's tuning values and stores the known ones in typed members. GetAll's handler
 * walks the reply list, and Apply looks each key up in a fixed table that maps it to a member of
 * this class. Each entry is applied as soon as it is read, so the getters are up to date when the
 * callback runs.
 */
#include "server_api/trelk_api_module_vars.h"

#include <array>
#include <memory>
#include <string_view>

#include "platform/engine/log.h"
#include "server_api/numeric_conversion.h"
#include "server_api/trelk_record_reader.h"

namespace server_api {

using server_client::TrelkObject;
using server_client::TrelkObjectPtr;
using server_client::TrelkValue;

// Ties a server key to the member that stores it. Exactly one of the three member pointers is set
// in each table row, and Apply picks the conversion by which one it is.
struct TrelkApiModuleVars::Slot {
  std::string_view key;
  std::int32_t TrelkApiModuleVars::*intField = nullptr;
  float TrelkApiModuleVars::*floatField = nullptr;
  TrelkValue TrelkApiModuleVars::*valueField = nullptr;
};

const TrelkApiModuleVars::Slot* TrelkApiModuleVars::FindSlot(const std::string& key) {
  using V = TrelkApiModuleVars;
  // The size must equal the number of rows: a larger one would add rows with an empty key and no
  // member, which Apply would then write through. Being static, the table also keeps the returned
  // pointers valid.
  static const std::array<Slot, 24> kSlots{{
      {"vip.days", &V::mVipDays},
      {"vip.price", &V::mVipPrice},
      {"user.energyRestore", &V::mUserEnergyRestore},
      {"vip.price3", &V::mVipPrice3},
      {"vip.price7", &V::mVipPrice7},
      {"shop.energyPrice", &V::mShopEnergyPrice},
      {"race.physicsTimeScale", nullptr, &V::mRacePhysicsTimeScale},
      {"race.expCoefWin", nullptr, &V::mRaceExpCoefWin},
      {"user.sessionLength", &V::mUserSessionLength},
      {"race.chestWins", &V::mRaceChestWins},
      {"vip.moneyBonus", &V::mVipMoneyBonus},
      {"cards.unlockPrice", nullptr, nullptr, &V::mCardsUnlockPrice},
      {"chest.unlockPrice", &V::mChestUnlockPrice},
      {"race.chestConsecutiveWins", &V::mRaceChestConsecutiveWins},
      {"race.expCoefLose", nullptr, &V::mRaceExpCoefLose},
      {"race.collectedExpLimit", &V::mRaceCollectedExpLimit},
      {"chest.baseSlots", &V::mChestBaseSlots},
      {"TimeBoostAd", &V::mTimeBoostAd},
      {"TimeBoostHard", &V::mTimeBoostHard},
      {"energyPrice", &V::mEnergyPrice},
      {"user.energy", &V::mUserEnergy},
      {"vip.energy", &V::mVipEnergy},
      {"coreProjectVersion", &V::mCoreProjectVersion},
      {"coreProjectDeployDate", &V::mCoreProjectDeployDate},
  }};
  for (const Slot& s : kSlots)
    if (s.key == key) return &s;
  return nullptr;
}

// For "vip.price" the lookup yields the row pointing at mVipPrice, an intField, so the value is
// converted to a 32-bit integer and written to that member of this object. Unknown keys are
// ignored here but still reach GetAll's callback.
void TrelkApiModuleVars::Apply(const GameVariable& variable) {
  const Slot* slot = FindSlot(variable.key);
  if (!slot) return;
  bool converted = true;
  if (slot->intField) {
    converted = NumericConversion::ToInt32(variable.val, this->*(slot->intField));
  } else if (slot->floatField) {
    converted = NumericConversion::ToFloat(variable.val, this->*(slot->floatField));
  } else {
    // Neither numeric pointer is set, so the value is stored unconverted, whatever its type, and
    // cannot fail.
    this->*(slot->valueField) = variable.val;
  }
  // One bad value must not keep the rest of the variables (and the login
  // chain waiting on the callback) from going on.
  if (!converted) {
    platform::engine::Log::Warning("[TrelkApiModuleVars] GetAll - skipped \"" + variable.key +
                                   "\": not a number: " + TrelkObject::ConvertToJSONString(variable.val));
  }
}

bool TrelkApiModuleVars::GetAll(GetAllCallback callback) {
  static const std::string kType = "vars.getAll";
  // A reply that outlives the module (the facade stopped) only reads the list.
  return Send(request_types::Request("Vars", "GetAll"), {},
              [weak = std::weak_ptr<TrelkApiModuleVars*>(mAlive), callback = std::move(callback)](
                  const std::string& code, const TrelkObjectPtr& reply) {
                const TrelkObject& d = ReplyData(kType, code, reply);
                std::vector<GameVariable> list;
                // With "data" missing or not a list, nothing is applied and the callback still
                // runs, with an empty list.
                if (server_client::TrelkListPtr entries = d["data"].AsList()) {
                  list.reserve(entries->size());
                  for (std::size_t i = 0; i < entries->size(); ++i) {
                    const TrelkValue& e = (*entries)[i];
                    TrelkObjectPtr m = e.AsObject();
                    // A null element passes and becomes a record built from no map. Anything else
                    // that is not a map throws, which ends the loop and skips the callback.
                    if (!m && !e.IsNull()) record::ThrowNotAMap("data", i, e);
                    list.emplace_back(m.get());
                    // Checked for each entry, as the handler holds no owning reference to the
                    // module. Entries before a bad one stay applied: if element 2 throws, 0 and 1
                    // have already been stored. A repeated key ends with its last convertible
                    // value.
                    if (auto self = weak.lock()) (*self)->Apply(list.back());
                  }
                }
                if (callback) callback(code, list);
              });
}

}  // namespace server_api
