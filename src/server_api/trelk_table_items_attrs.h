#pragma once

#include <cstdint>

namespace server_api {

// The "attrs" object of an "Items" row.
struct TrelkTableItemsAttrs {
  std::int32_t bundleID = 0;
  std::int32_t effectID = 0;
  std::int32_t hardPrice = 0;
  std::int32_t maxAmount = 0;
  std::int32_t softPrice = 0;
};

}  // namespace server_api
