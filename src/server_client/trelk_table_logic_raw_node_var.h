#pragma once

#include <cstdint>
#include <string>

namespace server_client {

// A variable a logic node counts, as the table file writes it.
struct TrelkTableLogicRawNodeVar {
  std::string type;
  std::string name;
  std::string operator_;  // key "operator"
  std::int32_t value = 0;
  float condValue = 0.0f;
};

}  // namespace server_client
