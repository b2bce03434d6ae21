#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server_api/car_part.h"
#include "server_client/trelk_object.h"

namespace server_api {

// One car the player owns. Built from no map it has no parts list at all; from a map
// without "parts", an empty one.
class CarItem : public server_client::ITrelkObjectConvertable {
 public:
  std::int32_t id = 0;
  std::int32_t itemID = 0;
  std::int32_t grade = 0;
  std::int32_t rating = 0;
  std::int32_t visualAccel = 0;
  std::int32_t visualSpeed = 0;
  std::int32_t visualHandling = 0;
  float physicsAccel = 0.0f;
  float physicsSpeed = 0.0f;
  float physicsHandling = 0.0f;
  std::int32_t upgradeTimeLeft = 0;
  std::optional<std::vector<CarPart>> parts;

  CarItem() = default;
  // Null: every field keeps its default.
  explicit CarItem(const server_client::TrelkObject* data);
  explicit CarItem(const server_client::TrelkObject& data) : CarItem(&data) {}

  // The fields under their own keys, in declaration order.
  server_client::TrelkObject ConvertToTrelkObject() const override;
};

}  // namespace server_api
