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
  add("vip.price", 20);
  add("user.energyRestore", energyRestore);
  add("vip.price3", 60);
  add("vip.price7", 140);
  add("shop.energyPrice", 10);
  add("race.physicsTimeScale", 1.0);
  add("race.expCoefWin", 1.5);
  add("user.sessionLength", 1800);
  add("race.chestWins", 1);
  add("vip.moneyBonus", 20);
  add("cards.unlockPrice", std::make_shared<TrelkObject>(TrelkObject{{"1", 2}, {"2", 5}, {"3", 10}, {"4", 20}, {"5", 40}}));
  add("chest.unlockPrice", 10);
  add("race.chestConsecutiveWins", 3);
  add("race.expCoefLose", 0.5);
  add("race.collectedExpLimit", 400);
  add("chest.baseSlots", 3);
  add("TimeBoostAd", 1800);
  add("TimeBoostHard", 60);
  add("energyPrice", 10);
  add("user.energy", energyMax);
  add("vip.energy", vipEnergy);
  add("coreProjectVersion", 1);
  add("coreProjectDeployDate", 1796083200);
  return list;
}

}  // namespace game_server
