#pragma once

#include <cstdint>
#include <string>

#include "server_api/trelk_table_json_wrapper.h"
#include "server_client/trelk_table_item.h"

namespace server_api {

// One car; `id` is the car id used everywhere.
struct TrelkTableCarsItem final : server_client::TrelkTableItem {
  std::string name;
  std::string stringID;
  std::int32_t color = 0;
  std::int32_t sortID = 0;
  std::int32_t groupID = 0;
};

void ReadRow(const table_json::Json& json, TrelkTableCarsItem& row);

using TrelkTableCarsItemsWrapper = TrelkTableJsonWrapper<TrelkTableCarsItem>;

}  // namespace server_api
