#pragma once

#include <cstdint>
#include <string>

namespace server_client {

// A check that lets the player leave a logic node, as the table file writes it.
struct TrelkTableLogicRawNodeCheck {
  std::string type;
  std::string name;
  std::string operator_;  // key "operator"
  std::int32_t value = 0;
};

}  // namespace server_client
