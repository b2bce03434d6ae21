#pragma once

// The game variables of "vars.getAll", read by the server's own rules too.

#include <cstdint>
#include <string>

#include "server_client/trelk_object.h"

namespace game_server {

struct GameVariables {
  std::int32_t energyRestore = 600;
  std::int32_t energyMax = 10;
  std::int32_t vipEnergy = 5;
  std::int32_t vipPrice = 20;
  // Percent more soft currency from a race while VIP time runs.
  std::int32_t vipMoneyBonus = 20;
  // Hard currency per hour of a chest's unlock.
  std::int32_t chestUnlockPrice = 10;
  std::int32_t chestBaseSlots = 3;
  // Seconds one ad takes off a timer, and seconds one hard currency buys.
  std::int32_t timeBoostAd = 1800;
  std::int32_t timeBoostHard = 60;
  std::int32_t energyPrice = 10;
  double expCoefWin = 1.5, expCoefLose = 0.5;
  std::int32_t collectedExpLimit = 400;
  // The "vars.getAll" list, {key, val} maps in the client's order.
  server_client::TrelkListPtr List() const;
};

}  // namespace game_server
