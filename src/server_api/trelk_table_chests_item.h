/*
 * Describes a chest row as flat columns and names the wrapper that turns JSON text into a list of
 * them. The wrapper fills `id` itself and then calls ReadRow for the rest, so a column added here
 * stays at its default until ReadRow reads it too.
 */
#pragma once

#include <cstdint>
#include <string>

#include "server_api/trelk_table_json_wrapper.h"
#include "server_client/trelk_table_item.h"

namespace server_api {

// One chest kind; `id` is the chest id of server records and rewards.
struct TrelkTableChestsItem final : server_client::TrelkTableItem {
  std::string stringID;
  std::int32_t imageID = 0;
  std::string nameID;
  std::int32_t grade = 0;
  std::int32_t unlockTime = 0;
  std::int32_t hardMoneyMin = 0;
  std::int32_t hardMoneyMax = 0;
  std::int32_t softMoneyMin = 0;
  std::int32_t softMoneyMax = 0;
  // Ten entries are spread over three runs of columns and tied together by number alone: entry 3
  // is item3ID, item3count and item3prob. An entry the row leaves out keeps an empty ID and zeros.
  std::string item1ID;
  std::string item2ID;
  std::string item3ID;
  std::string item4ID;
  std::string item5ID;
  std::string item6ID;
  std::string item7ID;
  std::string item8ID;
  std::string item9ID;
  std::string item10ID;
  std::int32_t item1count = 0;
  std::int32_t item2count = 0;
  std::int32_t item3count = 0;
  std::int32_t item4count = 0;
  std::int32_t item5count = 0;
  std::int32_t item6count = 0;
  std::int32_t item7count = 0;
  std::int32_t item8count = 0;
  std::int32_t item9count = 0;
  std::int32_t item10count = 0;
  std::int32_t item1prob = 0;
  std::int32_t item2prob = 0;
  std::int32_t item3prob = 0;
  std::int32_t item4prob = 0;
  std::int32_t item5prob = 0;
  std::int32_t item6prob = 0;
  std::int32_t item7prob = 0;
  std::int32_t item8prob = 0;
  std::int32_t item9prob = 0;
  std::int32_t item10prob = 0;
  std::int32_t buyPrice = 0;
};

void ReadRow(const table_json::Json& json, TrelkTableChestsItem& row);

using TrelkTableChestsItemsWrapper = TrelkTableJsonWrapper<TrelkTableChestsItem>;

}  // namespace server_api
