#pragma once

#include <cstdint>
#include <string>

#include "server_api/trelk_table_json_wrapper.h"
#include "server_client/trelk_table_item.h"

namespace server_api {

// One offer of the currency exchange; `id` is its position in the shop.
struct TrelkTableCurrencyConvertItem final : server_client::TrelkTableItem {
  std::int32_t hardMoney = 0;
  std::int32_t softMoney = 0;
};

void ReadRow(const table_json::Json& json, TrelkTableCurrencyConvertItem& row);

using TrelkTableCurrencyConvertItemsWrapper = TrelkTableJsonWrapper<TrelkTableCurrencyConvertItem>;

}  // namespace server_api
