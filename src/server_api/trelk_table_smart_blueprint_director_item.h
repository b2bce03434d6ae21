#pragma once

#include <cstdint>
#include <string>

#include "server_api/trelk_table_json_wrapper.h"
#include "server_client/trelk_table_item.h"

namespace server_api {

// Server-side weights of blueprint drops; the client only holds them.
struct TrelkTableSmartBlueprintDirectorItem final : server_client::TrelkTableItem {
  std::int32_t level = 0;
  std::int32_t carID = 0;
  std::int32_t weight = 0;
};

void ReadRow(const table_json::Json& json, TrelkTableSmartBlueprintDirectorItem& row);

using TrelkTableSmartBlueprintDirectorItemsWrapper = TrelkTableJsonWrapper<TrelkTableSmartBlueprintDirectorItem>;

}  // namespace server_api
