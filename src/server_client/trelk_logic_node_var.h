#pragma once

#include <cstdint>
#include <memory>

#include "server_client/trelk_table_logic_node_var.h"

namespace server_client {

// One variable of a mirrored logic node: its typed description from the
// Logic table (none when its kind is not a known one) and the server's values.
struct TrelkLogicNodeVar {
  std::shared_ptr<TrelkTableLogicNodeVar> var;
  std::int32_t value = 0;
  std::int32_t maxValue = 0;
};

}  // namespace server_client
