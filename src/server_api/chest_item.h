#pragma once

#include <cstdint>
#include <string>

#include "server_client/trelk_object.h"

namespace server_api {

// One of the player's chest slots.
class ChestItem : public server_client::ITrelkObjectConvertable {
 public:
  std::int32_t id = 0;
  std::int32_t itemID = 0;
  bool isOpen = false;
  std::int32_t timeLeft = 0;

  ChestItem() = default;
  // Null: every field keeps its default.
  explicit ChestItem(const server_client::TrelkObject* data);
  explicit ChestItem(const server_client::TrelkObject& data) : ChestItem(&data) {}

  // The fields under their own keys, in declaration order.
  server_client::TrelkObject ConvertToTrelkObject() const override;
};

}  // namespace server_api
