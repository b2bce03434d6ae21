#pragma once

#include <cstdint>

namespace server_client {

// Base of every design-table row: the row's key in its table.
struct TrelkTableItem {
  std::int32_t id = 0;
};

}  // namespace server_client
