#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "server_api/game_variable.h"
#include "server_api/trelk_api_base.h"
#include "server_client/trelk_value.h"

namespace server_api {

// The game server's tuning values, fetched with one "vars.getAll" and kept
// typed. Each property is the server key without its dots, the letter after
// a dot in upper case ("vip.price" is vipPrice()). All are 0 (the free value
// null) until the first reply; a key the reply does not name keeps its value.
class TrelkApiModuleVars : public TrelkApiBase {
 public:
  using GetAllCallback = std::function<void(const std::string& errorCode, const std::vector<GameVariable>& data)>;

  TrelkApiModuleVars() = default;
  TrelkApiModuleVars(const TrelkApiModuleVars&) = delete;
  TrelkApiModuleVars& operator=(const TrelkApiModuleVars&) = delete;

  // Every variable of the reply goes to the callback, known or not. A value
  // that fails the numeric conversion is skipped with a logged line.
  bool GetAll(GetAllCallback callback = {});

  std::int32_t vipDays() const { return mVipDays; }
  std::int32_t vipPrice() const { return mVipPrice; }
  std::int32_t userEnergyRestore() const { return mUserEnergyRestore; }
  std::int32_t vipPrice3() const { return mVipPrice3; }
  std::int32_t vipPrice7() const { return mVipPrice7; }
  std::int32_t shopEnergyPrice() const { return mShopEnergyPrice; }
  float racePhysicsTimeScale() const { return mRacePhysicsTimeScale; }
  float raceExpCoefWin() const { return mRaceExpCoefWin; }
  std::int32_t userSessionLength() const { return mUserSessionLength; }
  std::int32_t raceChestWins() const { return mRaceChestWins; }
  std::int32_t vipMoneyBonus() const { return mVipMoneyBonus; }
  const server_client::TrelkValue& cardsUnlockPrice() const { return mCardsUnlockPrice; }
  std::int32_t chestUnlockPrice() const { return mChestUnlockPrice; }
  std::int32_t raceChestConsecutiveWins() const { return mRaceChestConsecutiveWins; }
  float raceExpCoefLose() const { return mRaceExpCoefLose; }
  std::int32_t raceCollectedExpLimit() const { return mRaceCollectedExpLimit; }
  std::int32_t chestBaseSlots() const { return mChestBaseSlots; }
  std::int32_t TimeBoostAd() const { return mTimeBoostAd; }
  std::int32_t TimeBoostHard() const { return mTimeBoostHard; }
  std::int32_t energyPrice() const { return mEnergyPrice; }
  std::int32_t userEnergy() const { return mUserEnergy; }
  std::int32_t vipEnergy() const { return mVipEnergy; }
  std::int32_t coreProjectVersion() const { return mCoreProjectVersion; }
  std::int32_t coreProjectDeployDate() const { return mCoreProjectDeployDate; }

 private:
  struct Slot;
  static const Slot* FindSlot(const std::string& key);
  void Apply(const GameVariable& variable);

  // Lets a reply that outlives the module see that it is gone.
  std::shared_ptr<TrelkApiModuleVars*> mAlive = std::make_shared<TrelkApiModuleVars*>(this);

  std::int32_t mVipDays = 0;
  std::int32_t mVipPrice = 0;
  std::int32_t mUserEnergyRestore = 0;
  std::int32_t mVipPrice3 = 0;
  std::int32_t mVipPrice7 = 0;
  std::int32_t mShopEnergyPrice = 0;
  float mRacePhysicsTimeScale = 0.0f;
  float mRaceExpCoefWin = 0.0f;
  std::int32_t mUserSessionLength = 0;
  std::int32_t mRaceChestWins = 0;
  std::int32_t mVipMoneyBonus = 0;
  server_client::TrelkValue mCardsUnlockPrice;
  std::int32_t mChestUnlockPrice = 0;
  std::int32_t mRaceChestConsecutiveWins = 0;
  float mRaceExpCoefLose = 0.0f;
  std::int32_t mRaceCollectedExpLimit = 0;
  std::int32_t mChestBaseSlots = 0;
  std::int32_t mTimeBoostAd = 0;
  std::int32_t mTimeBoostHard = 0;
  std::int32_t mEnergyPrice = 0;
  std::int32_t mUserEnergy = 0;
  std::int32_t mVipEnergy = 0;
  std::int32_t mCoreProjectVersion = 0;
  std::int32_t mCoreProjectDeployDate = 0;
};

}  // namespace server_api
