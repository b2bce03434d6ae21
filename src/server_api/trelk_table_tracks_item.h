/*
 * Declares one row of the "Tracks" table, the ReadRow overload that fills it from JSON and the
 * wrapper alias that TrelkTables::RunLoad hands to Tracks.Load. The numbers declared here start at
 * zero and the strings empty.
 */
#pragma once

#include <cstdint>
#include <string>

#include "server_api/trelk_table_json_wrapper.h"
#include "server_client/trelk_table_item.h"

namespace server_api {

// One race track; `id` is the track id matchmaking picks.
struct TrelkTableTracksItem final : server_client::TrelkTableItem {
  std::string name;
  std::string stringID;
  std::int32_t groupID = 0;
  std::int32_t softMoneyMin = 0;
  std::int32_t softMoneyMax = 0;
  std::int32_t minCarPoints = 0;
  std::int32_t maxCarPoints = 0;
  std::int32_t locked = 0;
  std::int32_t xpPlace1 = 0;
  std::int32_t xpPlace2 = 0;
  std::int32_t xpPlace3 = 0;
  std::int32_t xpPlace4 = 0;
  std::int32_t minPlayerLevel = 0;
  std::int32_t maxPlayerLevel = 0;
  std::int32_t maxScore = 0;
  float carSpeedMax = 0.0f;
  float carTurnAngle = 0.0f;
  float botsSpeedMax = 0.0f;
};

// The row type alone tells this overload from the other tables' ReadRow.
void ReadRow(const table_json::Json& json, TrelkTableTracksItem& row);

using TrelkTableTracksItemsWrapper = TrelkTableJsonWrapper<TrelkTableTracksItem>;

}  // namespace server_api
