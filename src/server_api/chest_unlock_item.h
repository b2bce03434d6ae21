#pragma once

#include <cstdint>
#include <string>

#include "server_client/trelk_object.h"

namespace server_api {

// A chest after it was unlocked.
class ChestUnlockItem : public server_client::ITrelkObjectConvertable {
 public:
  std::int32_t id = 0;
  bool isOpen = false;
  std::int32_t timeLeft = 0;

  ChestUnlockItem() = default;
  // Null: every field keeps its default.
  explicit ChestUnlockItem(const server_client::TrelkObject* data);
  explicit ChestUnlockItem(const server_client::TrelkObject& data) : ChestUnlockItem(&data) {}

  // The fields under their own keys, in declaration order.
  server_client::TrelkObject ConvertToTrelkObject() const override;
};

}  // namespace server_api
