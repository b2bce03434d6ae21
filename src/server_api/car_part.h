#pragma once

#include <cstdint>
#include <string>

#include "server_client/trelk_object.h"

namespace server_api {

// One part slot of an owned car.
class CarPart : public server_client::ITrelkObjectConvertable {
 public:
  std::int32_t slotID = 0;
  std::int32_t itemID = 0;
  std::int32_t materialState = 0;
  std::int32_t materialTimeLeft = 0;

  CarPart() = default;
  // Null: every field keeps its default.
  explicit CarPart(const server_client::TrelkObject* data);
  explicit CarPart(const server_client::TrelkObject& data) : CarPart(&data) {}

  // The fields under their own keys, in declaration order.
  server_client::TrelkObject ConvertToTrelkObject() const override;
};

}  // namespace server_api
