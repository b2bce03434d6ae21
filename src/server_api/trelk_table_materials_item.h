#pragma once

#include <cstdint>
#include <string>

#include "server_api/trelk_table_json_wrapper.h"
#include "server_client/trelk_table_item.h"

namespace server_api {

// One material; `id` is the material id of server records.
struct TrelkTableMaterialsItem final : server_client::TrelkTableItem {
  std::string stringID;
  std::int32_t grade = 0;
  std::string imageID;
};

void ReadRow(const table_json::Json& json, TrelkTableMaterialsItem& row);

using TrelkTableMaterialsItemsWrapper = TrelkTableJsonWrapper<TrelkTableMaterialsItem>;

}  // namespace server_api
