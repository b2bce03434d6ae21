/*
 * Describes a player level row and names the wrapper that turns JSON text into a list of such
 * rows. Columns are matched by key, so the member order here carries no meaning.
 */
#pragma once

#include <cstdint>
#include <string>

#include "server_api/trelk_table_json_wrapper.h"
#include "server_client/trelk_table_item.h"

namespace server_api {

// One player level; `id` is the level (1, 2, 3 ... without gaps).
struct TrelkTableExperienceItem final : server_client::TrelkTableItem {
  std::int32_t value = 0;
  std::int32_t chestLevelID = 0;
  std::int32_t chestAdID = 0;
  std::int32_t chestShop1ID = 0;
  std::int32_t chestShop2ID = 0;
  std::int32_t chestShop3ID = 0;
  std::int32_t chestShop4ID = 0;
  std::int32_t chestShop5ID = 0;
  // The one text column of the row; a JSON number here fails the read, as a text does in the other
  // columns.
  std::string rewardType;
  std::int32_t reward1ID = 0;
  std::int32_t reward2ID = 0;
  std::int32_t chestShop6ID = 0;
  std::int32_t chestRace1ID = 0;
  std::int32_t chestRace2ID = 0;
  std::int32_t chestRace3ID = 0;
  std::int32_t chestRace4ID = 0;
  std::int32_t chestRace5ID = 0;
  std::int32_t chestRace6ID = 0;
};

void ReadRow(const table_json::Json& json, TrelkTableExperienceItem& row);

using TrelkTableExperienceItemsWrapper = TrelkTableJsonWrapper<TrelkTableExperienceItem>;

}  // namespace server_api
