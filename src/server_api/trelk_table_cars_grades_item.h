/*
 * Describes a car and grade row and names the wrapper that turns JSON text into a list of them,
 * calling ReadRow once per row.
 */
#pragma once

#include <cstdint>
#include <string>

#include "server_api/trelk_table_json_wrapper.h"
#include "server_client/trelk_table_item.h"

namespace server_api {

// One car at one grade; rows are found by (`carID`, `grade`).
struct TrelkTableCarsGradesItem final : server_client::TrelkTableItem {
  std::int32_t carID = 0;
  std::int32_t grade = 0;
  std::int32_t count = 0;
  std::int32_t price = 0;
  std::int32_t time = 0;
  // These three take fractions such as 2.5, which the int32 columns of the row refuse.
  float physicsSpeed = 0.0f;
  float physicsAccel = 0.0f;
  float physicsHandling = 0.0f;
  std::int32_t visualAccel = 0;
  std::int32_t visualHandling = 0;
  std::int32_t visualSpeed = 0;
};

void ReadRow(const table_json::Json& json, TrelkTableCarsGradesItem& row);

using TrelkTableCarsGradesItemsWrapper = TrelkTableJsonWrapper<TrelkTableCarsGradesItem>;

}  // namespace server_api
