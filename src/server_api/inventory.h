#pragma once

#include <cstdint>
#include <optional>

#include "server_client/trelk_object.h"

namespace server_api {

// Consumables counted from an inventory message, with its raw item list.
class Inventory {
 public:
  // Absent after an update from a message without "items".
  std::optional<server_client::TrelkList> Items = server_client::TrelkList{};
  std::int32_t NitroAmount = 0;
  std::int32_t FuelAmount = 0;

  void Clear();
  // Adds the "nitro" and "fuel" amounts of the list under "inventory" (each
  // element a map with a text "stringID" and an integer "amount"), then takes
  // the list under "items". A malformed entry refuses the message
  // (TrelkReplyFormatError) before anything changes.
  void UpdateData(const server_client::TrelkObject& message);
};

}  // namespace server_api
