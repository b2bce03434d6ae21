#pragma once

#include <cstdint>
#include <string>

#include "server_api/trelk_table_json_wrapper.h"
#include "server_client/trelk_table_item.h"

namespace server_api {

// The generation description of one track; `id` is the "Tracks" id.
struct TrelkTableTracksDescItem final : server_client::TrelkTableItem {
  // The whole nested object; null when the row has none.
  table_json::Json description;
};

void ReadRow(const table_json::Json& json, TrelkTableTracksDescItem& row);

using TrelkTableTracksDescItemsWrapper = TrelkTableJsonWrapper<TrelkTableTracksDescItem>;

}  // namespace server_api
