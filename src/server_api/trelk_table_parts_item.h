#pragma once

#include <cstdint>
#include <string>

#include "server_api/trelk_table_json_wrapper.h"
#include "server_client/trelk_table_item.h"

namespace server_api {

// One part slot of a car at a grade; rows are found by (`carID`, `grade`, `slotID`).
struct TrelkTablePartsItem final : server_client::TrelkTableItem {
  std::int32_t carID = 0;
  std::int32_t grade = 0;
  std::string stringID;
  std::int32_t slotID = 0;
  std::string attributeID;
  std::int32_t materialID = 0;
  std::int32_t materialPrice = 0;
  float materialBonus = 0.0f;
  float materialPhysics = 0.0f;
  std::int32_t materialCount = 0;
  std::int32_t materialTime = 0;
};

void ReadRow(const table_json::Json& json, TrelkTablePartsItem& row);

using TrelkTablePartsItemsWrapper = TrelkTableJsonWrapper<TrelkTablePartsItem>;

}  // namespace server_api
