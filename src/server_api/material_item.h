#pragma once

#include <cstdint>
#include <string>

#include "server_client/trelk_object.h"

namespace server_api {

// Materials the player owns of one kind.
class MaterialItem : public server_client::ITrelkObjectConvertable {
 public:
  std::int32_t id = 0;
  std::int32_t itemID = 0;
  std::int32_t amount = 0;

  MaterialItem() = default;
  // Null: every field keeps its default.
  explicit MaterialItem(const server_client::TrelkObject* data);
  explicit MaterialItem(const server_client::TrelkObject& data) : MaterialItem(&data) {}

  // The fields under their own keys, in declaration order.
  server_client::TrelkObject ConvertToTrelkObject() const override;
};

}  // namespace server_api
