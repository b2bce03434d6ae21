#pragma once

#include <cstdint>
#include <string>

namespace server_client {

// One result of leaving a logic node (the server's vocabulary).
struct TrelkTableLogicRawNodeResult {
  std::string type;
  std::string name;
  std::string stringID;
  std::int32_t value = 0;
  std::int32_t itemID = 0;
  std::int32_t amount = 0;
  std::string custom;
  std::int32_t nodeID = 0;
  bool onFail = false;
};

}  // namespace server_client
