#pragma once

#include <cstdint>
#include <string>

#include "server_client/trelk_object.h"

namespace server_api {

// Blueprints the player owns for one car.
class BlueprintItem : public server_client::ITrelkObjectConvertable {
 public:
  std::int32_t id = 0;
  std::int32_t itemID = 0;
  std::int32_t amount = 0;

  BlueprintItem() = default;
  // Null: every field keeps its default.
  explicit BlueprintItem(const server_client::TrelkObject* data);
  explicit BlueprintItem(const server_client::TrelkObject& data) : BlueprintItem(&data) {}

  // The fields under their own keys, in declaration order.
  server_client::TrelkObject ConvertToTrelkObject() const override;
};

}  // namespace server_api
