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
  // The "vars.getAll" list, {key, val} maps in the client's order.
  server_client::TrelkListPtr List() const;
};

}  // namespace game_server
