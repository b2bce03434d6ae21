/*
 * Builds the variable list afresh on each call from the struct's tunable fields, mixed with
 * constants fixed here. A changed field therefore shows in the next list, and altering a returned
 * list leaves the fields untouched.
 */
#include "game_variables.h"

namespace game_server {

using server_client::TrelkObject;
using server_client::TrelkValue;

server_client::TrelkListPtr GameVariables::List() const {
  auto list = std::make_shared<server_client::TrelkList>();
  auto add = [&](const char* key, TrelkValue val) {
    list->push_back(std::make_shared<TrelkObject>(TrelkObject{{"key", key}, {"val", std::move(val)}}));
  };
  add("vip.days", 1);
  add("vip.price", vipPrice);
  add("user.energyRestore", energyRestore);
  // Multi-day prices are plain multiples of the one-day price: with vipPrice at 20, these two come
  // to 60 and 140.
  add("vip.price3", 3 * vipPrice);
  add("vip.price7", 7 * vipPrice);
  add("shop.energyPrice", energyPrice);
  add("race.physicsTimeScale", 1.0);
  add("race.expCoefWin", expCoefWin);
  add("user.sessionLength", 1800);
  add("race.chestWins", 1);
  add("vip.moneyBonus", vipMoneyBonus);
  add("cards.unlockPrice", std::make_shared<TrelkObject>(TrelkObject{{"1", 2}, {"2", 5}, {"3", 10}, {"4", 20}, {"5", 40}}));
  add("chest.unlockPrice", chestUnlockPrice);
  add("race.chestConsecutiveWins", 3);
  add("race.expCoefLose", expCoefLose);
  add("race.collectedExpLimit", collectedExpLimit);
  add("chest.baseSlots", chestBaseSlots);
  add("TimeBoostAd", timeBoostAd);
  add("TimeBoostHard", timeBoostHard);
  // Reads the same field as "shop.energyPrice" above, so the two keys always agree.
  add("energyPrice", energyPrice);
  add("user.energy", energyMax);
  add("vip.energy", vipEnergy);
  add("coreProjectVersion", 1);
  add("coreProjectDeployDate", 1796083200);
  return list;
}

}  // namespace game_server
