#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace server_api {

// The shape of a game invitation. Nothing in the game fills or reads it.
struct InviteModel {
  std::string type;
  std::string actionID;
  bool isPvp = false;
  std::int32_t userID = 0;
  std::vector<std::int32_t> deck;
  std::string name;
  std::int32_t gameID = 0;
  std::int32_t level = 0;
  std::int32_t _ts = 0;
  std::vector<std::int32_t> deckLevels;
  std::int32_t rating = 0;
};

}  // namespace server_api
